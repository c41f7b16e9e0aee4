// Attack tables: step pieces, pawns, squares between, castling paths and the
// sliding-line tables (built from the directional fills of attacks.h).
#include "board/attacks.h"

BITBOARD knight_moves_bb[64];
BITBOARD king_moves_bb[64];
BITBOARD pawn_attacks_bb[2][64];
BITBOARD between_bb[64][64];
BITBOARD line_mask_bb[64][4];
BITBOARD line_attacks_bb[64][4][64];
BITBOARD slider_rays_bb[64][2];
BITBOARD castle_path_ks[2];
BITBOARD castle_path_qs[2];

// Rights kept by a move touching the square: a king or rook leaving its square,
// or anything arriving on a rook's corner, loses the matching rights.
const int castle_mask[64] = {
    11, 15, 15, 15, 10, 15, 15, 14,  // a1 ~WQ, e1 ~(WK|WQ), h1 ~WK
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    7,  15, 15, 15, 5,  15, 15, 13,  // a8 ~BQ, e8 ~(BK|BQ), h8 ~BK
};
const int pawn_push[2] = {8, -8};
const int8_t promotion_rank[2] = {7, 0};

static const BITBOARD FILE_A = 0x0101010101010101ULL;
static const BITBOARD FILE_B = FILE_A << 1;
static const BITBOARD FILE_G = FILE_A << 6;
static const BITBOARD FILE_H = FILE_A << 7;

const FILL_FUNCTION fill_table[8] = {fill_nw, fill_n, fill_ne, fill_e, fill_se, fill_s, fill_sw, fill_w};

// One single step of each fill, for the blocker the attack set includes.
static const int FILL_STEP[8] = {7, 8, 9, 1, -7, -8, -9, -1};

static BITBOARD board_step(BITBOARD b, int step) {
    BITBOARD r = step > 0 ? b << step : b >> -step;
    int file_step = ((step % 8) + 8) % 8;  // +1 east, +7 west, 0 straight
    if (file_step == 1) r &= ~FILE_A;
    if (file_step == 7) r &= ~FILE_H;
    return r;
}

void init_step_tables() {
    for (int s = 0; s < 64; s++) {
        BITBOARD b = square_bb[s];
        BITBOARD l1 = (b >> 1) & ~FILE_H, l2 = (b >> 2) & ~(FILE_G | FILE_H);
        BITBOARD r1 = (b << 1) & ~FILE_A, r2 = (b << 2) & ~(FILE_A | FILE_B);
        knight_moves_bb[s] = (l2 << 8) | (l2 >> 8) | (r2 << 8) | (r2 >> 8) | (l1 << 16) | (l1 >> 16) |
                             (r1 << 16) | (r1 >> 16);
        BITBOARD row = b | l1 | r1;
        king_moves_bb[s] = (row | (row << 8) | (row >> 8)) & ~b;
        for (int c = 0; c < 2; c++) {
            BITBOARD ahead = pawn_push[c] > 0 ? b << 8 : b >> 8;
            pawn_attacks_bb[c][s] = ((ahead >> 1) & ~FILE_H) | ((ahead << 1) & ~FILE_A);
        }
    }
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) {
            BITBOARD between = 0;
            for (int d = 0; d < 8; d++)
                between |= fill_table[d](square_bb[a], ~0ULL) & fill_table[(d + 4) & 7](square_bb[b], ~0ULL);
            between_bb[a][b] = between & ~(square_bb[a] | square_bb[b]);
        }
    castle_path_ks[WHITE] = square_bb[5] | square_bb[6];
    castle_path_ks[BLACK] = square_bb[61] | square_bb[62];
    castle_path_qs[WHITE] = square_bb[1] | square_bb[2] | square_bb[3];
    castle_path_qs[BLACK] = square_bb[57] | square_bb[58] | square_bb[59];
}

// Directions of each line as entries of fill_table: the forward one, and
// (d + 4) & 7 backward.
static const int LINE_DIRECTION[4] = {3, 2, 0, 1};  // E, NE, NW, N

void init_sliding_tables() {
    for (int s = 0; s < 64; s++)
        for (int line = 0; line < 4; line++) {
            int forward = LINE_DIRECTION[line], backward = (forward + 4) & 7;
            BITBOARD full = fill_table[forward](square_bb[s], ~0ULL) | fill_table[backward](square_bb[s], ~0ULL);
            BITBOARD mask = full & ~(square_bb[first_bit(full)] | square_bb[last_bit(full)]);
            line_mask_bb[s][line] = mask;
            BITBOARD m = 0;
            do {
                BITBOARD empty = ~m;
                BITBOARD attacks = 0;
                for (int k = 0; k < 2; k++) {
                    int d = k ? backward : forward;
                    BITBOARD run = fill_table[d](square_bb[s], empty);
                    attacks |= run | board_step(run, FILL_STEP[d]);
                }
                attacks &= full & ~square_bb[s];
                line_attacks_bb[s][line][line_index(m, s, line)] = attacks;
                m = (m - mask) & mask;
            } while (m);
        }
    for (int s = 0; s < 64; s++) {
        slider_rays_bb[s][0] = bishop_attacks(s, 0);
        slider_rays_bb[s][1] = rook_attacks(s, 0);
    }
}

BITBOARD piece_attacks(int kind, int square) {
    switch (kind) {
    case KNIGHT:
        return knight_moves_bb[square];
    case BISHOP:
        return bishop_attacks(square, board.occupied_bb);
    case ROOK:
        return rook_attacks(square, board.occupied_bb);
    case QUEEN:
        return queen_attacks(square, board.occupied_bb);
    case KING:
        return king_moves_bb[square];
    default:
        return 0;
    }
}
