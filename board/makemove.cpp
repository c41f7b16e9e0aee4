// The rare steps of make_move and unmake_move, kept out of line so that the
// inline common path in makemove.h needs few registers.
#include "board/makemove.h"

// The rook's squares of a castling king move from f to t.
static inline void board_castle_rook(int f, int t, int *rook_from, int *rook_to) {
    *rook_from = t > f ? f + 3 : f - 4;
    *rook_to = t > f ? f + 1 : f - 1;
}

HASHKEY board_take_en_passant(int s, int o) {
    BITBOARD sb = 1ULL << s;
    board.occupied_bb ^= sb;
    board.color_bb[o] ^= sb;
    board.piece_bb[PAWN] ^= sb;
    board.piece[s] = EMPTY;
    board.color[s] = NO_SIDE;
    board.pawn_hashkey ^= zobrist_piece[o][PAWN][s];
    return zobrist_piece[o][PAWN][s];
}

HASHKEY board_promote(int t, int p, int m) {
    board.piece_bb[PAWN] ^= 1ULL << t;
    board.piece_bb[p] |= 1ULL << t;
    board.piece[t] = (PIECE)p;
    board.piece_count[m]++;
    board.pawn_hashkey ^= zobrist_piece[m][PAWN][t];
    return zobrist_piece[m][PAWN][t] ^ zobrist_piece[m][p][t];
}

// Moves the castling rook of a king move f-t from `from` to `to` on the board.
static void board_shift_rook(int from, int to, int m) {
    BITBOARD rb = (1ULL << from) | (1ULL << to);
    board.occupied_bb ^= rb;
    board.color_bb[m] ^= rb;
    board.piece_bb[ROOK] ^= rb;
    board.piece[from] = EMPTY;
    board.color[from] = NO_SIDE;
    board.piece[to] = ROOK;
    board.color[to] = (COLOR)m;
}

HASHKEY board_move_castle_rook(int f, int t, int m) {
    int rf, rt;
    board_castle_rook(f, t, &rf, &rt);
    board_shift_rook(rf, rt, m);
    return zobrist_piece[m][ROOK][rf] ^ zobrist_piece[m][ROOK][rt];
}

void board_take_back() { unmake_move(); }

// Castling onto the own rook (f the king's square, t the rook's): both leave,
// then both land, as either may land where the other stood. What make_move
// did before it came here (the side, the en-passant square, the rights, the
// entry) stands; the entry is marked so that unmake_move and the changed-piece
// record know the move.
int board_castle_960(unsigned f, unsigned t, unsigned m, HASHKEY key) {
    GAME_ENTRY *e = board.game_top - 1;
    e->capture = EMPTY;
    e->mover_piece |= MOVER_CASTLE_960;
    const unsigned back = f & 56, king_to = back + (t > f ? 6 : 2), rook_to = back + (t > f ? 5 : 3);
    const BITBOARD out = square_bb[f] | square_bb[t], in = square_bb[king_to] | square_bb[rook_to];
    board.occupied_bb = (board.occupied_bb & ~out) | in;
    board.color_bb[m] = (board.color_bb[m] & ~out) | in;
    board.piece_bb[KING] = (board.piece_bb[KING] & ~square_bb[f]) | square_bb[king_to];
    board.piece_bb[ROOK] = (board.piece_bb[ROOK] & ~square_bb[t]) | square_bb[rook_to];
    board.piece[f] = board.piece[t] = EMPTY;
    board.color[f] = board.color[t] = NO_SIDE;
    board.piece[king_to] = KING;
    board.piece[rook_to] = ROOK;
    board.color[king_to] = board.color[rook_to] = (COLOR)m;
    board.king_square[m] = (SQUARE)king_to;
    key ^= zobrist_piece[m][KING][f] ^ zobrist_piece[m][KING][king_to] ^ zobrist_piece[m][ROOK][t] ^
           zobrist_piece[m][ROOK][rook_to];
    board.hashkey = key;
    // The rook that leaves may have covered the king's last square.
    if (is_attacked((int)king_to, (int)(m ^ 1))) {
        board_take_back();
        return 0;
    }
    return 1;
}

void board_uncastle_960(unsigned f, unsigned t, unsigned m) {
    const unsigned back = f & 56, king_to = back + (t > f ? 6 : 2), rook_to = back + (t > f ? 5 : 3);
    const BITBOARD out = square_bb[king_to] | square_bb[rook_to], in = square_bb[f] | square_bb[t];
    board.occupied_bb = (board.occupied_bb & ~out) | in;
    board.color_bb[m] = (board.color_bb[m] & ~out) | in;
    board.piece_bb[KING] = (board.piece_bb[KING] & ~square_bb[king_to]) | square_bb[f];
    board.piece_bb[ROOK] = (board.piece_bb[ROOK] & ~square_bb[rook_to]) | square_bb[t];
    board.piece[king_to] = board.piece[rook_to] = EMPTY;
    board.color[king_to] = board.color[rook_to] = NO_SIDE;
    board.piece[f] = KING;
    board.piece[t] = ROOK;
    board.color[f] = board.color[t] = (COLOR)m;
    board.king_square[m] = (SQUARE)f;
}

void board_put_back_capture(int t, int c, int o) {
    board.color_bb[o] ^= 1ULL << t;
    board.piece_bb[c] ^= 1ULL << t;
    if (c != PAWN) board.piece_count[o]++;
}

// The promoted piece was moved back to f already; there it is a pawn.
void board_unpromote(int f, int k, int m) {
    board.piece_bb[k] ^= 1ULL << f;
    board.piece_bb[PAWN] ^= 1ULL << f;
    board.piece_count[m]--;
    board.piece[f] = PAWN;
}

void board_put_back_en_passant(int s, int o) {
    BITBOARD sb = 1ULL << s;
    board.occupied_bb ^= sb;
    board.color_bb[o] ^= sb;
    board.piece_bb[PAWN] ^= sb;
    board.piece[s] = PAWN;
    board.color[s] = (COLOR)o;
}

void board_unmove_castle_rook(int f, int t, int m) {
    int rf, rt;
    board_castle_rook(f, t, &rf, &rt);
    board_shift_rook(rt, rf, m);
}
