// The Polyglot key and move words.
#include "search/polyglot.h"

uint64_t polyglot_key() {
    uint64_t key = 0;
    for (BITBOARD b = board.occupied_bb; b; b &= b - 1) {
        int s = first_bit(b);
        int kind = 2 * board.piece[s] + (board.color[s] == WHITE ? 1 : 0);
        key ^= polyglot_random[64 * kind + s];
    }
    static const int rights[4] = {CASTLE_WK, CASTLE_WQ, CASTLE_BK, CASTLE_BQ};
    for (int i = 0; i < 4; i++)
        if (board.castle_status & rights[i]) key ^= polyglot_random[POLYGLOT_CASTLE + i];
    // The en-passant file counts only when a pawn of the side to move could
    // take (legal or not): the key of a position does not depend on a double
    // step that nobody can answer.
    if (board.ep_square != OFF_BOARD) {
        int us = board.side_to_move;
        int pushed = board.ep_square + (us == WHITE ? -8 : 8);
        int file = pushed & 7;
        BITBOARD beside = 0;
        if (file > 0) beside |= square_bb[pushed - 1];
        if (file < 7) beside |= square_bb[pushed + 1];
        if (beside & board.piece_bb[PAWN] & board.color_bb[us]) key ^= polyglot_random[POLYGLOT_EP + file];
    }
    if (board.side_to_move == WHITE) key ^= polyglot_random[POLYGLOT_TURN];
    return key;
}

// A king's two-file step from its start square, as the book writes it:
// onto the rook's square.
uint16_t polyglot_move_encode(MOVE move) {
    SQUARE from = move_from(move), to = move_to(move);
    if (board.piece[from] == KING && (from == 4 || from == 60) && (to - from == 2 || from - to == 2))
        to = to > from ? from + 3 : from - 4;
    return (uint16_t)(to | (from << 6) | (move_promotion(move) << 12));
}

MOVE polyglot_move_decode(uint16_t move) {
    SQUARE from = (move >> 6) & 63, to = move & 63;
    int promotion = (move >> 12) & 7;
    if (promotion > QUEEN) return 0;
    if (board.piece[from] == KING && board.piece[to] == ROOK && board.color[to] == board.color[from] &&
        (from == 4 || from == 60) && (to == from + 3 || to == from - 4))
        to = to > from ? from + 2 : from - 2;
    return make_move_word(from, to, promotion);
}

void polyglot_entry_encode(const POLYGLOT_ENTRY *entry, unsigned char bytes[POLYGLOT_ENTRY_SIZE]) {
    for (int i = 0; i < 8; i++) bytes[i] = (unsigned char)(entry->key >> (56 - 8 * i));
    bytes[8] = (unsigned char)(entry->move >> 8);
    bytes[9] = (unsigned char)entry->move;
    bytes[10] = (unsigned char)(entry->weight >> 8);
    bytes[11] = (unsigned char)entry->weight;
    for (int i = 0; i < 4; i++) bytes[12 + i] = (unsigned char)(entry->learn >> (24 - 8 * i));
}

POLYGLOT_ENTRY polyglot_entry_decode(const unsigned char bytes[POLYGLOT_ENTRY_SIZE]) {
    POLYGLOT_ENTRY e;
    e.key = 0;
    for (int i = 0; i < 8; i++) e.key = (e.key << 8) | bytes[i];
    e.move = (uint16_t)((bytes[8] << 8) | bytes[9]);
    e.weight = (uint16_t)((bytes[10] << 8) | bytes[11]);
    e.learn = ((uint32_t)bytes[12] << 24) | ((uint32_t)bytes[13] << 16) | ((uint32_t)bytes[14] << 8) | bytes[15];
    return e;
}
