// Move generators, attack tests, the cheap legality test and the validity test.
#include "board/movegen.h"

#include "board/attacks.h"

static const BITBOARD FILE_A = 0x0101010101010101ULL;
static const BITBOARD FILE_H = FILE_A << 7;
static const BITBOARD RANK_1 = 0xFFULL;
static const BITBOARD RANK_3 = RANK_1 << 16;
static const BITBOARD RANK_6 = RANK_1 << 40;
static const BITBOARD RANK_8 = RANK_1 << 56;

static inline BITBOARD board_advance(BITBOARD b, int color) { return color == WHITE ? b << 8 : b >> 8; }

// The attack set of a non-pawn kind; with a constant kind the switch folds away.
static inline BITBOARD board_attacks_of(int kind, int square, BITBOARD occupied) {
    switch (kind) {
    case KNIGHT: return knight_moves_bb[square];
    case BISHOP: return bishop_attacks(square, occupied);
    case ROOK: return rook_attacks(square, occupied);
    case QUEEN: return queen_attacks(square, occupied);
    default: return king_moves_bb[square];
    }
}

// The en-passant square as a capture target. A FEN may name a square no pawn
// can use; capturing there would remove a pawn that is not on the board, so
// only a square that is empty with an enemy pawn behind it counts.
static inline BITBOARD board_ep_target() {
    int ep = board.ep_square;
    if (ep == OFF_BOARD) return 0;
    int behind = ep - pawn_push[(int)board.side_to_move];
    if (behind < 0 || behind > 63 || board.color[ep] != NO_SIDE) return 0;
    if (board.piece[behind] != PAWN || board.color[behind] != board.opponent) return 0;
    return square_bb[ep];
}

static inline MOVE *board_promotions_nbrq(MOVE *list, int f, int t) {
    list[0] = make_move_word(f, t, KNIGHT);
    list[1] = make_move_word(f, t, BISHOP);
    list[2] = make_move_word(f, t, ROOK);
    list[3] = make_move_word(f, t, QUEEN);
    return list + 4;
}

static inline MOVE *board_promotions_qnrb(MOVE *list, int f, int t) {
    list[0] = make_move_word(f, t, QUEEN);
    list[1] = make_move_word(f, t, KNIGHT);
    list[2] = make_move_word(f, t, ROOK);
    list[3] = make_move_word(f, t, BISHOP);
    return list + 4;
}

// Pawn moves onto the squares of `to`, from origin t - offset. Promotions are
// written in the given order (0: N B R Q, 1: Q N R B, 2: queen alone).
static inline MOVE *board_pawn_moves(MOVE *list, BITBOARD to, int offset, BITBOARD promo, int order) {
    while (to) {
        int t = first_bit(to);
        to &= to - 1;
        int f = t - offset;
        if ((1ULL << t) & promo) {
            if (order == 0)
                list = board_promotions_nbrq(list, f, t);
            else if (order == 1)
                list = board_promotions_qnrb(list, f, t);
            else
                *list++ = make_move_word(f, t, QUEEN);
        } else {
            *list++ = make_move_word(f, t);
        }
    }
    return list;
}

// Same, skipping pawns that shield their own king (the evasion generator's rule).
static inline MOVE *board_unpinned_pawn_moves(MOVE *list, BITBOARD to, int offset, BITBOARD promo, int order) {
    int m = board.side_to_move;
    while (to) {
        int t = first_bit(to);
        to &= to - 1;
        if (is_pinned(t - offset, m)) continue;
        list = board_pawn_moves(list, square_bb[t], offset, promo, order);
    }
    return list;
}

// Every piece of `kind` of the mover, by origin, onto its attacks within `targets`.
static inline MOVE *board_piece_moves(MOVE *list, int kind, BITBOARD targets) {
    BITBOARD pieces = board.piece_bb[kind] & board.color_bb[(int)board.side_to_move];
    BITBOARD occupied = board.occupied_bb;
    while (pieces) {
        int f = first_bit(pieces);
        pieces &= pieces - 1;
        BITBOARD to = board_attacks_of(kind, f, occupied) & targets;
        MOVE from = (MOVE)f << 6;
        while (to) {
            *list++ = from | (MOVE)first_bit(to);
            to &= to - 1;
        }
    }
    return list;
}

