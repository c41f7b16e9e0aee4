#pragma once
// King safety of one color: the danger from enemy pawns and sliders bearing on
// the squares around the king, the pawn shelter of the king's wing (from
// `pawn_info`, so the pawn step must have run), lost castling rights of a king
// still in the centre, and a rook shut in by its own king.

#include <cstdint>

// Builds the trapped-rook squares; once at start-up.
void king_init_tables();
int16_t king_safety(int c);

// The king rows beyond the design for color c, middle game: the danger from
// the pieces that attack the zone, the pawns and open files around the king.
int king_attack_terms(int c);
