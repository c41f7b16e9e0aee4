// The staged move picker, static exchange evaluation and the ordering tables.
#include "search/movepick.h"

#include <cstring>

#include "base/thread.h"
#include "board/attacks.h"
#include "board/movegen.h"
#include "eval/params.h"

thread_local ORDER_TABLES order_tables;
// An empty history's maximum is 1 from the start. Set here rather than in an
// initializer, which would put the whole record, its large zero tables too,
// into the program file.
[[maybe_unused]] static const int order_tables_ready = (order_tables.history_max = 1, history_reciprocal_refresh(), 1);

void history_reciprocal_refresh() {
    ORDER_TABLES &t = order_tables;
    t.history_reciprocal_of = t.history_max;
    t.history_reciprocal = ((1ull << 40) + t.history_max - 1) / t.history_max;
}

enum {
    SCORE_HASH = 6001,
    SCORE_THREAT = 6000,
    SCORE_WINNING_CAPTURE = 5200,
    SCORE_COUNTER = 5002,
    SCORE_KILLER_0 = 5001,
    SCORE_KILLER_1 = 5000,
    SCORE_EVEN_CAPTURE = 4100,
    SCORE_LOSING_CAPTURE = 4000,
    SCORE_QUIET = 2000,
    SCORE_SEVENTH_RANK = 500,
    SCORE_STAT_LOSS = 400  // below every quiet move that loses nothing, whatever the statistics
};

// A score goes into bits 15-31, so it must fit 0..ORDER_MAX: a king stepping
// onto an attacked square scores about 2000 - 10000, which would otherwise
// wrap to one of the highest scores and spill into the move bits.
static inline MOVE movepick_scored(MOVE m, int score) {
    if (score < 0) score = 0;
    if (score > ORDER_MAX) score = ORDER_MAX;
    return (m & MOVE_MASK) | ((MOVE)score << ORDER_SHIFT);
}

static inline int movepick_seventh_rank(int square, int color) { return (square >> 3) == (color == WHITE ? 6 : 1); }

// Both colors' pieces that attack `to` through `occupied`, among `occupied` only.
// A line is looked up only when a slider stands on it.
static inline BITBOARD see_attackers(int to, BITBOARD occupied, BITBOARD diagonal, BITBOARD straight) {
    BITBOARD a = (pawn_attacks_bb[BLACK][to] & board.piece_bb[PAWN] & board.color_bb[WHITE]) |
                 (pawn_attacks_bb[WHITE][to] & board.piece_bb[PAWN] & board.color_bb[BLACK]) |
                 (knight_moves_bb[to] & board.piece_bb[KNIGHT]) | (king_moves_bb[to] & board.piece_bb[KING]);
    if (slider_rays_bb[to][0] & diagonal) a |= bishop_attacks(to, occupied) & diagonal;
    if (slider_rays_bb[to][1] & straight) a |= rook_attacks(to, occupied) & straight;
    return a & occupied;
}

VALUE see(int to, int from) {
    int gain[40];
    int stm = board.side_to_move;
    // Castling onto the own rook: the king's squares are not attacked, or it
    // would not be a move, and nothing is taken.
    if (board.color[to] == stm) return 0;
    int mover = board.piece[from];
    // 1. The first capture; a pawn reaching the last rank stands there as a queen.
    gain[0] = board.piece[to] == EMPTY ? 0 : piece_value[board.piece[to]];
    int standing = piece_value[mover];
    if (mover == PAWN && ((to >> 3) == 0 || (to >> 3) == 7)) {
        standing = piece_value[QUEEN] - piece_value[PAWN];
        gain[0] += standing;
    }
    // 2. The attackers of both sides once the mover has left its square.
    BITBOARD occupied = board.occupied_bb & ~square_bb[from];
    BITBOARD diagonal = (board.piece_bb[BISHOP] | board.piece_bb[QUEEN]) & occupied;
    BITBOARD straight = (board.piece_bb[ROOK] | board.piece_bb[QUEEN]) & occupied;
    BITBOARD attackers_all = see_attackers(to, occupied, diagonal, straight);
    // 3. Alternate captures with the least valuable attacker, lowest square first.
    int n = 0;
    int side = stm ^ 1;
    while (n < 38) {
        BITBOARD own = attackers_all & board.color_bb[side];
        if (!own) break;
        int kind = PAWN;
        BITBOARD pick = own & board.piece_bb[PAWN];
        while (!pick && kind < KING) pick = own & board.piece_bb[++kind];
        int square = first_bit(pick);
        occupied &= ~square_bb[square];
        attackers_all &= occupied;
        // A slider behind the capturer joins: only the line the capturer
        // stood on can open (a knight opens none), so only its kind of
        // slider is looked up again.
        diagonal &= occupied;
        straight &= occupied;
        if (square_bb[square] & slider_rays_bb[to][0]) {
            if (slider_rays_bb[to][0] & diagonal) attackers_all |= bishop_attacks(to, occupied) & diagonal;
        } else if (square_bb[square] & slider_rays_bb[to][1]) {
            if (slider_rays_bb[to][1] & straight) attackers_all |= rook_attacks(to, occupied) & straight;
        }
        n++;
        gain[n] = standing - gain[n - 1];
        standing = piece_value[kind];
        side ^= 1;
    }
    // 4. Either side may stop capturing when going on would lose.
    for (; n > 0; n--)
        if (-gain[n] < gain[n - 1]) gain[n - 1] = -gain[n];
    return (VALUE)gain[0];
}

