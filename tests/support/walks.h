#pragma once
// Fixed random games, for tests that hold a fast path against a plain one on
// many positions: every run walks the same games.

#include <cstdint>

#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"

// A small fixed generator: the next state, and its upper 31 bits.
inline uint64_t walk_random(uint64_t *state) {
    *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
    return *state >> 33;
}

// From each of the `count` FENs (nullptr: the initial position) `games` walks
// of up to `plies` random legal moves; `visit` sees every position on the
// way, the first included, with the board at that position.
template <typename VISIT>
void random_walks(const char *const *fens, int count, int games, int plies, uint64_t seed, VISIT visit) {
    uint64_t state = seed;
    for (int f = 0; f < count; f++)
        for (int game = 0; game < games; game++) {
            set_position(fens[f]);
            for (int ply = 0; ply < plies; ply++) {
                visit();
                MOVE list[MAX_MOVES];
                int n = (int)(gen_moves(list) - list);
                uint64_t r = walk_random(&state);
                bool moved = false;
                for (int k = 0; k < n && !moved; k++) moved = make_move(list[(r + k) % n]) != 0;
                if (!moved) break;  // mate or stalemate
            }
        }
}
