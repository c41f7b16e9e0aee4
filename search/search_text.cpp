// Text of a search block for %E.
#include "shell/print.h"

const char *search_block_text(const void *) { return "sb()"; }
