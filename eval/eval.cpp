// The evaluation: cache, phase, material and placement, development, pawn
// structure, pieces, king safety, passed pawns, end-game king terms, tempo and
// the blend of the middle-game and end-game scores.
#include "eval/eval.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "base/table.h"
#include "base/thread.h"
#include "board/attacks.h"
#include "board/movegen.h"
#include "eval/bits.h"
#include "eval/endgame.h"
#include "eval/king.h"
#include "eval/network.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "eval/wdl.h"

thread_local uint64_t eval_probes, eval_hits;

thread_local EVAL_CACHE_ENTRY *eval_cache;
thread_local uint64_t eval_cache_count;

// Knights and bishops still at home: b1 c1 f1 g1 for White, b8 c8 f8 g8 for Black.
static const BITBOARD DEVELOPMENT_SQUARES[2] = {0x0000000000000066ULL, 0x6600000000000000ULL};
static const int QUEEN_HOME[2] = {3, 59};  // d1, d8
static const int TRAPPED_BISHOP_PENALTY = 100;

// The main thread's cache sizes and the clearings of its caches, which every
// helper follows before its next search (eval_thread_follow).
static uint64_t main_eval_entries = EVAL_CACHE_DEFAULT_ENTRIES;
static uint64_t main_pawn_entries = PAWN_HASH_DEFAULT_ENTRIES;
static unsigned main_clear_serial = 0;
static thread_local unsigned clear_serial_seen = 0;

void eval_caches_cleared() {
    if (thread_index == 0) main_clear_serial++;
}

void pawn_hash_sized(uint64_t entries) {
    if (thread_index == 0) main_pawn_entries = entries;
}

bool eval_thread_follow() {
    if (eval_cache_count != main_eval_entries) eval_cache_allocate(main_eval_entries);
    if (pawn_hash_entries() != main_pawn_entries) pawn_hash_allocate(main_pawn_entries);
    bool sums = network_thread_follow();
    if (clear_serial_seen != main_clear_serial) {
        eval_cache_clear();
        pawn_hash_clear();
        network_forget_sums();
        clear_serial_seen = main_clear_serial;
    }
    // A cache that could not be resized keeps its old size, which serves as well.
    return sums && eval_cache && pawn_hash_entries() > 0;
}

bool eval_cache_allocate(uint64_t entries) {
    if (entries == 0) entries = 1;  // every key needs a slot
    EVAL_CACHE_ENTRY *table = (EVAL_CACHE_ENTRY *)table_alloc(entries, sizeof(EVAL_CACHE_ENTRY));
    if (!table) {
        fprintf(stderr, "calloc: %s\n", strerror(errno ? errno : ENOMEM));
        return false;
    }
    table_free(eval_cache, eval_cache_count, sizeof(EVAL_CACHE_ENTRY));
    eval_cache = table;
    eval_cache_count = entries;
    if (thread_index == 0) main_eval_entries = entries;
    return true;
}

uint64_t eval_cache_entries() { return eval_cache_count; }

void eval_cache_clear() {
    if (eval_cache) memset(eval_cache, 0, eval_cache_count * sizeof(EVAL_CACHE_ENTRY));
    eval_caches_cleared();
}

void eval_init_tables() {
    king_init_tables();
    eval_params_changed();  // derives the Black piece-square half
    if (!eval_cache) eval_cache_allocate(EVAL_CACHE_DEFAULT_ENTRIES);
    if (pawn_hash_entries() == 0) pawn_hash_allocate(PAWN_HASH_DEFAULT_ENTRIES);
}

static int eval_min(int a, int b) { return a < b ? a : b; }

