#pragma once
// Helpers of the board tests: a snapshot of the board's scalar and bitboard
// fields (everything but the two stacks), a check that the incremental fields
// equal those recomputed from the squares, and move lists as plain text.

#include <cstring>
#include <string>

#include "board/board.h"

struct BOARD_CHECK {
    BITBOARD piece_bb[6];
    BITBOARD color_bb[2];
    BITBOARD occupied_bb;
    PIECE piece[64];
    COLOR color[64];
    SQUARE king_square[2];
    int32_t piece_count[2];
    COLOR side_to_move, opponent;
    SQUARE ep_square;
    int32_t castle_status, fifty_move_count, move_count;
    HASHKEY hashkey, pawn_hashkey;
    GAME_ENTRY *game_top;
};

inline void board_check_take(BOARD_CHECK *c) {
    memset(c, 0, sizeof *c);
    memcpy(c->piece_bb, board.piece_bb, sizeof c->piece_bb);
    memcpy(c->color_bb, board.color_bb, sizeof c->color_bb);
    c->occupied_bb = board.occupied_bb;
    memcpy(c->piece, board.piece, sizeof c->piece);
    memcpy(c->color, board.color, sizeof c->color);
    memcpy(c->king_square, board.king_square, sizeof c->king_square);
    memcpy(c->piece_count, board.piece_count, sizeof c->piece_count);
    c->side_to_move = board.side_to_move;
    c->opponent = board.opponent;
    c->ep_square = board.ep_square;
    c->castle_status = board.castle_status;
    c->fifty_move_count = board.fifty_move_count;
    c->move_count = board.move_count;
    c->hashkey = board.hashkey;
    c->pawn_hashkey = board.pawn_hashkey;
    c->game_top = board.game_top;
}

inline bool board_check_same(const BOARD_CHECK *c) {
    BOARD_CHECK now;
    board_check_take(&now);
    return memcmp(&now, c, sizeof now) == 0;
}

// True when rebuilding the derived fields from the squares changes nothing.
inline bool board_check_fresh() {
    BOARD_CHECK kept;
    board_check_take(&kept);
    rebuild_bitboards();
    rebuild_hashkeys();
    return board_check_same(&kept);
}

inline std::string board_square_name(int s) { return std::string(1, (char)('a' + s % 8)) + (char)('1' + s / 8); }

// "e2e4 b7c8q ...": coordinates with a lower-case promotion letter.
inline std::string board_list_text(const MOVE *start, const MOVE *end) {
    std::string text;
    for (const MOVE *m = start; m < end; m++) {
        if (!text.empty()) text += ' ';
        text += board_square_name(move_from(*m)) + board_square_name(move_to(*m));
        if (move_promotion(*m)) text += "pnbrqk"[move_promotion(*m)];
    }
    return text;
}
