#pragma once
// Formatted output: printf with the engine's own conversion letters.
//
//   %M move  %lM move list  %V score  %T time  %L 64-bit count  %S square
//   %C color %P piece  %B board  %I bitboard  %lI two bitboards  %X 64-bit hex
//   %E search block  %R return point
// `print` writes at most 511 characters to standard output and to the log.
//
// Moves, boards and search blocks are texts of the floors above; they hand
// their text routines to `print_conversions` at start-up, and a conversion
// with no routine prints nothing.

#include <cstddef>
#include <cstdint>

struct PRINT_CONVERSIONS {
    const char *(*move)(uint32_t move);               // %M
    const char *(*move_list)(const uint32_t *list);   // %lM, a zero-ended list
    const char *(*board)(const void *board);          // %B
    const char *(*search_block)(const void *block);   // %E
    const char *(*return_point)(int return_point);    // %R
};

extern PRINT_CONVERSIONS print_conversions;

void print(const char *format, ...);
void sprint(char *destination, size_t size, const char *format, ...);
void log_write(const char *text);  // to the log alone (typed input lines)
int print_line_open();             // 1 when the last printed text did not end its line
// While on, UCI output passes as it is, blank lines too: for an answer that
// other engines give in their own form (go perft's counts).
void print_uci_verbatim(int on);

const char *value_text(int value);
const char *time_text(int milliseconds);
const char *square_text(int square);
const char *bitboard_text(uint64_t b);
const char *bitboard_pair_text(uint64_t a, uint64_t b);
const char *hex64_text(uint64_t x);