int eval_phase() {
    const BITBOARD *pb = board.piece_bb;
    int z = 2 * eval_min(board.piece_count[WHITE] + board.piece_count[BLACK], 16);
    if (board.castle_status & (CASTLE_WK | CASTLE_WQ)) z += 8;
    if (board.castle_status & (CASTLE_BK | CASTLE_BQ)) z += 8;
    z += bit_count(pb[PAWN]);
    z += 3 * eval_min(bit_count(pb[KNIGHT] | pb[BISHOP]), 6);
    z += 5 * eval_min(bit_count(pb[ROOK]), 4);
    z += 9 * eval_min(bit_count(pb[QUEEN]), 2);
    z += bit_count(board.occupied_bb & (EVAL_RANK_1 | EVAL_RANK_8)) / 2;
    // Only a FEN with more pawns than a game can have pushes the sum past 128,
    // which would make the phase negative and weight the end game below zero.
    return 128 - eval_min(z, 128);
}

// Adds to a 16-bit accumulator, wrapping as a 16-bit value.
static void eval_add(int16_t *acc, int x) { *acc = (int16_t)(*acc + x); }

static int eval_mobility(int kind, BITBOARD attacks, BITBOARD own, BITBOARD safe) {
    return mobility[kind][bit_count(attacks & ~own)] + safe_mobility[kind][bit_count(attacks & safe)];
}

// Seventh rank and file status, shared by rooks and queens.
static int eval_rook_file(int c, int s) {
    int file_bit = 1 << (s & 7);
    int status = ((pawn_info.pawn_files[c] & file_bit) ? 1 : 0) + ((pawn_info.pawn_files[c ^ 1] & file_bit) ? 2 : 0);
    return seventh_rank[eval_relative_rank(s, c) == 6 ? 1 : 0] + file_status[status];
}

// A bishop on a7/h7 (Black: a2/h2) behind an enemy pawn on b6/g6 (b3/g3).
static bool eval_bishop_trapped(int c, int s) {
    BITBOARD enemy_pawns = board.piece_bb[PAWN] & board.color_bb[c ^ 1];
    int a7 = c == WHITE ? 48 : 8, h7 = c == WHITE ? 55 : 15;
    int b6 = c == WHITE ? 41 : 17, g6 = c == WHITE ? 46 : 22;
    return (s == a7 && (enemy_pawns & square_bb[b6])) || (s == h7 && (enemy_pawns & square_bb[g6]));
}

// The passed-pawn total of color c: rank value times a multiplier for the run
// ahead of the pawn, and a bonus for an own pawn beside or diagonally behind.
// attacked: nullptr, or each color's attacked squares (what is_attacked would
// say of every square), when the caller has them.
static int eval_passed_pawns_of(int c, const BITBOARD *attacked) {
    int e = c ^ 1;
    BITBOARD own = board.color_bb[c];
    BITBOARD passed = pawn_info.passed & board.piece_bb[PAWN] & own;
    if (!passed) return 0;
    BITBOARD own_pawns = board.piece_bb[PAWN] & own;
    BITBOARD empty = ~board.occupied_bb;
    BITBOARD heavy = (board.piece_bb[ROOK] | board.piece_bb[QUEEN]) & own;
    BITBOARD behind = c == WHITE ? eval_north(fill_n(heavy, empty)) : eval_south(fill_s(heavy, empty));
    int forward = pawn_push[c];
    int total = 0;
    for (BITBOARD p = passed; p; p &= p - 1) {
        int s = first_bit(p);
        int m = (behind & square_bb[s]) ? 2 : 1;
        for (int t = s + forward; t >= 0 && t < 64; t += forward) {
            if (board.occupied_bb & square_bb[t]) break;
            if (attacked ? (attacked[e] & ~attacked[c] & square_bb[t]) != 0 : is_attacked(t, e) && !is_attacked(t, c))
                break;
            if (eval_relative_rank(t, c) == 7) {
                m = 4;
                break;
            }
            m = eval_min(m + 1, 3);
        }
        BITBOARD beside = eval_west(square_bb[s]) | eval_east(square_bb[s]);
        if (own_pawns & (beside | eval_backward(beside, c))) {
            total += passed_pawn_support;
            m += 1;
        }
        total += passed_pawn[7 - eval_relative_rank(s, c)] * m;
    }
    return total;
}

int eval_passed_pawns(int c) { return eval_passed_pawns_of(c, nullptr); }

