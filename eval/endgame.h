#pragma once
// End-game king terms, counted in the end-game score only: each king's
// placement, the corner table that steers the enemy king when a side has a
// single bishop, and the size of the region the enemy king can reach without
// crossing the lines of a side's rooks. Side to move minus opponent.

#include <cstdint>

int16_t endgame_king_terms();
