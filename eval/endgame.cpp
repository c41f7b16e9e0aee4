// End-game king terms: king centralisation, lone-bishop corners, rook confinement.
#include "eval/endgame.h"

#include "board/attacks.h"
#include "eval/bits.h"
#include "eval/params.h"

// The squares the king on `king` can reach by king steps without entering
// `cover`; the king's own square counts only when it is not covered.
static int endgame_rook_region(int king, BITBOARD cover) {
    BITBOARD free_squares = ~cover;
    BITBOARD region = square_bb[king];
    for (int i = 0; i < 65; i++) {
        BITBOARD next = eval_king_spread(region) & free_squares;
        if (next == region) break;
        region = next;
    }
    return bit_count(region);
}

static int endgame_side(int c) {
    int e = c ^ 1;
    BITBOARD own = board.color_bb[c];
    int v = king_center[board.king_square[c]];
    BITBOARD bishops = board.piece_bb[BISHOP] & own;
    if (bishops && !(bishops & (bishops - 1))) {
        int s = eval_is_light(first_bit(bishops)) ? 0 : 56;
        v += bishop_corner[s ^ board.king_square[e]];
    }
    BITBOARD rooks = board.piece_bb[ROOK] & own;
    if (rooks) {
        BITBOARD cover = rooks;
        for (BITBOARD r = rooks; r; r &= r - 1) cover |= rook_attacks(first_bit(r), board.occupied_bb);
        v += endgame_rook_region(board.king_square[e], cover);
    }
    return v;
}

int16_t endgame_king_terms() {
    int stm = board.side_to_move;
    return (int16_t)(endgame_side(stm) - endgame_side(stm ^ 1));
}
