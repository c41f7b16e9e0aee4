#pragma once
// One-step shifts of a set of squares, shared by the evaluation's files. East
// is toward the h-file, west toward the a-file; squares that would wrap around
// the board's edge are dropped. Forward is toward the color's promotion rank.

#include "board/board.h"

constexpr BITBOARD EVAL_FILE_A = 0x0101010101010101ULL;
constexpr BITBOARD EVAL_FILE_H = EVAL_FILE_A << 7;
constexpr BITBOARD EVAL_RANK_1 = 0xFFULL;
constexpr BITBOARD EVAL_RANK_8 = EVAL_RANK_1 << 56;
// a1 is dark: a square is light when its file and rank differ in parity.
constexpr BITBOARD EVAL_LIGHT_SQUARES = 0x55AA55AA55AA55AAULL;
constexpr BITBOARD EVAL_DARK_SQUARES = ~EVAL_LIGHT_SQUARES;

inline BITBOARD eval_north(BITBOARD b) { return b << 8; }
inline BITBOARD eval_south(BITBOARD b) { return b >> 8; }
inline BITBOARD eval_east(BITBOARD b) { return (b << 1) & ~EVAL_FILE_A; }
inline BITBOARD eval_west(BITBOARD b) { return (b >> 1) & ~EVAL_FILE_H; }
inline BITBOARD eval_forward(BITBOARD b, int c) { return c == WHITE ? b << 8 : b >> 8; }
inline BITBOARD eval_backward(BITBOARD b, int c) { return c == WHITE ? b >> 8 : b << 8; }

// A set together with every square one king step away from it.
inline BITBOARD eval_king_spread(BITBOARD b) {
    BITBOARD row = b | eval_east(b) | eval_west(b);
    return row | eval_north(row) | eval_south(row);
}

inline int eval_relative_rank(int square, int c) { return (c == WHITE ? square : square ^ 56) >> 3; }
inline int eval_is_light(int square) { return ((square ^ (square >> 3)) & 1) != 0; }
// The highest square of a set that is not empty (inline: the king and pawn
// terms ask it per file).
inline int eval_highest_bit(BITBOARD b) { return 63 - __builtin_clzll(b); }

// The slot of a key in a table of `count` entries: the key taken as a fraction
// of 2^64 times the count. As even as a remainder, without the division (the
// slowest step of a cache probe); an entry keeps its whole key, so which slot
// a position lands in never changes a value.
inline uint64_t eval_slot(uint64_t key, uint64_t count) {
    return (uint64_t)(((unsigned __int128)key * count) >> 64);
}
