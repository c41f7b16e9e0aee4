#pragma once
// Pawn structure, cached per pawn configuration.
//
// A PAWN_ENTRY (64 bytes) describes the pawns of both colors: passed and
// doubled pawns, the squares each side's pawns leave safe for the other side,
// the files holding pawns, the shelter of each wing, how well the pawns suit
// a bishop of either square color, and the doubled/backward score per color.
// It depends on the pawns alone, so it is computed once per `pawn_hashkey`
// and kept in `pawn_hash`; an entry whose key is 0 counts as empty. The
// evaluation works from the global copy `pawn_info`, whose key mirrors
// board.pawn_hashkey of the last evaluated position.

#include <cstdint>

#include "board/board.h"

enum { WING_KING = 0, WING_QUEEN = 1 };

struct PAWN_ENTRY {
    HASHKEY key;
    BITBOARD passed;           // both colors
    BITBOARD doubled;          // both colors: pawns with an own pawn behind them
    BITBOARD safe[2];          // squares the other color's pawns do not attack
    uint8_t pawn_files[2];     // bit f: file f holds a pawn of that color
    int16_t shelter[2][2];     // [color][WING_KING, WING_QUEEN]
    int8_t bishop_pawns[2][2]; // [color][light, dark bishop]
    int16_t pawn_score[2];     // doubled and backward penalties
    uint8_t unused[6];
};
static_assert(sizeof(PAWN_ENTRY) == 64, "a pawn entry is 64 bytes");

extern thread_local PAWN_ENTRY pawn_info;
extern thread_local uint64_t pawn_probes, pawn_hits;

enum : uint64_t { PAWN_HASH_DEFAULT_ENTRIES = 16384 };

// Replaces the pawn hash with `entries` zero-filled entries (at least one).
// On a failed allocation the old table stays and false is returned.
bool pawn_hash_allocate(uint64_t entries);
uint64_t pawn_hash_entries();
void pawn_hash_clear();

// Makes `pawn_info` describe the board's pawns, from the hash or computed;
// returns pawn_score[side to move] - pawn_score[opponent].
int pawn_evaluate();