static int eval_distance(int a, int b) {
    int files = (a & 7) - (b & 7), ranks = (a >> 3) - (b >> 3);
    if (files < 0) files = -files;
    if (ranks < 0) ranks = -ranks;
    return files > ranks ? files : ranks;
}

// The kings' distances to the square ahead of each passed pawn of color c,
// weighted by the pawn's rank (end game).
int eval_passer_kings(int c) {
    BITBOARD passed = pawn_info.passed & board.piece_bb[PAWN] & board.color_bb[c];
    int total = 0;
    for (BITBOARD p = passed; p; p &= p - 1) {
        int s = first_bit(p), r = eval_relative_rank(s, c), t = s + pawn_push[c];
        if (t < 0 || t > 63) continue;
        total += passer_kings[0][r] * eval_distance(board.king_square[c ^ 1], t) +
                 passer_kings[1][r] * eval_distance(board.king_square[c], t);
    }
    return total;
}

// Each kind's pieces are summed into one 16-bit value. KING: the rows beyond
// the design are in use; each piece's attacks on the enemy king's zone are
// noted in `z` for king_attack_terms_from, and its attacks with the plain
// occupancy are added to *attacked and to *by_kind (the kind's own set).
template <bool KING>
static int16_t eval_knights_of(int c, KING_ZONE_HITS *z, BITBOARD *attacked, BITBOARD *by_kind) {
    BITBOARD own = board.color_bb[c], safe = pawn_info.safe[c];
    int16_t sum = 0;
    for (BITBOARD b = board.piece_bb[KNIGHT] & own; b; b &= b - 1) {
        BITBOARD a = knight_moves_bb[first_bit(b)];
        if (KING) {
            king_zone_note(z, KNIGHT, a);
            *attacked |= a;
            *by_kind |= a;
        }
        sum = (int16_t)(sum + eval_mobility(KNIGHT, a, own, safe));
    }
    return sum;
}

template <bool KING>
static int16_t eval_bishops_of(int c, KING_ZONE_HITS *z, BITBOARD *attacked, BITBOARD *by_kind) {
    BITBOARD own = board.color_bb[c], safe = pawn_info.safe[c];
    BITBOARD bishops = board.piece_bb[BISHOP] & own;
    int16_t sum = bit_count(bishops) >= 2 ? bishop_pair : 0;
    for (BITBOARD b = bishops; b; b &= b - 1) {
        int s = first_bit(b);
        int v = pawn_info.bishop_pawns[c][eval_is_light(s) ? 0 : 1];
        if (eval_bishop_trapped(c, s)) v -= TRAPPED_BISHOP_PENALTY;
        BITBOARD a = bishop_attacks(s, board.occupied_bb);
        if (KING) {
            king_zone_note(z, BISHOP, a);
            *attacked |= a;
            *by_kind |= a;
        }
        sum = (int16_t)(sum + eval_mobility(BISHOP, a, own, safe) + v);
    }
    return sum;
}

// Rooks and queens see through the own rooks and queens on their lines. Such
// an attack set equals the plain one unless it holds one of the pieces seen
// through; only then is the plain set looked up.
template <bool KING>
static int16_t eval_rooks_of(int c, KING_ZONE_HITS *z, BITBOARD *attacked, BITBOARD *by_kind) {
    BITBOARD own = board.color_bb[c], safe = pawn_info.safe[c];
    BITBOARD heavy = (board.piece_bb[ROOK] | board.piece_bb[QUEEN]) & own;
    BITBOARD through = board.occupied_bb & ~heavy;
    int16_t sum = 0;
    for (BITBOARD b = board.piece_bb[ROOK] & own; b; b &= b - 1) {
        int s = first_bit(b);
        BITBOARD a = rook_attacks(s, through);
        if (KING) {
            BITBOARD plain = (a & heavy) ? rook_attacks(s, board.occupied_bb) : a;
            king_zone_note(z, ROOK, plain);
            *attacked |= plain;
            *by_kind |= plain;
        }
        sum = (int16_t)(sum + eval_mobility(ROOK, a, own, safe) + eval_rook_file(c, s));
    }
    return sum;
}

