#pragma once
// Playing and taking back moves with incremental keys.
//
// make_move saves the scalars it cannot recompute (ep_square, castle_status,
// fifty_move_count and both keys) in the GAME_ENTRY at game_top, updates the
// square arrays, bitboards and keys in place, and pushes the entry; it returns
// 0, with the board as it was, for a move that leaves the mover's king
// attacked. unmake_move pops the entry and reverses the move; the scalars come
// back by copy. Both are defined here, inline, because they run at every node
// of the search and of perft, where a call costs a fair share of the work; the
// rare steps (castling rooks, en passant, promotions, the return of a captured
// piece) are out of line in makemove.cpp.

#include <cstddef>
#include <cstring>

#include "board/attacks.h"
#include "board/board.h"
#include "board/movegen.h"

static_assert(offsetof(BOARD, castle_status) == offsetof(BOARD, ep_square) + 4 &&
                  offsetof(BOARD, fifty_move_count) == offsetof(BOARD, ep_square) + 8 &&
                  offsetof(GAME_ENTRY, castle_status) == offsetof(GAME_ENTRY, ep_square) + 4 &&
                  offsetof(GAME_ENTRY, fifty_move_count) == offsetof(GAME_ENTRY, ep_square) + 8,
              "unmake_move copies the three scalars as one block");

// The out-of-line steps; each of make_move's returns its change of hashkey.
HASHKEY board_take_en_passant(int s, int o);
HASHKEY board_promote(int t, int p, int m);
HASHKEY board_move_castle_rook(int f, int t, int m);
int board_castle_960(unsigned f, unsigned t, unsigned m, HASHKEY key);
void board_uncastle_960(unsigned f, unsigned t, unsigned m);
void board_take_back();  // unmake_move, for a refused move
void board_put_back_capture(int t, int c, int o);
void board_unpromote(int f, int k, int m);
void board_put_back_en_passant(int s, int o);
void board_unmove_castle_rook(int f, int t, int m);

// A pawn move is en passant when it lands diagonally on the empty en-passant
// square. The extra conditions only matter for an en-passant square taken
// unchecked from a FEN, where a push or a capture could land on it.
inline int board_is_en_passant(int f, int t, int ep, int captured) {
    return t == ep && captured == EMPTY && ((t ^ f) & 7) != 0;
}

// m = 0 is the null move; it always succeeds.
[[gnu::always_inline]] inline int make_move(MOVE mv) {
    // Unsigned locals: as indices they need no sign extension.
    const unsigned m = (uint8_t)board.side_to_move, o = m ^ 1;
    GAME_ENTRY *e = board.game_top;
    const unsigned old_ep = (unsigned)board.ep_square, old_castle = (unsigned)board.castle_status;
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
    const unsigned f = (mv >> 6) & 63, t = mv & 63;
    const unsigned c = board.piece[t], k = board.piece[f];
    const BITBOARD fb = square_bb[f], tb = square_bb[t], ftb = fb | tb;
    e->capture = (PIECE)c;
    e->mover_piece = (uint8_t)(m << 3 | k);
    board.fifty_move_count++;

    // 5. Castling rights (the side and the old en-passant term are done).
    const unsigned castle = old_castle & board.castle.mask[f] & board.castle.mask[t];
    if (castle != old_castle) {
        board.castle_status = castle;
        key ^= board.castle.key[old_castle] ^ board.castle.key[castle];
    }

    // 6. The captured piece leaves; occupied_bb keeps t.
    if (c != EMPTY) {
        // The king onto its own rook is castling, out of line.
        if ((unsigned)(uint8_t)board.color[t] == m) return board_castle_960(f, t, m, key);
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
            key ^= board_take_en_passant(t - pawn_push[m], o);
        } else if (int p = move_promotion(mv)) {
            // 9.3. Promotion.
            key ^= board_promote(t, p, m);
        }
    } else if (k == KING) {
        // 8. King moves, castling with its rook.
        board.king_square[m] = t;
        if (t - f == 2 || f - t == 2) key ^= board_move_castle_rook(f, t, m);
    }
    board.hashkey = key;

    // 11. Legality: the mover's king must not be attacked.
    if (is_attacked(board.king_square[m], o)) {
        board_take_back();
        return 0;
    }
    return 1;
}

// Takes back the move of the entry below game_top; nothing with an empty stack.
[[gnu::always_inline]] inline void unmake_move() {
    // 1-2.
    GAME_ENTRY *e = board.game_top;
    if (e == board.game_stack) return;
    board.game_top = --e;
    // ep_square, castle_status and fifty_move_count lie side by side in both
    // records; one copy stores them the way make_move loads them, so the next
    // make_move's wide load is forwarded from this store instead of stalling.
    memcpy(&board.ep_square, &e->ep_square, 3 * sizeof(int32_t));
    board.hashkey = e->hashkey;
    board.pawn_hashkey = e->pawn_hashkey;

    // 3. Back to the side that made the move.
    const unsigned m = (uint8_t)board.opponent;
    board.side_to_move = (COLOR)m;
    board.opponent = (COLOR)(m ^ 1);
    board.move_count -= m;

    // 4.
    const MOVE mv = e->move;
    if ((mv & MOVE_MASK) == 0) return;

    // 5-7. The piece goes back and the captured piece returns, or t empties.
    const unsigned f = (mv >> 6) & 63, t = mv & 63, c = e->capture;
    if (e->mover_piece & MOVER_CASTLE_960) {
        board_uncastle_960(f, t, m);
        return;
    }
    const unsigned k = board.piece[t];
    const BITBOARD fb = square_bb[f], tb = square_bb[t];
    board.piece[f] = (PIECE)k;
    board.color[f] = (COLOR)m;
    board.piece[t] = (PIECE)c;
    board.color[t] = (COLOR)(c == EMPTY ? (unsigned)NO_SIDE : m ^ 1);
    board.color_bb[m] ^= fb | tb;
    board.piece_bb[k] ^= fb | tb;
    if (c == EMPTY) {
        board.occupied_bb ^= fb | tb;
    } else {
        board.occupied_bb ^= fb;
        board_put_back_capture(t, c, m ^ 1);
    }

    // 8. The castling rook, or the pawn taken en passant; a promoted piece
    // goes back as the pawn it was.
    if (k == KING) {
        board.king_square[m] = f;
        if (t - f == 2 || f - t == 2) board_unmove_castle_rook(f, t, m);
    } else if (k == PAWN) {
        if (board_is_en_passant(f, t, board.ep_square, c)) board_put_back_en_passant(t - pawn_push[m], m ^ 1);
    } else if (move_promotion(mv)) {
        board_unpromote(f, k, m);
    }
}
