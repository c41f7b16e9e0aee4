// make_move and unmake_move: incremental updates of every board field and key.
#include "board/makemove.h"

#include "board/attacks.h"
#include "board/movegen.h"

// A pawn move is en passant when it lands diagonally on the empty en-passant
// square. The extra conditions only matter for an en-passant square taken
// unchecked from a FEN, where a push or a capture could land on it.
static inline int board_is_en_passant(int f, int t, int ep, int captured) {
    return t == ep && captured == EMPTY && ((t ^ f) & 7) != 0;
}

// The rook's squares of a castling king move from f to t.
static inline void board_castle_rook(int f, int t, int *rook_from, int *rook_to) {
    *rook_from = t > f ? f + 3 : f - 4;
    *rook_to = t > f ? f + 1 : f - 1;
}

int make_move(MOVE mv) {
    const int m = board.side_to_move, o = m ^ 1;
    GAME_ENTRY *e = board.game_top;
    const int old_ep = board.ep_square, old_castle = board.castle_status;
    HASHKEY key = board.hashkey;

    // 1-2. Save what cannot be recomputed on the way back.
    e->move = mv;
    e->ep_square = old_ep;
    e->castle_status = old_castle;
    e->fifty_move_count = board.fifty_move_count;
    e->hashkey = key;
    e->pawn_hashkey = board.pawn_hashkey;
    board.game_top = e + 1;
    board.move_count += m;  // a full move ends with BLACK's
    // The side changes now: nothing below reads it, and a refused move is
    // taken back by unmake_move from the swapped state.
    board.side_to_move = (COLOR)o;
    board.opponent = (COLOR)m;
    key ^= zobrist_side ^ zobrist_ep[old_ep];
    board.ep_square = OFF_BOARD;

    // 3. The null move.
    if ((mv & MOVE_MASK) == 0) {
        e->capture = EMPTY;
        board.fifty_move_count = 0;
        board.hashkey = key;
        return 1;
    }

    // 4.
    const int f = move_from(mv), t = move_to(mv);
    const int c = board.piece[t], k = board.piece[f];
    const BITBOARD fb = 1ULL << f, tb = 1ULL << t, ftb = fb | tb;
    e->capture = (PIECE)c;
    board.fifty_move_count++;

    // 5. Castling rights (the side and the old en-passant term are done).
    const int castle = old_castle & castle_mask[f] & castle_mask[t];
    if (castle != old_castle) {
        board.castle_status = castle;
        key ^= zobrist_castle[old_castle] ^ zobrist_castle[castle];
    }

    // 6. The captured piece leaves; occupied_bb keeps t.
    if (c != EMPTY) {
        board.fifty_move_count = 0;
        board.color_bb[o] ^= tb;
        board.piece_bb[c] ^= tb;
        key ^= zobrist_piece[o][c][t];
        if (c == PAWN)
            board.pawn_hashkey ^= zobrist_piece[o][PAWN][t];
        else
            board.piece_count[o]--;
    }

    // 7. The piece moves.
    board.occupied_bb = (board.occupied_bb & ~fb) | tb;
    board.color_bb[m] ^= ftb;
    board.piece_bb[k] ^= ftb;
    board.piece[f] = EMPTY;
    board.color[f] = NO_SIDE;
    board.piece[t] = (PIECE)k;
    board.color[t] = (COLOR)m;
    key ^= zobrist_piece[m][k][f] ^ zobrist_piece[m][k][t];

    if (k == PAWN) {
        // 9. Pawn moves.
        board.pawn_hashkey ^= zobrist_piece[m][PAWN][f] ^ zobrist_piece[m][PAWN][t];
        board.fifty_move_count = 0;
        if ((t ^ f) == 16) {
            // 9.1 and 10. The en-passant square only when an enemy pawn could use it.
            int passed = t - pawn_push[m];
            if (pawn_attacks_bb[m][passed] & board.piece_bb[PAWN] & board.color_bb[o]) {
                board.ep_square = passed;
                key ^= zobrist_ep[passed];
            }
        } else if (board_is_en_passant(f, t, old_ep, c)) {
            // 9.2. En passant.
            int s = t - pawn_push[m];
            BITBOARD sb = 1ULL << s;
            board.occupied_bb ^= sb;
            board.color_bb[o] ^= sb;
            board.piece_bb[PAWN] ^= sb;
            board.piece[s] = EMPTY;
            board.color[s] = NO_SIDE;
            key ^= zobrist_piece[o][PAWN][s];
            board.pawn_hashkey ^= zobrist_piece[o][PAWN][s];
        } else if (int p = move_promotion(mv)) {
            // 9.3. Promotion.
            board.piece_bb[PAWN] ^= tb;
            board.piece_bb[p] |= tb;
            board.piece[t] = (PIECE)p;
            board.piece_count[m]++;
            board.pawn_hashkey ^= zobrist_piece[m][PAWN][t];
            key ^= zobrist_piece[m][PAWN][t] ^ zobrist_piece[m][p][t];
        }
    } else if (k == KING) {
        // 8. King moves, castling with its rook.
        board.king_square[m] = t;
        if (t - f == 2 || f - t == 2) {
            int rf, rt;
            board_castle_rook(f, t, &rf, &rt);
            BITBOARD rb = (1ULL << rf) | (1ULL << rt);
            board.occupied_bb ^= rb;
            board.color_bb[m] ^= rb;
            board.piece_bb[ROOK] ^= rb;
            board.piece[rf] = EMPTY;
            board.color[rf] = NO_SIDE;
            board.piece[rt] = ROOK;
            board.color[rt] = (COLOR)m;
            key ^= zobrist_piece[m][ROOK][rf] ^ zobrist_piece[m][ROOK][rt];
        }
    }
    board.hashkey = key;

    // 11. Legality: the mover's king must not be attacked.
    if (is_attacked(board.king_square[m], o)) {
        unmake_move();
        return 0;
    }
    return 1;
}