static inline int board_can_castle_ks(int m, int k) {
    return (board.castle_status & (CASTLE_WK << m)) && !(board.occupied_bb & castle_path_ks[m]) &&
           !is_attacked(k, m ^ 1) && !is_attacked(k + 1, m ^ 1) && !is_attacked(k + 2, m ^ 1);
}

static inline int board_can_castle_qs(int m, int k) {
    return (board.castle_status & (CASTLE_WQ << m)) && !(board.occupied_bb & castle_path_qs[m]) &&
           !is_attacked(k, m ^ 1) && !is_attacked(k - 1, m ^ 1) && !is_attacked(k - 2, m ^ 1);
}

// Right r of the mover m can be used now: it is held, the squares both
// pieces cross are empty, and no square of the king's way is attacked. When
// the rook leaving uncovers the king's last square, make_move refuses it.
static int board_can_castle(int r, int m) {
    const CASTLE_RIGHT *x = &board.castle.right[r];
    if (!(board.castle_status & (1 << r)) || (board.occupied_bb & x->empty)) return 0;
    for (BITBOARD p = x->path; p; p &= p - 1)
        if (is_attacked(first_bit(p), m ^ 1)) return 0;
    return 1;
}

// The castling moves of a game with rights other than the standard ones, in
// the order king side, queen side; with `checks`, only those whose rook gives
// check from its new square.
[[gnu::noinline]] static MOVE *board_castles(MOVE *list, int m, int checks) {
    for (int r = m; r < CASTLE_RIGHTS; r += 2) {
        if (!board_can_castle(r, m)) continue;
        const CASTLE_RIGHT *x = &board.castle.right[r];
        if (checks) {
            BITBOARD after = (board.occupied_bb & ~(square_bb[x->king] | square_bb[x->rook])) | square_bb[x->king_to] |
                             square_bb[x->rook_to];
            if (!(rook_attacks(x->rook_to, after) & square_bb[board.king_square[m ^ 1]])) continue;
        }
        *list++ = x->move;
    }
    return list;
}

// The right a castling move word of the mover uses, or -1 when it is none.
static int board_castle_right_of(MOVE mv, int m) {
    for (int r = m; r < CASTLE_RIGHTS; r += 2)
        if ((board.castle_status & (1 << r)) && board.castle.right[r].move == (mv & MOVE_MASK)) return r;
    return -1;
}

int move_is_castle(MOVE mv) {
    const int f = move_from(mv), t = move_to(mv);
    if (board.piece[f] != KING || board.color[f] == NO_SIDE) return 0;
    return board.color[t] == board.color[f] || t - f == 2 || f - t == 2;
}

int castle_king_to(MOVE mv) {
    const int f = move_from(mv), t = move_to(mv);
    if (board.color[t] != board.color[f]) return t;
    return (f & 56) + (t > f ? 6 : 2);
}

int castle_rook_from(MOVE mv) {
    const int f = move_from(mv), t = move_to(mv);
    if (board.color[t] == board.color[f]) return t;
    return t > f ? f + 3 : f - 4;
}

MOVE *gen_moves(MOVE *list) {
    const int m = board.side_to_move;
    const int push = pawn_push[m];
    const BITBOARD own = board.color_bb[m];
    const BITBOARD empty = ~board.occupied_bb;
    const BITBOARD promo = m == WHITE ? RANK_8 : RANK_1;
    const BITBOARD advanced = board_advance(board.piece_bb[PAWN] & own, m);
    const BITBOARD targets = board.color_bb[m ^ 1] | board_ep_target();

    // 1-2. Captures toward the a-file, then toward the h-file.
    list = board_pawn_moves(list, (advanced >> 1) & ~FILE_H & targets, push - 1, promo, 0);
    list = board_pawn_moves(list, (advanced << 1) & ~FILE_A & targets, push + 1, promo, 1);
    // 3-4. Single and double pushes.
    BITBOARD single = advanced & empty;
    list = board_pawn_moves(list, single, push, promo, 1);
    BITBOARD twice = board_advance(single & (m == WHITE ? RANK_3 : RANK_6), m) & empty;
    list = board_pawn_moves(list, twice, 2 * push, 0, 1);
    // 5. Pieces.
    list = board_piece_moves(list, KNIGHT, ~own);
    list = board_piece_moves(list, BISHOP, ~own);
    list = board_piece_moves(list, ROOK, ~own);
    list = board_piece_moves(list, QUEEN, ~own);
    list = board_piece_moves(list, KING, ~own);
    // 6-7. Castling.
    if (board.castle_status & ((CASTLE_WK | CASTLE_WQ) << m)) {
        if (board.castle.any_960) return board_castles(list, m, 0);
        int k = board.king_square[m];
        if (board_can_castle_ks(m, k)) *list++ = make_move_word(k, k + 2);
        if (board_can_castle_qs(m, k)) *list++ = make_move_word(k, k - 2);
    }
    return list;
}

