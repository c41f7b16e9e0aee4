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

int make_move(MOVE mv) {
    BOARD &b = board;
    const int m = b.side_to_move, o = b.opponent;
    GAME_ENTRY *e = b.game_top;

    // 1-2. Save what cannot be recomputed on the way back.
    e->move = mv;
    e->ep_square = b.ep_square;
    e->castle_status = b.castle_status;
    e->fifty_move_count = b.fifty_move_count;
    e->hashkey = b.hashkey;
    e->pawn_hashkey = b.pawn_hashkey;
    b.move_count += m;  // a full move ends with BLACK's

    // 3. The null move.
    if ((mv & MOVE_MASK) == 0) {
        b.fifty_move_count = 0;
        b.hashkey ^= zobrist_ep[b.ep_square] ^ zobrist_side;
        b.ep_square = OFF_BOARD;
        b.side_to_move = (COLOR)o;
        b.opponent = (COLOR)m;
        e->capture = EMPTY;
        b.game_top = e + 1;
        return 1;
    }

    // 4.
    const int f = move_from(mv), t = move_to(mv), p = move_promotion(mv);
    const int c = b.piece[t], k = b.piece[f];
    const int old_ep = b.ep_square;
    const BITBOARD fb = square_bb[f], tb = square_bb[t], ftb = fb | tb;
    e->capture = (PIECE)c;
    b.game_top = e + 1;

    // 5. Castling rights, side and the old en-passant term.
    HASHKEY key = b.hashkey ^ zobrist_castle[b.castle_status] ^ zobrist_ep[old_ep] ^ zobrist_side;
    b.castle_status &= castle_mask[f] & castle_mask[t];
    key ^= zobrist_castle[b.castle_status];

    // 6. The captured piece leaves; occupied_bb keeps t.
    if (c == EMPTY) {
        b.fifty_move_count++;
    } else {
        b.fifty_move_count = 0;
        b.color_bb[o] ^= tb;
        b.piece_bb[c] ^= tb;
        key ^= zobrist_piece[o][c][t];
        if (c == PAWN)
            b.pawn_hashkey ^= zobrist_piece[o][PAWN][t];
        else
            b.piece_count[o]--;
    }

    // 7. The piece moves.
    b.occupied_bb = (b.occupied_bb ^ fb) | tb;
    b.color_bb[m] ^= ftb;
    b.piece_bb[k] ^= ftb;
    b.piece[f] = EMPTY;
    b.color[f] = NO_SIDE;
    b.piece[t] = (PIECE)k;
    b.color[t] = (COLOR)m;
    key ^= zobrist_piece[m][k][f] ^ zobrist_piece[m][k][t];

    int ep = OFF_BOARD;
    if (k != PAWN) {
        // 8. King moves, castling with its rook.
        if (k == KING) {
            b.king_square[m] = t;
            if (t - f == 2 || f - t == 2) {
                int rf = t > f ? f + 3 : f - 4, rt = t > f ? f + 1 : f - 1;
                BITBOARD rb = square_bb[rf] | square_bb[rt];
                b.occupied_bb ^= rb;
                b.color_bb[m] ^= rb;
                b.piece_bb[ROOK] ^= rb;
                b.piece[rf] = EMPTY;
                b.color[rf] = NO_SIDE;
                b.piece[rt] = ROOK;
                b.color[rt] = (COLOR)m;
                key ^= zobrist_piece[m][ROOK][rf] ^ zobrist_piece[m][ROOK][rt];
            }
        }
    } else {
        // 9. Pawn moves.
        b.pawn_hashkey ^= zobrist_piece[m][PAWN][f] ^ zobrist_piece[m][PAWN][t];
        b.fifty_move_count = 0;
        if (t - f == 16 || f - t == 16) {
            // 9.1. The en-passant square only when an enemy pawn could use it.
            int passed = t - pawn_push[m];
            if (pawn_attacks_bb[m][passed] & b.piece_bb[PAWN] & b.color_bb[o]) ep = passed;
        } else if (board_is_en_passant(f, t, old_ep, c)) {
            // 9.2. En passant.
            int s = t - pawn_push[m];
            BITBOARD sb = ~square_bb[s];
            b.occupied_bb &= sb;
            b.color_bb[o] &= sb;
            b.piece_bb[PAWN] &= sb;
            b.piece[s] = EMPTY;
            b.color[s] = NO_SIDE;
            key ^= zobrist_piece[o][PAWN][s];
            b.pawn_hashkey ^= zobrist_piece[o][PAWN][s];
        } else if (p) {
            // 9.3. Promotion.
            b.piece_bb[PAWN] ^= tb;
            b.piece_bb[p] |= tb;
            b.piece[t] = (PIECE)p;
            b.piece_count[m]++;
            b.pawn_hashkey ^= zobrist_piece[m][PAWN][t];
            key ^= zobrist_piece[m][PAWN][t] ^ zobrist_piece[m][p][t];
        }
    }

    // 10. The new en-passant term.
    b.ep_square = ep;
    b.hashkey = key ^ zobrist_ep[ep];

    // 11. Legality: the mover's king must not be attacked.
    b.side_to_move = (COLOR)o;
    b.opponent = (COLOR)m;
    if (is_attacked(b.king_square[m], o)) {
        unmake_move();
        return 0;
    }
    return 1;
}

