#pragma once
// Which pieces a move took off the board and put on it, read back from its
// game entry: what an evaluation that keeps sums over the pieces needs to
// follow the game stack without looking at the whole board.
//
// make_move leaves in the entry the move word, the captured kind, the kind
// that moved with its colour (`mover_piece`) and the en-passant square from
// before the move; that is enough to tell every change, castling rooks and
// en-passant captures included, after later moves have changed the board.

#include <cstdint>

#include "board/board.h"
#include "board/makemove.h"

struct BOARD_PIECE {
    uint8_t color, kind, square;
};

// At most three pieces leave (the mover, a captured piece or the pawn taken
// en passant, a castling rook) and two arrive (the mover or its promotion, the
// castling rook).
struct MOVE_CHANGES {
    int removed, added;
    BOARD_PIECE out[3], in[2];
};

// The changes of the move held by `e` (a pushed entry); none for the null move.
inline void move_changes(const GAME_ENTRY *e, MOVE_CHANGES *ch) {
    ch->removed = ch->added = 0;
    const MOVE mv = e->move;
    if ((mv & MOVE_MASK) == 0) return;
    const int f = (int)((mv >> 6) & 63), t = (int)(mv & 63), p = move_promotion(mv);
    const uint8_t m = (uint8_t)((e->mover_piece >> 3) & 1), k = (uint8_t)(e->mover_piece & 7), o = (uint8_t)(m ^ 1);
    if (e->mover_piece & MOVER_CASTLE_960) {
        // The king onto its own rook: either may land where it or the other stood.
        const int back = f & 56, king_side = t > f;
        ch->removed = ch->added = 2;
        ch->out[0] = BOARD_PIECE{m, KING, (uint8_t)f};
        ch->out[1] = BOARD_PIECE{m, ROOK, (uint8_t)t};
        ch->in[0] = BOARD_PIECE{m, KING, (uint8_t)(back + (king_side ? 6 : 2))};
        ch->in[1] = BOARD_PIECE{m, ROOK, (uint8_t)(back + (king_side ? 5 : 3))};
        return;
    }
    ch->out[ch->removed++] = BOARD_PIECE{m, k, (uint8_t)f};
    ch->in[ch->added++] = BOARD_PIECE{m, (uint8_t)(k == PAWN && p ? p : k), (uint8_t)t};
    if (e->capture != EMPTY) {
        ch->out[ch->removed++] = BOARD_PIECE{o, e->capture, (uint8_t)t};
    } else if (k == PAWN && board_is_en_passant(f, t, e->ep_square, EMPTY)) {
        ch->out[ch->removed++] = BOARD_PIECE{o, PAWN, (uint8_t)(t - pawn_push[m])};
    }
    if (k == KING && (t - f == 2 || f - t == 2)) {
        const int rook_from = t > f ? f + 3 : f - 4, rook_to = t > f ? f + 1 : f - 1;
        ch->out[ch->removed++] = BOARD_PIECE{m, ROOK, (uint8_t)rook_from};
        ch->in[ch->added++] = BOARD_PIECE{m, ROOK, (uint8_t)rook_to};
    }
}
