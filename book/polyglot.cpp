// Polyglot's book format: the key, the move words, the entries, writing a book and probing one.
#include "book/polyglot.h"

#include <algorithm>
#include <vector>

#include "search/root.h"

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

long long polyglot_dump(POLYGLOT_PLY *plies, size_t count, FILE *file, int min_play, int win_percent) {
    std::sort(plies, plies + count, [](const POLYGLOT_PLY &a, const POLYGLOT_PLY &b) {
        return a.key != b.key ? a.key < b.key : a.move < b.move;
    });
    // The moves of one position, with their counts.
    struct MOVE_COUNT {
        uint16_t move;
        long long wins, losses, draws;
    };
    std::vector<MOVE_COUNT> moves;
    std::vector<POLYGLOT_ENTRY> entries;
    std::vector<long long> weights;  // of the entries, before scaling
    book_write_start(file);
    long long written = 0;
    for (size_t i = 0; i < count;) {
        uint64_t key = plies[i].key;
        moves.clear();
        for (; i < count && plies[i].key == key; i++) {
            if (moves.empty() || moves.back().move != plies[i].move) moves.push_back({plies[i].move, 0, 0, 0});
            MOVE_COUNT &m = moves.back();
            (plies[i].outcome > 0 ? m.wins : plies[i].outcome < 0 ? m.losses : m.draws)++;
        }
        // Weight: two for a win, one for a draw, scaled down together so that
        // the heaviest move of the position fits the 16 bits.
        entries.clear();
        weights.clear();
        long long heaviest = 0;
        for (const MOVE_COUNT &m : moves) {
            if (!book_counts_pass(m.wins, m.losses, m.draws, min_play, win_percent)) continue;
            // A move that never scored would never be drawn: left out, as
            // the other makers of Polyglot books do.
            long long weight = 2 * m.wins + m.draws;
            if (weight == 0) continue;
            if (weight > heaviest) heaviest = weight;
            entries.push_back({key, m.move, 0, 0});
            weights.push_back(weight);
        }
        for (size_t e = 0; e < entries.size(); e++)
            entries[e].weight = (uint16_t)(heaviest > 65535 ? weights[e] * 65535 / heaviest : weights[e]);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const POLYGLOT_ENTRY &a, const POLYGLOT_ENTRY &b) { return a.weight > b.weight; });
        unsigned char bytes[POLYGLOT_ENTRY_SIZE];
        for (const POLYGLOT_ENTRY &e : entries) {
            polyglot_entry_encode(&e, bytes);
            book_write_record(bytes);
            written++;
        }
    }
    return book_write_end() ? written : -1;
}

// The first entry whose key is not below `key`, by binary search on the sorted file.
static long long polyglot_lower_bound(uint64_t key) {
    long long low = 0, high = book_entries;
    while (low < high) {
        long long mid = low + (high - low) / 2;
        unsigned char bytes[POLYGLOT_ENTRY_SIZE];
        if (book_read_records(mid, bytes, 1) != 1) return book_entries;
        if (polyglot_entry_decode(bytes).key < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int book_polyglot_choices(BOOK_CHOICE *choices) {
    const uint64_t key = polyglot_key();
    int count = 0;
    unsigned char bytes[POLYGLOT_ENTRY_SIZE];
    for (long long at = polyglot_lower_bound(key); count < BOOK_CHOICES_MAX && at < book_entries; at++) {
        if (book_read_records(at, bytes, 1) != 1) break;
        POLYGLOT_ENTRY e = polyglot_entry_decode(bytes);
        if (e.key != key) break;
        MOVE move = polyglot_move_decode(e.move);
        int legal = 0, seen = 0;
        for (int j = 0; j < root_count; j++) legal |= (root_moves[j].move & MOVE_MASK) == move;
        for (int c = 0; c < count; c++) seen |= choices[c].move == move;
        if (legal && !seen) choices[count++] = {move, e.weight, 0, 0, 0};
    }
    return count;
}