template <bool KING>
static int16_t eval_queens_of(int c, KING_ZONE_HITS *z, BITBOARD *attacked, BITBOARD *by_kind) {
    BITBOARD own = board.color_bb[c], safe = pawn_info.safe[c];
    BITBOARD seen_through = (board.piece_bb[ROOK] | board.piece_bb[BISHOP] | board.piece_bb[QUEEN]) & own;
    BITBOARD through_lines = board.occupied_bb & ~((board.piece_bb[ROOK] | board.piece_bb[QUEEN]) & own);
    BITBOARD through_diagonals = board.occupied_bb & ~((board.piece_bb[BISHOP] | board.piece_bb[QUEEN]) & own);
    int16_t sum = 0;
    for (BITBOARD b = board.piece_bb[QUEEN] & own; b; b &= b - 1) {
        int s = first_bit(b);
        BITBOARD a = rook_attacks(s, through_lines) | bishop_attacks(s, through_diagonals);
        if (KING) {
            BITBOARD plain = (a & seen_through) ? queen_attacks(s, board.occupied_bb) : a;
            king_zone_note(z, QUEEN, plain);
            *attacked |= plain;
            *by_kind |= plain;
        }
        sum = (int16_t)(sum + eval_mobility(QUEEN, a, own, safe) / 2 + eval_rook_file(c, s));
    }
    return sum;
}

int16_t eval_knights(int c) { return eval_knights_of<false>(c, nullptr, nullptr, nullptr); }
int16_t eval_bishops(int c) { return eval_bishops_of<false>(c, nullptr, nullptr, nullptr); }
int16_t eval_rooks(int c) { return eval_rooks_of<false>(c, nullptr, nullptr, nullptr); }
int16_t eval_queens(int c) { return eval_queens_of<false>(c, nullptr, nullptr, nullptr); }

void eval_attacks_begin(EVAL_ATTACKS *a) {
    for (int c = WHITE; c <= BLACK; c++) {
        king_zone_begin(&a->zone[c], c);
        a->attacked[c] = ~pawn_info.safe[c ^ 1] | king_moves_bb[board.king_square[c]];
        for (int k = 0; k < 4; k++) a->by_kind[c][k] = 0;
    }
}

void eval_piece_pass(int c, EVAL_ATTACKS *a, int16_t kinds[4]) {
    KING_ZONE_HITS *z = &a->zone[c ^ 1];
    BITBOARD *by = a->by_kind[c];
    kinds[0] = eval_knights_of<true>(c, z, &a->attacked[c], &by[0]);
    kinds[1] = eval_bishops_of<true>(c, z, &a->attacked[c], &by[1]);
    kinds[2] = eval_rooks_of<true>(c, z, &a->attacked[c], &by[2]);
    kinds[3] = eval_queens_of<true>(c, z, &a->attacked[c], &by[3]);
}

// The squares the pawns `pawns` of color c attack.
static BITBOARD eval_pawn_attacks(BITBOARD pawns, int c) {
    BITBOARD ahead = eval_forward(pawns, c);
    return eval_east(ahead) | eval_west(ahead);
}

