#pragma once
// The words of a command line, and the readers of the numbers in them.
//
// `dispatch` copies a line into `command_text`; `tokenize` splits a copy of it
// (in `token_text`) into `tokens`, which the command handlers read.

#include "base/session.h"

enum { MAX_TOKENS = LINE_MAX_CHARS / 2 + 2 };

extern char command_text[LINE_MAX_CHARS + 1];
extern char token_text[LINE_MAX_CHARS + 1];
extern char *tokens[MAX_TOKENS];
extern int token_count;

void tokenize(const char *separators);
// Leading decimal number of a word (0 if none), saturated at +-10^9 so that
// millisecond arithmetic on it cannot overflow.
long long read_number(const char *text);