void unmake_move() {
    // 1-2.
    GAME_ENTRY *e = board.game_top;
    if (e == board.game_stack) return;
    board.game_top = --e;
    board.castle_status = e->castle_status;
    board.ep_square = e->ep_square;
    board.fifty_move_count = e->fifty_move_count;
    board.hashkey = e->hashkey;
    board.pawn_hashkey = e->pawn_hashkey;

    // 3. Back to the side that made the move.
    const int m = board.opponent, o = m ^ 1;
    board.side_to_move = (COLOR)m;
    board.opponent = (COLOR)o;
    board.move_count -= m;

    // 4.
    const MOVE mv = e->move;
    if ((mv & MOVE_MASK) == 0) return;

    // 5-7. The piece goes back and the captured piece returns, or t empties.
    const int f = move_from(mv), t = move_to(mv), c = e->capture;
    const BITBOARD fb = 1ULL << f, tb = 1ULL << t, ftb = fb | tb;
    int k = board.piece[t];
    board.color_bb[m] ^= ftb;
    board.piece_bb[k] ^= ftb;
    if (c == EMPTY) {
        board.occupied_bb ^= ftb;
    } else {
        board.occupied_bb ^= fb;
        board.color_bb[o] ^= tb;
        board.piece_bb[c] ^= tb;
        if (c != PAWN) board.piece_count[o]++;
    }
    if (move_promotion(mv)) {
        // The promoted piece left t above but landed on f: it is a pawn there.
        board.piece_bb[k] ^= fb;
        board.piece_bb[PAWN] ^= fb;
        board.piece_count[m]--;
        k = PAWN;
    }
    board.piece[f] = (PIECE)k;
    board.color[f] = (COLOR)m;
    board.piece[t] = (PIECE)c;
    board.color[t] = (COLOR)(c == EMPTY ? NO_SIDE : o);

    // 8. The castling rook, or the pawn taken en passant.
    if (k == KING) {
        board.king_square[m] = f;
        if (t - f == 2 || f - t == 2) {
            int rf, rt;
            board_castle_rook(f, t, &rf, &rt);
            BITBOARD rb = (1ULL << rf) | (1ULL << rt);
            board.occupied_bb ^= rb;
            board.color_bb[m] ^= rb;
            board.piece_bb[ROOK] ^= rb;
            board.piece[rt] = EMPTY;
            board.color[rt] = NO_SIDE;
            board.piece[rf] = ROOK;
            board.color[rf] = (COLOR)m;
        }
    } else if (k == PAWN && board_is_en_passant(f, t, board.ep_square, c)) {
        int s = t - pawn_push[m];
        BITBOARD sb = 1ULL << s;
        board.occupied_bb ^= sb;
        board.color_bb[o] ^= sb;
        board.piece_bb[PAWN] ^= sb;
        board.piece[s] = PAWN;
        board.color[s] = (COLOR)o;
    }
}
