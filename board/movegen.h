#pragma once
// Move generators and attack tests on `board`. Generators write pseudo-legal
// moves (bits 15-31 clear) from `list` on and return the position after the last.

#include "board/board.h"

MOVE *gen_moves(MOVE *list);
MOVE *gen_captures(MOVE *list);
MOVE *gen_checks(MOVE *list);
MOVE *gen_evasions(MOVE *list, BITBOARD checkers);
void legal_moves(MOVE *start, MOVE **end);

int is_attacked(int square, int color);
BITBOARD attackers(int square, int color);
inline int in_check();
int is_pinned(int square, int color);
int is_legal(MOVE m);
int is_valid_move(MOVE m);
int is_valid_move_core(MOVE m, int to, int from);

inline int in_check() { return is_attacked(board.king_square[(int)board.side_to_move], board.opponent); }

// Largest number of moves one position can produce, with room to spare.
enum { MAX_MOVES = 256 };
