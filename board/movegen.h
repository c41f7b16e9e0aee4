#pragma once
// Move generators and attack tests on `board`. Generators write pseudo-legal
// moves (bits 15-31 clear) from `list` on and return the position after the last.

#include "board/attacks.h"
#include "board/board.h"

MOVE *gen_moves(MOVE *list);
MOVE *gen_captures(MOVE *list);
MOVE *gen_checks(MOVE *list);
MOVE *gen_evasions(MOVE *list, BITBOARD checkers);
void legal_moves(MOVE *start, MOVE **end);

inline int is_attacked(int square, int color);
BITBOARD attackers(int square, int color);
inline int in_check();
int is_pinned(int square, int color);
int is_legal(MOVE m);
int is_valid_move(MOVE m);
int is_valid_move_core(MOVE m, int to, int from);

// Castling in the current position: the king two files over (standard) or
// onto its own rook (every other right). For such a move, where the king and
// the rook stand before it and where the king lands.
int move_is_castle(MOVE m);
int castle_king_to(MOVE m);
int castle_rook_from(MOVE m);

// The kind the move takes on its destination, EMPTY for none: the king onto
// its own rook castles and takes nothing (en passant reads as none too, as
// the search's quiet tests have always had it). The side to move is the mover.
inline int move_captured(MOVE m) {
    const int t = (int)(m & 63);
    return board.color[t] == board.side_to_move ? (int)EMPTY : (int)board.piece[t];
}

// Inline: make_move asks it once per move.
inline int is_attacked(int square, int color) {
    const unsigned s = (unsigned)square, c = (unsigned)color;
    const BITBOARD them = board.color_bb[c];
    const BITBOARD *pb = board.piece_bb;
    if (((pawn_attacks_bb[c ^ 1][s] & pb[PAWN]) | (knight_moves_bb[s] & pb[KNIGHT]) | (king_moves_bb[s] & pb[KING])) &
        them)
        return 1;
    // The sliders' lookups only when one stands on a line through s at all.
    const BITBOARD bishops = (pb[BISHOP] | pb[QUEEN]) & them, rooks = (pb[ROOK] | pb[QUEEN]) & them;
    if ((slider_rays_bb[s][0] & bishops) && (bishop_attacks(s, board.occupied_bb) & bishops)) return 1;
    return (slider_rays_bb[s][1] & rooks) && (rook_attacks(s, board.occupied_bb) & rooks);
}

inline int in_check() { return is_attacked(board.king_square[(int)board.side_to_move], board.opponent); }

// Room for the longest list gen_moves can write. A legal game reaches 218 moves,
// but a position set up by FEN can hold any pieces: queens round the edge give
// 279. A bound for any position: each destination is reached from at most 16
// squares (the nearest piece along 8 lines, 8 knight jumps), each piece reaches
// at most 27 squares, and promotions and castling add at most 74, so no list
// is longer than about 720.
enum { MAX_MOVES = 1024 };