// What a quiet move's exchange value needs to know of the opponent, kept in
// the node when its moves are generated: the squares it attacks, and the
// squares its sliders see (a piece leaving one of them may open a line onto
// its destination).
static void quiet_threats(SEARCH_BLOCK *sb, int opponent) {
    BITBOARD attacked = 0, slider_seen = 0;
    BITBOARD occupied = board.occupied_bb, own = board.color_bb[opponent];
    for (BITBOARD b = own & board.piece_bb[PAWN]; b; b &= b - 1) attacked |= pawn_attacks_bb[opponent][first_bit(b)];
    for (BITBOARD b = own & board.piece_bb[KNIGHT]; b; b &= b - 1) attacked |= knight_moves_bb[first_bit(b)];
    for (BITBOARD b = own & board.piece_bb[KING]; b; b &= b - 1) attacked |= king_moves_bb[first_bit(b)];
    for (BITBOARD b = own & (board.piece_bb[BISHOP] | board.piece_bb[QUEEN]); b; b &= b - 1)
        slider_seen |= bishop_attacks(first_bit(b), occupied);
    for (BITBOARD b = own & (board.piece_bb[ROOK] | board.piece_bb[QUEEN]); b; b &= b - 1)
        slider_seen |= rook_attacks(first_bit(b), occupied);
    sb->quiet_attacked = attacked | slider_seen;
    sb->quiet_slider_seen = slider_seen;
}

VALUE see_quiet(const SEARCH_BLOCK *sb, int to, int from) {
    if (!(sb->quiet_attacked & square_bb[to]) && !(sb->quiet_slider_seen & square_bb[from])) return 0;
    return see(to, from);
}

// The move can be offered before generation: right color on its origin and
// playable in this position apart from leaving the king in check.
static inline int movepick_usable(MOVE m) {
    int from = move_from(m), to = move_to(m);
    return from != to && board.color[from] == board.side_to_move && is_valid_move_core(m, to, from);
}

// Stage 2: every move (or every evasion), scored; the hash and threat moves
// were offered already and leave the list. STATS: quiet moves go by the
// signed statistics (a separate instance, so the design's loop is untouched).
template <bool STATS>
static void movepick_generate(SEARCH_BLOCK *sb) {
    MOVE *ms = board.move_stack;
    MOVE *end = sb->checkers ? gen_evasions(ms + sb->list_end, sb->checkers) : gen_moves(ms + sb->list_end);
    sb->list_end = (int32_t)(end - ms);
    int side = board.side_to_move;
    MOVE hash_move = sb->hash_move & MOVE_MASK;
    MOVE threat_move = order_tables.threat_moves[sb->ply] & MOVE_MASK;
    MOVE previous = (sb - 1)->move & MOVE_MASK;  // the parent's move; 0 at ply 1 and below a null move
    MOVE counter = order_tables.counter_moves[side][previous & 4095];
    MOVE killer0 = order_tables.killers[sb->ply][0], killer1 = order_tables.killers[sb->ply][1];
    quiet_threats(sb, side ^ 1);
    for (int i = sb->list_start; i < sb->list_end;) {
        MOVE m = ms[i];
        if (m == hash_move || m == threat_move) {
            ms[i] = ms[--sb->list_end];
            continue;
        }
        int score;
        if (m == counter) {
            score = SCORE_COUNTER;
        } else if (m == killer0) {
            score = SCORE_KILLER_0;
        } else if (m == killer1) {
            score = SCORE_KILLER_1;
        } else {
            int from = move_from(m), to = move_to(m);
            int quiet = move_captured(m) == EMPTY;
            int s = quiet && !move_promotion(m) ? see_quiet(sb, to, from) : see(to, from);
            if (quiet)
                score = SCORE_QUIET + s;
            else if (s > 0)
                score = SCORE_WINNING_CAPTURE + s;
            else if (s == 0)
                score = SCORE_EVEN_CAPTURE;
            else
                score = SCORE_LOSING_CAPTURE + s;
            if (STATS && quiet && !move_promotion(m)) {
                // Quiet moves that lose material stay behind the others.
                int follow;
                score += movepick_stat(sb, m, &follow) / 128 - (s < 0 ? SCORE_STAT_LOSS : 0);
            } else {
                score += history_share(side, m);
            }
            if (board.piece[from] == PAWN && movepick_seventh_rank(to, side) && s >= 0) score += SCORE_SEVENTH_RANK;
        }
        ms[i++] = movepick_scored(m, score);
    }
}

