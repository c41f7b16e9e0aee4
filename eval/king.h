#pragma once
// King safety of one color: the danger from enemy pawns and sliders bearing on
// the squares around the king, the pawn shelter of the king's wing (from
// `pawn_info`, so the pawn step must have run), lost castling rights of a king
// still in the centre, and a rook shut in by its own king.

#include <cstdint>

#include "board/board.h"
#include "eval/params.h"

// Builds the trapped-rook squares; once at start-up.
void king_init_tables();
int16_t king_safety(int c);

// The king rows beyond the design for color c, middle game: the danger from
// the pieces that attack the zone, the pawns and open files around the king.
int king_attack_terms(int c);

// The enemy pieces' hits on the zone of king_attack_terms, gathered while the
// evaluation has their attack sets anyway (plain occupancy, no x-rays).
struct KING_ZONE_HITS {
    BITBOARD zone;
    BITBOARD hit;
    int attackers;
    int units;
};
void king_zone_begin(KING_ZONE_HITS *z, int c);
// A piece of `kind` (KNIGHT..QUEEN) attacking `attacks`.
inline void king_zone_note(KING_ZONE_HITS *z, int kind, BITBOARD attacks) {
    BITBOARD in_zone = attacks & z->zone;
    if (!in_zone) return;
    z->attackers++;
    z->units += king_attack_units[kind - KNIGHT];
    z->hit |= in_zone;
}
// king_attack_terms from the gathered hits.
int king_attack_terms_from(int c, const KING_ZONE_HITS *z);
