#pragma once
// Playing and taking back moves with incremental keys. make_move returns 0 (and
// leaves the board as it was) for a move that leaves the mover's king attacked.

#include "board/board.h"

int make_move(MOVE m);  // m = 0 is the null move
void unmake_move();