// Stages 3 and 4 of the quiescence search: the exchange value is the score;
// moves that lose material, or cannot bring best_score near alpha, are dropped.
static void movepick_generate_quiescence(SEARCH_BLOCK *sb, int checks) {
    MOVE *ms = board.move_stack;
    MOVE *end = checks ? gen_checks(ms + sb->list_end) : gen_captures(ms + sb->list_end);
    sb->list_end = (int32_t)(end - ms);
    MOVE hash_move = checks ? 0 : sb->hash_move & MOVE_MASK;
    for (int i = sb->list_next; i < sb->list_end;) {
        MOVE m = ms[i];
        if (hash_move && m == hash_move) {
            ms[i++] = movepick_scored(m, ORDER_MAX);
            continue;
        }
        int s = see(move_to(m), move_from(m));
        if (s < 0 || s + sb->best_score + 100 < sb->alpha) {
            ms[i] = ms[--sb->list_end];
            continue;
        }
        ms[i++] = movepick_scored(m, s);
    }
}

// Stage 5: the best remaining score; the earliest of equal scores wins.
static MOVE movepick_pick(SEARCH_BLOCK *sb) {
    MOVE *ms = board.move_stack;
    if (sb->list_next >= sb->list_end) return 0;
    int best = sb->list_next;
    // A word beats the best when its score does, that is when it is above
    // the best word with all its move bits set.
    MOVE above = ms[best] | ((1u << ORDER_SHIFT) - 1);
#pragma GCC unroll 4
    for (int i = best + 1, end = sb->list_end; i < end; i++)
        if (ms[i] > above) {
            best = i;
            above = ms[i] | ((1u << ORDER_SHIFT) - 1);
        }
    MOVE m = ms[best];
    ms[best] = ms[sb->list_next];
    ms[sb->list_next++] = m;
    return m;
}

MOVE next_move(SEARCH_BLOCK *sb) {
    switch (sb->stage) {
    case STAGE_HASH: {
        MOVE m = sb->hash_move & MOVE_MASK;
        sb->stage = STAGE_THREAT;
        if (movepick_usable(m)) return movepick_scored(m, SCORE_HASH);
    }
        [[fallthrough]];
    case STAGE_THREAT: {
        MOVE m = order_tables.threat_moves[sb->ply] & MOVE_MASK;
        sb->stage = STAGE_GENERATE;
        // A threat move that is also the hash move has been offered already.
        if (m != (sb->hash_move & MOVE_MASK) && movepick_usable(m)) return movepick_scored(m, SCORE_THREAT);
    }
        [[fallthrough]];
    case STAGE_GENERATE:
        sb->stage = STAGE_PICK;
        if (order_tables.move_stats_on)
            movepick_generate<true>(sb);
        else
            movepick_generate<false>(sb);
        return movepick_pick(sb);
    case STAGE_CAPTURES:
        sb->stage = STAGE_PICK;
        movepick_generate_quiescence(sb, 0);
        return movepick_pick(sb);
    case STAGE_CHECKS:
        sb->stage = STAGE_PICK;
        movepick_generate_quiescence(sb, 1);
        [[fallthrough]];
    case STAGE_PICK:
        return movepick_pick(sb);
    default:
        return 0;
    }
}

void movepick_fail_high(const SEARCH_BLOCK *sb) {
    int side = board.side_to_move;
    MOVE m = sb->move & MOVE_MASK;
    // 1-2. Reward the move by the square of the depth it refuted at.
    uint32_t &h = order_tables.history[side][m & 4095];
    h += (uint32_t)(sb->depth * sb->depth);
    if (h > order_tables.history_max) order_tables.history_max = h;
    // 3. Rescale before the entries can grow without bound.
    if (order_tables.history_max > HISTORY_LIMIT) {
        for (auto &row : order_tables.history)
            for (uint32_t &e : row) e >>= 6;
        order_tables.history_max >>= 6;
    }
    if (move_captured(m) == EMPTY) {
        MOVE previous = (sb - 1)->move & MOVE_MASK;
        order_tables.killers[sb->ply][1] = m;
        order_tables.counter_moves[side][previous & 4095] = m;
    }
}