MOVE *gen_captures(MOVE *list) {
    const int m = board.side_to_move;
    const int push = pawn_push[m];
    const BITBOARD enemy = board.color_bb[m ^ 1];
    const BITBOARD promo = m == WHITE ? RANK_8 : RANK_1;
    const BITBOARD advanced = board_advance(board.piece_bb[PAWN] & board.color_bb[m], m);
    const BITBOARD targets = enemy | board_ep_target();

    list = board_pawn_moves(list, (advanced >> 1) & ~FILE_H & targets, push - 1, promo, 2);
    list = board_pawn_moves(list, (advanced << 1) & ~FILE_A & targets, push + 1, promo, 2);
    list = board_pawn_moves(list, advanced & ~board.occupied_bb & promo, push, promo, 2);
    list = board_piece_moves(list, KNIGHT, enemy);
    list = board_piece_moves(list, BISHOP, enemy);
    list = board_piece_moves(list, ROOK, enemy);
    list = board_piece_moves(list, QUEEN, enemy);
    list = board_piece_moves(list, KING, enemy);
    return list;
}

MOVE *gen_checks(MOVE *list) {
    const int m = board.side_to_move;
    const int push = pawn_push[m];
    const int k = board.king_square[m ^ 1];
    const BITBOARD empty = ~board.occupied_bb;
    const BITBOARD promo = m == WHITE ? RANK_8 : RANK_1;
    const BITBOARD pawn_checks = pawn_attacks_bb[m ^ 1][k];
    const BITBOARD advanced = board_advance(board.piece_bb[PAWN] & board.color_bb[m], m);

    // 1-2. Pawn pushes onto the squares from which a pawn attacks the king.
    BITBOARD single = advanced & empty & ~promo;
    list = board_pawn_moves(list, single & pawn_checks, push, 0, 1);
    BITBOARD twice = board_advance(single & (m == WHITE ? RANK_3 : RANK_6), m) & empty;
    list = board_pawn_moves(list, twice & pawn_checks, 2 * push, 0, 1);
    // 3. Pieces onto the empty squares from which their kind attacks the king.
    list = board_piece_moves(list, KNIGHT, knight_moves_bb[k] & empty);
    list = board_piece_moves(list, BISHOP, bishop_attacks(k, board.occupied_bb) & empty);
    list = board_piece_moves(list, ROOK, rook_attacks(k, board.occupied_bb) & empty);
    list = board_piece_moves(list, QUEEN, queen_attacks(k, board.occupied_bb) & empty);
    // 4-5. Castling whose rook gives check from its new square.
    if (board.castle_status & ((CASTLE_WK | CASTLE_WQ) << m)) {
        if (board.castle.any_960) return board_castles(list, m, 1);
        int q = board.king_square[m];
        if (board_can_castle_ks(m, q)) {
            BITBOARD after = (board.occupied_bb & ~(square_bb[q] | square_bb[q + 3])) | square_bb[q + 1] | square_bb[q + 2];
            if (rook_attacks(q + 1, after) & square_bb[k]) *list++ = make_move_word(q, q + 2);
        }
        if (board_can_castle_qs(m, q)) {
            BITBOARD after = (board.occupied_bb & ~(square_bb[q] | square_bb[q - 4])) | square_bb[q - 1] | square_bb[q - 2];
            if (rook_attacks(q - 1, after) & square_bb[k]) *list++ = make_move_word(q, q - 2);
        }
    }
    return list;
}