// The threats of color c, term by term: SCORE adds each count times its cell
// pair (`pairs`, c's half of threat_pair) to the sum it returns, else the
// counts go to `counts` (all of them; a term's group that holds nothing is
// skipped).
template <bool SCORE>
static uint64_t eval_threats_walk(int c, const EVAL_ATTACKS *a, int *counts, const uint64_t *pairs) {
    const BITBOARD *pb = board.piece_bb;
    uint64_t sum = 0;
    auto note = [&](int term, int n) {
        if (SCORE)
            sum += (uint64_t)n * pairs[term];
        else
            counts[term] = n;
    };
    if (!SCORE)
        for (int t = 0; t < THREAT_TERMS; t++) counts[t] = 0;
    int e = c ^ 1;
    BITBOARD enemy = board.color_bb[e];
    BITBOARD pawn_hits = ~pawn_info.safe[e];  // what c's pawns attack
    BITBOARD pieces = enemy & (pb[KNIGHT] | pb[BISHOP] | pb[ROOK] | pb[QUEEN]);
    BITBOARD any = 0;  // the enemy's pieces under some threat
    if (BITBOARD hit = pawn_hits & pieces) {
        any |= hit;
        for (int kind = KNIGHT; kind <= QUEEN; kind++) note(THREAT_BY_PAWN + kind - KNIGHT, bit_count(hit & pb[kind]));
    }
    if (BITBOARD hit = (a->by_kind[c][0] | a->by_kind[c][1]) & enemy & (pb[ROOK] | pb[QUEEN])) {
        any |= hit;
        note(THREAT_MINOR_ON_ROOK, bit_count(hit & pb[ROOK]));
        note(THREAT_MINOR_ON_QUEEN, bit_count(hit & pb[QUEEN]));
    }
    if (BITBOARD hit = a->by_kind[c][2] & enemy & pb[QUEEN]) {
        any |= hit;
        note(THREAT_ROOK_ON_QUEEN, bit_count(hit));
    }
    // Attacked and not defended; the king is never among them.
    if (BITBOARD hit = a->attacked[c] & ~a->attacked[e] & enemy & ~pb[KING]) {
        any |= hit;
        for (int kind = PAWN; kind <= QUEEN; kind++) note(THREAT_HANGING + kind, bit_count(hit & pb[kind]));
    }
    // Pushes to squares no enemy pawn attacks, defended or not attacked.
    BITBOARD empty = ~board.occupied_bb;
    BITBOARD third = c == WHITE ? EVAL_RANK_1 << 16 : EVAL_RANK_1 << 40;
    BITBOARD push = eval_forward(pb[PAWN] & board.color_bb[c], c) & empty;
    push |= eval_forward(push & third, c) & empty;
    push &= pawn_info.safe[c] & (a->attacked[c] | ~a->attacked[e]);
    if (push) note(THREAT_PAWN_PUSH, bit_count(eval_pawn_attacks(push, c) & pieces & ~pawn_hits));
    if (any && c == board.side_to_move) note(THREAT_TO_MOVE, 1);
    return sum;
}

void eval_threat_counts(int c, const EVAL_ATTACKS *a, int counts[THREAT_TERMS]) {
    eval_threats_walk<false>(c, a, counts, nullptr);
}

// The threat row's middle-game and end-game sums for color c.
static void eval_threats_of(int c, const EVAL_ATTACKS *a, int16_t *mg, int16_t *eg) {
    uint64_t pair = eval_threats_walk<true>(c, a, nullptr, eval_derived.threat_pair[c == board.side_to_move ? 0 : 1]);
    eval_add(mg, (int16_t)pair);
    eval_add(eg, (int16_t)(pair >> 32));
}

