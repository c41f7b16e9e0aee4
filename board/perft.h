#pragma once
// Measuring tools for the board code: perft, divide, perf, flip, verify.

#include <cstdint>

#include "board/board.h"

uint64_t perft_count(int depth, MOVE *list);
void flip_position();
void verify_board();

void cmd_perft();
void cmd_divide();
// UCI `go perft N`: each root move's count, then "Nodes searched: N", as
// other engines print it, so that outside tools can compare the counts.
void perft_divide_uci(int depth);
void cmd_perf();
void cmd_flip();
void cmd_verify();
