#pragma once
// Move ordering: the staged picker, the static exchange evaluator and the
// tables that remember which moves worked.
//
// A node's moves come one at a time from `next_move`. The hash move and the
// threat move are offered before anything is generated; then the list is
// generated into the node's part of board.move_stack and handed out best
// first. While a move sits in the list its ordering score lives in bits 15-31
// of the move word (0..131071), so the list needs no second array:
//
//   6001          hash move              5002  counter move
//   6000          threat move            5001  killer slot 0 (last exact best)
//   5200 + see    winning capture        5000  killer slot 1 (last fail-high)
//   4100          even capture           4000 + see  losing capture
//   2000 + see    quiet move             + history 0..64, + 500 for a safe
//                                          push to the seventh rank
//
// The quiescence stages keep the exchange value alone as the score and drop
// captures and checks that lose material or cannot reach alpha.

#include <cstdint>

#include "board/board.h"
#include "search/search.h"

enum {
    STAGE_HASH = 0,
    STAGE_THREAT = 1,
    STAGE_GENERATE = 2,
    STAGE_CAPTURES = 3,
    STAGE_CHECKS = 4,
    STAGE_PICK = 5
};

enum { ORDER_SHIFT = 15, ORDER_MAX = 131071 };
// From this ordering score up: killers, the counter move, winning captures, the
// threat and the hash move.
enum { ORDER_KILLER = 5000 };

// Entries are rescaled once the largest passes this, so history_max stays at
// most this between fail-highs and every entry at most history_max.
enum : uint32_t { HISTORY_LIMIT = 65536 };

// The signed statistics of history_rule stay within +-STAT_LIMIT.
enum { STAT_LIMIT = 16384, STAT_KEY_NONE = -1 };

// The tables that remember which moves worked, one record: the search updates
// them, the picker reads them, clear_search_tables empties them. They live
// across searches and games; a search of its own (a thread) would keep its own.
//
// history_reciprocal divides without a division: ceil(2^40 / d) for the d =
// history_max it was made for (history_reciprocal_of), refreshed when
// history_max has moved. For x * d < 2^40, x times it over 2^40 lies in
// [x / d, x / d + x / 2^40), short of the next whole number (at least 1 / d
// above x / d), so the shift gives x / d exactly; here x = entry * 64 < 2^23
// and d <= 2^16.
struct ORDER_TABLES {
    uint32_t history_max;  // running maximum of history, from 1
    uint32_t history_reciprocal_of;
    uint64_t history_reciprocal;
    // Set when a search starts: history_rule on and the rows' move loop
    // running; the signed statistics are read and kept only then.
    int move_stats_on;
    MOVE killers[MAX_PLY][2];        // [0] last exact best move at the ply, [1] last quiet fail-high
    MOVE threat_moves[MAX_PLY + 1];  // the reply found after a null move one ply earlier
    // The key (color, kind and destination) of the move made at each ply, or
    // STAT_KEY_NONE for a pass or a move not recorded.
    int16_t stat_keys[MAX_PLY + 1];
    uint32_t history[2][4096];       // [side to move][origin and destination]
    MOVE counter_moves[2][4096];     // [side to move][previous move's origin and destination]
    int16_t stat_history[2][4096];   // [side to move][origin and destination]
    int16_t continuation[768][768];  // [earlier move's key][this move's key]
};
extern thread_local ORDER_TABLES order_tables;

void history_reciprocal_refresh();
static_assert(HISTORY_LIMIT <= (1u << 16), "history_share's reciprocal is exact up to 2^16");

// The move's history as 0..64 of the largest entry: entry * 64 / history_max.
inline int history_share(int side, MOVE m) {
    ORDER_TABLES &t = order_tables;
    if (t.history_reciprocal_of != t.history_max) history_reciprocal_refresh();
    return (int)(((uint64_t)t.history[side][m & 4095] * 64 * t.history_reciprocal) >> 40);
}

inline int stat_key(int color, int kind, int to) { return (color * 6 + kind) * 64 + to; }
// The quiet move m of the node: its history plus both continuation entries;
// the continuation entries alone in *follow.
int movepick_stat(const SEARCH_BLOCK *sb, MOVE m, int *follow);
// A quiet fail-high of the main search (taken back already): the cut move's
// entries rise by the depth's bonus, those of the quiet moves tried before it
// fall by it.
void movepick_stats_update(const SEARCH_BLOCK *sb);

// The next move of the node with its score in bits 15-31, or 0 when none is left.
MOVE next_move(SEARCH_BLOCK *sb);
// Material the side to move wins by moving the piece on `from` to `to`.
VALUE see(int to, int from);
// see() of a quiet move that is not a promotion, answered without the exchange
// when the opponent can reach neither its destination nor a line through its
// origin (known once the node's moves are generated).
VALUE see_quiet(const SEARCH_BLOCK *sb, int to, int from);

// A fail-high of the node's current move (taken back already): history, and
// for a quiet move the killer slot 1 and the counter move.
void movepick_fail_high(const SEARCH_BLOCK *sb);
// With history_malus: a quiet fail-high of the main search also takes that
// share of its reward from the quiet moves handed out before it.
void movepick_quiet_malus(const SEARCH_BLOCK *sb);
// A node that ended exact: its best move, if quiet, becomes killer slot 0.
void movepick_exact(const SEARCH_BLOCK *sb);
// Clears the calling thread's tables; the main thread's clearings are
// counted, so that each helper clears its own before its next search.
void movepick_clear();
extern unsigned movepick_clear_serial;
