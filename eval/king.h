#pragma once
// King safety of one color: the danger from enemy pawns and sliders bearing on
// the squares around the king, the pawn shelter of the king's wing (from
// `pawn_info`, so the pawn step must have run), lost castling rights of a king
// still in the centre, and a rook shut in by its own king.

#include <cstdint>

// Builds the trapped-rook squares; once at start-up.
void king_init_tables();
int16_t king_safety(int c);
