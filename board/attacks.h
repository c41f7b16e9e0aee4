#pragma once
// Attack tables, built once at start-up and read-only afterwards.
//
// Sliding pieces look their attacks up per line (rank, diagonal, anti-diagonal,
// file): the occupancy is masked to the inner squares of the line, folded into
// a 6-bit index by one 32-bit multiply and shift, and the table of 64 entries
// for that square and line gives the attack set.

#include "board/board.h"

enum { LINE_RANK = 0, LINE_DIAGONAL = 1, LINE_ANTI_DIAGONAL = 2, LINE_FILE = 3 };

extern BITBOARD knight_moves_bb[64];
extern BITBOARD king_moves_bb[64];
extern BITBOARD pawn_attacks_bb[2][64];
extern BITBOARD between_bb[64][64];
extern BITBOARD line_mask_bb[64][4];
extern BITBOARD line_attacks_bb[64][4][64];
extern BITBOARD slider_rays_bb[64][2];  // [square][0]: both diagonals, [1]: rank and file, on an empty board
extern BITBOARD castle_path_ks[2];
extern BITBOARD castle_path_qs[2];
extern const int castle_mask[64];
extern const int pawn_push[2];
extern const int8_t promotion_rank[2];

// Start-up: the step tables before the keys are drawn, the sliding tables after.
void init_step_tables();
void init_sliding_tables();

inline int line_index(BITBOARD occupancy, unsigned square, int line) {
    BITBOARD m = occupancy & line_mask_bb[square][line];
    uint32_t lo = (uint32_t)m, hi = (uint32_t)(m >> 32);
    if (line == LINE_FILE) return (int)(((lo | (hi << 3)) * 0x01041041u) >> 26);
    return (int)(((lo | hi) * 0x02020202u) >> 26);
}
inline BITBOARD rank_attacks(unsigned s, BITBOARD o) { return line_attacks_bb[s][LINE_RANK][line_index(o, s, LINE_RANK)]; }
inline BITBOARD diagonal_attacks(unsigned s, BITBOARD o) {
    return line_attacks_bb[s][LINE_DIAGONAL][line_index(o, s, LINE_DIAGONAL)];
}
inline BITBOARD anti_diagonal_attacks(unsigned s, BITBOARD o) {
    return line_attacks_bb[s][LINE_ANTI_DIAGONAL][line_index(o, s, LINE_ANTI_DIAGONAL)];
}
inline BITBOARD file_attacks(unsigned s, BITBOARD o) { return line_attacks_bb[s][LINE_FILE][line_index(o, s, LINE_FILE)]; }
inline BITBOARD bishop_attacks(unsigned s, BITBOARD o) { return diagonal_attacks(s, o) | anti_diagonal_attacks(s, o); }
inline BITBOARD rook_attacks(unsigned s, BITBOARD o) { return rank_attacks(s, o) | file_attacks(s, o); }
inline BITBOARD queen_attacks(unsigned s, BITBOARD o) { return bishop_attacks(s, o) | rook_attacks(s, o); }

// Attacks of a piece of `kind` on `square` with the board's current occupancy.
BITBOARD piece_attacks(int kind, int square);

// Directional fills: gen plus every square reachable from it through pro.
// Kogge-Stone: each doubling step also narrows pro to the squares whose whole
// run of single steps stays inside it. Steps toward a side file mask the
// opposite file out of pro so that nothing wraps around the board's edge.
// Inline, as the evaluation fills per king zone and per passed pawn.
constexpr BITBOARD FILL_FILE_A = 0x0101010101010101ULL;
constexpr BITBOARD FILL_FILE_H = FILL_FILE_A << 7;

inline BITBOARD fill_n(BITBOARD gen, BITBOARD pro) {
    gen |= pro & (gen << 8);
    pro &= pro << 8;
    gen |= pro & (gen << 16);
    pro &= pro << 16;
    gen |= pro & (gen << 32);
    return gen;
}

inline BITBOARD fill_s(BITBOARD gen, BITBOARD pro) {
    gen |= pro & (gen >> 8);
    pro &= pro >> 8;
    gen |= pro & (gen >> 16);
    pro &= pro >> 16;
    gen |= pro & (gen >> 32);
    return gen;
}

inline BITBOARD fill_e(BITBOARD gen, BITBOARD pro) {
    pro &= ~FILL_FILE_A;
    gen |= pro & (gen << 1);
    pro &= pro << 1;
    gen |= pro & (gen << 2);
    pro &= pro << 2;
    gen |= pro & (gen << 4);
    return gen;
}

inline BITBOARD fill_w(BITBOARD gen, BITBOARD pro) {
    pro &= ~FILL_FILE_H;
    gen |= pro & (gen >> 1);
    pro &= pro >> 1;
    gen |= pro & (gen >> 2);
    pro &= pro >> 2;
    gen |= pro & (gen >> 4);
    return gen;
}

inline BITBOARD fill_ne(BITBOARD gen, BITBOARD pro) {
    pro &= ~FILL_FILE_A;
    gen |= pro & (gen << 9);
    pro &= pro << 9;
    gen |= pro & (gen << 18);
    pro &= pro << 18;
    gen |= pro & (gen << 36);
    return gen;
}

inline BITBOARD fill_nw(BITBOARD gen, BITBOARD pro) {
    pro &= ~FILL_FILE_H;
    gen |= pro & (gen << 7);
    pro &= pro << 7;
    gen |= pro & (gen << 14);
    pro &= pro << 14;
    gen |= pro & (gen << 28);
    return gen;
}

inline BITBOARD fill_se(BITBOARD gen, BITBOARD pro) {
    pro &= ~FILL_FILE_A;
    gen |= pro & (gen >> 7);
    pro &= pro >> 7;
    gen |= pro & (gen >> 14);
    pro &= pro >> 14;
    gen |= pro & (gen >> 28);
    return gen;
}

inline BITBOARD fill_sw(BITBOARD gen, BITBOARD pro) {
    pro &= ~FILL_FILE_H;
    gen |= pro & (gen >> 9);
    pro &= pro >> 9;
    gen |= pro & (gen >> 18);
    pro &= pro >> 18;
    gen |= pro & (gen >> 36);
    return gen;
}

typedef BITBOARD (*FILL_FUNCTION)(BITBOARD, BITBOARD);
extern const FILL_FUNCTION fill_table[8];  // NW, N, NE, E, SE, S, SW, W: entry (k + 4) & 7 is the opposite