void unmake_move() {
    BOARD &b = board;
    // 1-2.
    if (b.game_top == b.game_stack) return;
    const GAME_ENTRY *e = --b.game_top;
    b.castle_status = e->castle_status;
    b.ep_square = e->ep_square;
    b.fifty_move_count = e->fifty_move_count;
    b.hashkey = e->hashkey;
    b.pawn_hashkey = e->pawn_hashkey;
    const MOVE mv = e->move;
    const int c = e->capture;

    // 3. Back to the side that made the move.
    const int m = b.opponent, o = m ^ 1;
    b.side_to_move = (COLOR)m;
    b.opponent = (COLOR)o;
    b.move_count -= m;

    // 4.
    if ((mv & MOVE_MASK) == 0) return;

    // 5-6. The piece goes back (a promoted piece as the pawn it was).
    const int f = move_from(mv), t = move_to(mv), p = move_promotion(mv);
    const BITBOARD fb = square_bb[f], tb = square_bb[t];
    int k;
    if (p) {
        b.piece_bb[p] ^= tb;
        b.piece_bb[PAWN] |= fb;
        b.piece_count[m]--;
        k = PAWN;
    } else {
        k = b.piece[t];
        b.piece_bb[k] ^= fb | tb;
    }
    b.color_bb[m] ^= fb | tb;
    b.occupied_bb |= fb;
    b.piece[f] = (PIECE)k;
    b.color[f] = (COLOR)m;

    // 7. The captured piece comes back, or t empties.
    if (c == EMPTY) {
        b.occupied_bb ^= tb;
        b.piece[t] = EMPTY;
        b.color[t] = NO_SIDE;
    } else {
        b.piece_bb[c] |= tb;
        b.color_bb[o] |= tb;
        b.piece[t] = (PIECE)c;
        b.color[t] = (COLOR)o;
        if (c != PAWN) b.piece_count[o]++;
    }

    // 8. The castling rook, or the pawn taken en passant.
    if (k == KING) {
        b.king_square[m] = f;
        if (t - f == 2 || f - t == 2) {
            int rf = t > f ? f + 3 : f - 4, rt = t > f ? f + 1 : f - 1;
            BITBOARD rb = square_bb[rf] | square_bb[rt];
            b.occupied_bb ^= rb;
            b.color_bb[m] ^= rb;
            b.piece_bb[ROOK] ^= rb;
            b.piece[rt] = EMPTY;
            b.color[rt] = NO_SIDE;
            b.piece[rf] = ROOK;
            b.color[rf] = (COLOR)m;
        }
    } else if (k == PAWN && board_is_en_passant(f, t, b.ep_square, c)) {
        int s = t - pawn_push[m];
        BITBOARD sb = square_bb[s];
        b.occupied_bb |= sb;
        b.color_bb[o] |= sb;
        b.piece_bb[PAWN] |= sb;
        b.piece[s] = PAWN;
        b.color[s] = (COLOR)o;
    }
}