void movepick_quiet_malus(const SEARCH_BLOCK *sb) {
    MOVE cut = sb->move & MOVE_MASK;
    if (move_captured(cut) != EMPTY || move_promotion(cut)) return;
    uint32_t malus = (uint32_t)(sb->depth * sb->depth) * (uint32_t)history_malus / 100;
    uint32_t *row = order_tables.history[board.side_to_move];
    const MOVE *ms = board.move_stack;
    for (int i = sb->list_start; i < sb->list_next; i++) {
        MOVE m = ms[i] & MOVE_MASK;
        if (m == cut || move_captured(m) != EMPTY || move_promotion(m)) continue;
        uint32_t &h = row[m & 4095];
        h = h > malus ? h - malus : 0;
    }
}

// The key of the node's move m: the mover's kind and where it lands, the
// king's square for castling onto the own rook.
static inline int movepick_stat_key(int side, MOVE m) {
    int from = move_from(m), to = move_to(m);
    if (board.color[to] == side) to = (from & 56) + (to > from ? 6 : 2);
    return stat_key(side, board.piece[from], to);
}

// The keys of the moves one and two plies before the node's moves.
static inline void stat_earlier(const SEARCH_BLOCK *sb, int *one, int *two) {
    *one = sb->ply >= 1 ? order_tables.stat_keys[sb->ply - 1] : (int)STAT_KEY_NONE;
    *two = sb->ply >= 2 ? order_tables.stat_keys[sb->ply - 2] : (int)STAT_KEY_NONE;
}

int movepick_stat(const SEARCH_BLOCK *sb, MOVE m, int *follow) {
    int side = board.side_to_move;
    int key = movepick_stat_key(side, m);
    int one, two;
    stat_earlier(sb, &one, &two);
    int f = (one != STAT_KEY_NONE ? order_tables.continuation[one][key] : 0) +
            (two != STAT_KEY_NONE ? order_tables.continuation[two][key] : 0);
    *follow = f;
    return order_tables.stat_history[side][m & 4095] + f;
}

// Moves the entry toward +-STAT_LIMIT by `bonus`, less the nearer it is.
static inline void stat_add(int16_t &e, int bonus) {
    int magnitude = bonus < 0 ? -bonus : bonus;
    e = (int16_t)(e + bonus - e * magnitude / STAT_LIMIT);
}

static void stat_change(const SEARCH_BLOCK *sb, MOVE m, int bonus) {
    int side = board.side_to_move;
    int key = movepick_stat_key(side, m);
    int one, two;
    stat_earlier(sb, &one, &two);
    stat_add(order_tables.stat_history[side][m & 4095], bonus);
    if (one != STAT_KEY_NONE) stat_add(order_tables.continuation[one][key], bonus);
    if (two != STAT_KEY_NONE) stat_add(order_tables.continuation[two][key], bonus);
}

static inline int movepick_is_quiet(MOVE m) { return move_captured(m) == EMPTY && !move_promotion(m); }

void movepick_stats_update(const SEARCH_BLOCK *sb) {
    MOVE cut = sb->move & MOVE_MASK;
    if (!movepick_is_quiet(cut)) return;
    int plies = sb->depth / 4;
    int bonus = plies * plies * 32 + 64 * plies;
    if (bonus > 2400) bonus = 2400;
    stat_change(sb, cut, bonus);
    const MOVE *ms = board.move_stack;
    for (int i = sb->list_start; i < sb->list_next; i++) {
        MOVE m = ms[i] & MOVE_MASK;
        if (m != cut && movepick_is_quiet(m)) stat_change(sb, m, -bonus);
    }
}

void movepick_exact(const SEARCH_BLOCK *sb) {
    MOVE m = pv[sb->ply][0] & MOVE_MASK;
    if (move_captured(m) == EMPTY) order_tables.killers[sb->ply][0] = m;
}

// Threat moves are cleared too: a stale one would make two searches of the
// same position after a clear differ.
unsigned movepick_clear_serial = 0;

void movepick_clear() {
    if (thread_index == 0) movepick_clear_serial++;
    ORDER_TABLES &t = order_tables;
    memset(t.history, 0, sizeof t.history);
    t.history_max = 1;
    memset(t.killers, 0, sizeof t.killers);
    memset(t.counter_moves, 0, sizeof t.counter_moves);
    memset(t.threat_moves, 0, sizeof t.threat_moves);
    memset(t.stat_history, 0, sizeof t.stat_history);
    memset(t.continuation, 0, sizeof t.continuation);
}