MOVE *gen_evasions(MOVE *list, BITBOARD checkers) {
    const int m = board.side_to_move;
    const int o = m ^ 1;
    const int q = board.king_square[m];
    const BITBOARD own = board.color_bb[m];
    if (bit_count(checkers) == 1) {
        const int push = pawn_push[m];
        const BITBOARD empty = ~board.occupied_bb;
        const BITBOARD promo = m == WHITE ? RANK_8 : RANK_1;
        const BITBOARD advanced = board_advance(board.piece_bb[PAWN] & own, m);
        const BITBOARD targets = checkers | board_ep_target();
        const BITBOARD blocks = between_bb[q][first_bit(checkers)];

        // 1.2. Pawn captures of the checker (or en passant).
        list = board_unpinned_pawn_moves(list, (advanced >> 1) & ~FILE_H & targets, push - 1, promo, 0);
        list = board_unpinned_pawn_moves(list, (advanced << 1) & ~FILE_A & targets, push + 1, promo, 1);
        // 1.3-1.4. Pawn pushes onto the blocking squares.
        BITBOARD single = advanced & empty;
        list = board_unpinned_pawn_moves(list, single & blocks, push, promo, 1);
        BITBOARD twice = board_advance(single & (m == WHITE ? RANK_3 : RANK_6), m) & empty;
        list = board_unpinned_pawn_moves(list, twice & blocks, 2 * push, 0, 1);
        // 1.5. Pieces capture the checker or block; pins are left to make_move.
        list = board_piece_moves(list, KNIGHT, checkers | blocks);
        list = board_piece_moves(list, BISHOP, checkers | blocks);
        list = board_piece_moves(list, ROOK, checkers | blocks);
        list = board_piece_moves(list, QUEEN, checkers | blocks);
    }
    // 2. King moves, tested on the board without the king so that a step
    // along the checking line is seen as attacked. Only a king really on its
    // square moves (a position set up without one has none).
    if (board.piece_bb[KING] & own & square_bb[q]) {
        const BITBOARD saved = board.occupied_bb;
        BITBOARD to = king_moves_bb[q] & ~own;
        MOVE from = (MOVE)q << 6;
        while (to) {
            int t = first_bit(to);
            to &= to - 1;
            board.occupied_bb = (saved & ~square_bb[q]) | square_bb[t];
            if (!is_attacked(t, o)) *list++ = from | (MOVE)t;
        }
        board.occupied_bb = saved;
    }
    return list;
}

void legal_moves(MOVE *start, MOVE **end) {
    MOVE *m = start;
    while (m < *end) {
        if (is_legal(*m)) {
            m++;
        } else {
            *m = *(*end - 1);
            (*end)--;
        }
    }
}

BITBOARD attackers(int s, int c) {
    const BITBOARD *pb = board.piece_bb;
    const BITBOARD them = board.color_bb[c];
    BITBOARD a = ((pawn_attacks_bb[c ^ 1][s] & pb[PAWN]) | (knight_moves_bb[s] & pb[KNIGHT]) |
                  (king_moves_bb[s] & pb[KING])) &
                 them;
    // As in is_attacked: a line is looked up only when a slider stands on it.
    const BITBOARD bishops = (pb[BISHOP] | pb[QUEEN]) & them, rooks = (pb[ROOK] | pb[QUEEN]) & them;
    if (slider_rays_bb[s][0] & bishops) a |= bishop_attacks(s, board.occupied_bb) & bishops;
    if (slider_rays_bb[s][1] & rooks) a |= rook_attacks(s, board.occupied_bb) & rooks;
    return a;
}

int is_pinned(int s, int c) {
    const int q = board.king_square[c];
    const BITBOARD them = board.color_bb[c ^ 1];
    const BITBOARD without = board.occupied_bb & ~square_bb[s];
    BITBOARD seen = bishop_attacks(q, board.occupied_bb);
    if (seen & square_bb[s]) {
        BITBOARD behind = bishop_attacks(q, without) & ~seen;
        return (behind & them & (board.piece_bb[BISHOP] | board.piece_bb[QUEEN])) != 0;
    }
    seen = rook_attacks(q, board.occupied_bb);
    if (seen & square_bb[s]) {
        BITBOARD behind = rook_attacks(q, without) & ~seen;
        return (behind & them & (board.piece_bb[ROOK] | board.piece_bb[QUEEN])) != 0;
    }
    return 0;
}

