// A board file that reaches up into the shell: the floor check must name it.
#include "board/board.h"
#include "shell/shell.h"
