#pragma once
// Formatted output: printf with the engine's own conversion letters.
//
//   %M move  %lM move list  %V score  %T time  %L 64-bit count  %S square
//   %C color %P piece  %B board  %I bitboard  %lI two bitboards  %X 64-bit hex
//   %E search block  %R return point
// `print` writes at most 511 characters to standard output and to the log.

#include <cstddef>
#include <cstdint>

#include "board/board.h"

void print(const char *format, ...);
void sprint(char *destination, size_t size, const char *format, ...);
void log_write(const char *text);  // to the log alone (typed input lines)
int print_line_open();             // 1 when the last printed text did not end its line

const char *value_text(int value);
const char *time_text(int milliseconds);
const char *square_text(int square);
const char *board_text(const BOARD *b);
const char *bitboard_text(BITBOARD b);
const char *bitboard_pair_text(BITBOARD a, BITBOARD b);
const char *hex64_text(uint64_t x);
const char *return_point_name(int rp);
const char *search_block_text(const void *search_block);