// Steps 2-9; EG: the rows beyond the design are in use (the design's
// arithmetic is kept apart, it is the hot path).
template <bool EG>
static VALUE evaluate_uncached(EVAL_CACHE_ENTRY *slot) {
    const int stm = board.side_to_move, opp = stm ^ 1;
    const BITBOARD *pb = board.piece_bb;
    int16_t mg[2] = {0, 0}, eg[2] = {0, 0};

    // 2. Phase.
    int phase = eval_phase();

    // 3. Material, placement and development (middle game only).
    for (int c = WHITE; c <= BLACK; c++) {
        BITBOARD own = board.color_bb[c];
        if (EG) {
            uint64_t pair = eval_derived.piece_pair[c][KING][board.king_square[c]];
            for (int kind = PAWN; kind <= QUEEN; kind++)
                for (BITBOARD b = pb[kind] & own; b; b &= b - 1) pair += eval_derived.piece_pair[c][kind][first_bit(b)];
            eval_add(&mg[c], (int16_t)pair);
            eval_add(&eg[c], (int16_t)(pair >> 32));
        } else {
            for (int kind = PAWN; kind <= QUEEN; kind++)
                for (BITBOARD b = pb[kind] & own; b; b &= b - 1) {
                    int s = first_bit(b);
                    eval_add(&mg[c], piece_value[kind] + piece_square[c][kind][s]);
                    eval_add(&eg[c], piece_value_eg[kind]);
                }
        }
        int n = bit_count((pb[KNIGHT] | pb[BISHOP]) & own & DEVELOPMENT_SQUARES[c]);
        eval_add(&mg[c], development[n]);
        if (development[n] < development[1] && !(pb[QUEEN] & square_bb[QUEEN_HOME[c]])) eval_add(&mg[c], early_queen);
    }

    // 4. Pawn structure.
    int pawns = pawn_evaluate();
    eval_add(&mg[stm], pawns);
    eval_add(&eg[stm], EG ? pawns * eval_split[0] / 100 : pawns);

    // 5. Pieces, king safety and passed pawns.
    EVAL_ATTACKS attacks;
    if (EG) eval_attacks_begin(&attacks);
    for (int c = WHITE; c <= BLACK; c++) {
        int16_t kinds[4];
        if (EG) {
            eval_piece_pass(c, &attacks, kinds);
        } else {
            kinds[0] = eval_knights(c);
            kinds[1] = eval_bishops(c);
            kinds[2] = eval_rooks(c);
            kinds[3] = eval_queens(c);
        }
        for (int i = 0; i < 4; i++) {
            eval_add(&mg[c], kinds[i]);
            eval_add(&eg[c], EG ? kinds[i] * piece_terms_eg[i] / 100 : kinds[i]);
        }
        int16_t k = king_safety(c);
        eval_add(&mg[c], k);
        eval_add(&eg[c], EG ? k * eval_split[1] / 100 : k / 2);
        if (!EG) {
            int passed = eval_passed_pawns_of(c, nullptr);
            eval_add(&mg[c], passed / 4);
            eval_add(&eg[c], passed);
        }
    }
    if (EG)
        for (int c = WHITE; c <= BLACK; c++) {
            int passed = eval_passed_pawns_of(c, attacks.attacked);
            eval_add(&mg[c], passed * eval_split[2] / 100);
            eval_add(&eg[c], passed);
            eval_add(&eg[c], eval_passer_kings(c));
            eval_add(&mg[c], king_attack_terms_from(c, &attacks.zone[c]));
            if (eval_derived.threats_on) eval_threats_of(c, &attacks, &mg[c], &eg[c]);
        }

    // 6. End-game king terms.
    eval_add(&eg[stm], endgame_king_terms());

    // 7. Tempo.
    eval_add(&mg[stm], tempo);
    eval_add(&eg[stm], tempo);

    // 8. Blend.
    int d_mg = mg[stm] - mg[opp], d_eg = eg[stm] - eg[opp];
    VALUE score = (VALUE)(((128 - phase) * d_mg + phase * d_eg) / 128);

    // 9. Store.
    slot->hashkey = board.hashkey;
    slot->value = score;
    return score;
}

VALUE evaluate() {
    // 1. Cache probe.
    EVAL_CACHE_ENTRY *slot = &eval_cache[eval_slot(board.hashkey, eval_cache_count)];
    eval_probes++;
    if (slot->hashkey == board.hashkey) {
        eval_hits++;
        return slot->value;
    }
    if (network_on) {
        slot->hashkey = board.hashkey;
        slot->value = network_evaluate();
        return slot->value;
    }
    return eval_derived.rows_beyond_design ? evaluate_uncached<true>(slot) : evaluate_uncached<false>(slot);
}

// With a network in force, a line says which one before the score; with
// `wdl on`, a line of the score's win, draw and loss rates after it.
void cmd_eval() {
    if (network_on) print("%s\n", network_description());
    VALUE v = evaluate();
    print("%V\n", v);
    if (wdl_shown) {
        WDL r = wdl_of_score(v, wdl_material());
        print("WDL %i %i %i\n", r.win, r.draw, r.loss);
    }
}
