// Includes of its own floor and those below pass.
#include "base/print.h"
#include "board/board.h"
#include "eval/eval.h"