int is_legal(MOVE mv) {
    const int m = board.side_to_move, o = m ^ 1;
    const int f = move_from(mv), t = move_to(mv);
    const BITBOARD fb = square_bb[f], tb = square_bb[t];
    const int captured = board.piece[t] < EMPTY ? (int)board.piece[t] : (int)PAWN;
    const BITBOARD saved_occupied = board.occupied_bb, saved_them = board.color_bb[o];
    const BITBOARD saved_captured = board.piece_bb[captured], saved_pawns = board.piece_bb[PAWN];
    const int saved_king = board.king_square[m];
    const int kind = board.piece[f];

    // 1. Take the captured piece off, or occupy the destination; vacate the origin.
    if (board.color[t] == o) {
        board.color_bb[o] &= ~tb;
        board.piece_bb[captured] &= ~tb;
    } else if (board.color[t] == NO_SIDE) {
        board.occupied_bb |= tb;
    }
    board.occupied_bb &= ~fb;
    // 2. The king's new square; a castling rook stands on its new square.
    if (kind == KING) {
        board.king_square[m] = t;
        if (board.color[t] == m) {
            // Castling onto the own rook: both pieces stand on their new squares.
            const int back = f & 56, king_side = t > f;
            board.king_square[m] = back + (king_side ? 6 : 2);
            board.occupied_bb = (board.occupied_bb & ~tb) | square_bb[back + (king_side ? 6 : 2)] |
                                square_bb[back + (king_side ? 5 : 3)];
        } else if (t - f == 2) {
            board.occupied_bb = (board.occupied_bb & ~square_bb[f + 3]) | square_bb[f + 1];
        } else if (f - t == 2) {
            board.occupied_bb = (board.occupied_bb & ~square_bb[f - 4]) | square_bb[f - 1];
        }
    }
    // 3. En passant also removes the pawn passed by.
    if (kind == PAWN && t == board.ep_square && ((t ^ f) & 7) && board.color[t] == NO_SIDE) {
        BITBOARD gone = ~square_bb[t - pawn_push[m]];
        board.occupied_bb &= gone;
        board.color_bb[o] &= gone;
        board.piece_bb[PAWN] &= gone;
    }
    // 4. The answer.
    int legal = !is_attacked(board.king_square[m], o);
    // 5. Undo.
    board.occupied_bb = saved_occupied;
    board.color_bb[o] = saved_them;
    board.piece_bb[captured] = saved_captured;
    board.piece_bb[PAWN] = saved_pawns;
    board.king_square[m] = saved_king;
    return legal;
}

int is_valid_move(MOVE mv) {
    const int f = move_from(mv), t = move_to(mv);
    if ((mv & MOVE_MASK) == 0 || f == t || board.color[f] != board.side_to_move) return 0;
    return is_valid_move_core(mv, t, f);
}

int is_valid_move_core(MOVE mv, int t, int f) {
    const int m = board.side_to_move, o = m ^ 1;
    const int kind = board.piece[f];
    const int p = move_promotion(mv);
    const BITBOARD tb = square_bb[t];
    // 1. Never onto an own piece, but for the king castling onto its rook.
    if (board.color[t] == m) {
        if (kind != KING || !board.castle.any_960) return 0;
        int r = board_castle_right_of(mv, m);
        return r >= 0 && board_can_castle(r, m);
    }
    // 2. Only pawns promote, and only to a piece a pawn can become (a word read
    // from a file may hold anything).
    if (p && (kind != PAWN || p < KNIGHT || p > QUEEN)) return 0;
    // 3. Castling.
    int file_change = (t & 7) - (f & 7);
    if (kind == KING && (file_change == 2 || file_change == -2)) {
        if (board.castle.any_960) {
            int r = board_castle_right_of(mv, m);
            return r >= 0 && board_can_castle(r, m);
        }
        if (t - f == 2) return board_can_castle_ks(m, f);
        if (f - t == 2) return board_can_castle_qs(m, f);
        return 0;
    }
    // 4. Other pieces.
    if (kind != PAWN) return (piece_attacks(kind, f) & tb) != 0;
    // 5. Pawns.
    if (pawn_attacks_bb[m][f] & tb) {
        if (!(board.color[t] == o || (board_ep_target() & tb))) return 0;
    } else {
        int ahead = m == WHITE ? t - f : f - t;
        if (file_change != 0 || board.color[t] != NO_SIDE || (ahead != 8 && ahead != 16)) return 0;
        if (ahead == 16) {
            int second_rank = m == WHITE ? 1 : 6;
            return board.color[f + pawn_push[m]] == NO_SIDE && (f >> 3) == second_rank && p == 0;
        }
    }
    return ((t >> 3) == promotion_rank[m]) == (p != 0);
}
