// The tokenizer and the number readers of the command words.
#include "base/tokens.h"

#include <cstdlib>
#include <cstring>

char command_text[LINE_MAX_CHARS + 1];
char token_text[LINE_MAX_CHARS + 1];
char *tokens[MAX_TOKENS];
int token_count;

// Splits command_text into tokens. A double quote right after the separator
// that ended a token opens a quoted token running to the next double quote.
void tokenize(const char *separators) {
    strcpy(token_text, command_text);
    token_count = 0;
    char *p = token_text;
    int after_token_separator = 0;
    auto is_separator = [separators](char c) { return c != 0 && strchr(separators, c) != nullptr; };
    while (token_count < MAX_TOKENS) {
        if (after_token_separator && *p == '"') {
            char *start = p + 1;
            char *close = strchr(start, '"');
            tokens[token_count++] = start;
            if (!close) break;
            *close = 0;
            p = close + 1;
            after_token_separator = 0;
            continue;
        }
        after_token_separator = 0;
        while (is_separator(*p)) p++;
        if (!*p) break;
        tokens[token_count++] = p;
        while (*p && !is_separator(*p)) p++;
        if (!*p) break;
        *p++ = 0;
        after_token_separator = 1;
    }
}

long long read_number(const char *text) {
    long long v = strtoll(text, nullptr, 10);
    if (v > 1000000000LL) v = 1000000000LL;
    if (v < -1000000000LL) v = -1000000000LL;
    return v;
}
