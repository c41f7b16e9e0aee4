// Pawn structure: passed, doubled and backward pawns, safe squares, pawn files,
// wing shelter and bishop-pawn values, with the pawn hash that caches them.
#include "eval/pawns.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/table.h"
#include "eval/eval.h"
#include "board/attacks.h"
#include "eval/bits.h"
#include "eval/params.h"

thread_local PAWN_ENTRY pawn_info;
thread_local uint64_t pawn_probes, pawn_hits;

static thread_local PAWN_ENTRY *pawn_hash;
static thread_local uint64_t pawn_hash_count;

bool pawn_hash_allocate(uint64_t entries) {
    if (entries == 0) entries = 1;  // every key needs a slot
    PAWN_ENTRY *table = (PAWN_ENTRY *)table_alloc(entries, sizeof(PAWN_ENTRY));
    if (!table) {
        fprintf(stderr, "calloc: %s\n", strerror(errno ? errno : ENOMEM));
        return false;
    }
    table_free(pawn_hash, pawn_hash_count, sizeof(PAWN_ENTRY));
    pawn_hash = table;
    pawn_hash_count = entries;
    pawn_hash_sized(entries);
    return true;
}

uint64_t pawn_hash_entries() { return pawn_hash_count; }

void pawn_hash_clear() {
    if (pawn_hash) memset(pawn_hash, 0, pawn_hash_count * sizeof(PAWN_ENTRY));
    eval_caches_cleared();
}

// Wing files: king side f..h, queen side a..d.
static const int WING_FIRST_FILE[2] = {5, 0};
static const int WING_LAST_FILE[2] = {7, 3};

static BITBOARD pawn_file_fill(BITBOARD b, int c) { return c == WHITE ? fill_n(b, ~0ULL) : fill_s(b, ~0ULL); }

static BITBOARD pawn_occluded_fill(BITBOARD b, BITBOARD free_squares, int c) {
    return c == WHITE ? fill_n(b, free_squares) : fill_s(b, free_squares);
}

static uint8_t pawn_files_of(BITBOARD b) {
    b |= b >> 32;
    b |= b >> 16;
    b |= b >> 8;
    return (uint8_t)b;
}

// o starts at 1 and takes, per file of the wing, min(2^t, 6) for the least
// advanced own pawn t ranks beyond the second, or 6 without a pawn; the product
// picks the shelter entry, the last one for any product of 41 or more.
static int16_t pawn_shelter(BITBOARD own, int c, int wing) {
    int o = 1;
    for (int f = WING_FIRST_FILE[wing]; f <= WING_LAST_FILE[wing]; f++) {
        BITBOARD on_file = own & (EVAL_FILE_A << f);
        int factor = 6;
        if (on_file) {
            int s = c == WHITE ? first_bit(on_file) : eval_highest_bit(on_file);
            int t = eval_relative_rank(s, c) - 1;
            if (t < 0) t = 0;  // a pawn on its own first rank counts as unmoved
            factor = t >= 3 ? 6 : 1 << t;
        }
        o *= factor;
        if (o > 41) o = 41;  // factors never shrink the product
    }
    return shelter_value[1][o - 1];
}

static void pawn_compute() {
    PAWN_ENTRY *e = &pawn_info;
    BITBOARD all_pawns = board.piece_bb[PAWN];
    BITBOARD P[2], A_west[2], A_east[2], A[2], S[2], C[2];
    e->key = board.pawn_hashkey;
    e->passed = 0;
    e->doubled = 0;
    e->pawn_score[WHITE] = e->pawn_score[BLACK] = 0;

    // 1. Attacks, file fills, files, doubled pawns and bishop-pawn values.
    for (int c = WHITE; c <= BLACK; c++) {
        P[c] = all_pawns & board.color_bb[c];
        A_west[c] = eval_west(eval_forward(P[c], c));
        A_east[c] = eval_east(eval_forward(P[c], c));
        A[c] = A_west[c] | A_east[c];
        S[c] = pawn_file_fill(P[c], c);
        e->pawn_files[c] = pawn_files_of(S[c]);
        BITBOARD D = P[c] & eval_forward(S[c], c);
        e->doubled |= D;
        e->pawn_score[c] = (int16_t)(e->pawn_score[c] + bit_count(D) * doubled_pawn);
        int total = bit_count(P[c]);
        int on_light = total - bit_count(P[c] & EVAL_LIGHT_SQUARES);
        int on_dark = total - bit_count(P[c] & EVAL_DARK_SQUARES);
        e->bishop_pawns[c][0] = (int8_t)(on_light * on_light);
        e->bishop_pawns[c][1] = (int8_t)(on_dark * on_dark);
    }

    // 2. Passed pawns: no enemy pawn ahead on the own or a neighbouring file.
    BITBOARD stop_white = S[BLACK] | eval_west(eval_south(S[BLACK])) | eval_east(eval_south(S[BLACK]));
    BITBOARD stop_black = S[WHITE] | eval_west(eval_north(S[WHITE])) | eval_east(eval_north(S[WHITE]));
    e->passed = (P[WHITE] & ~stop_white) | (P[BLACK] & ~stop_black);

    // 3. Safe squares, pawn control and shelter.
    for (int c = WHITE; c <= BLACK; c++) {
        int o = c ^ 1;
        e->safe[c] = ~A[o];
        C[c] = (A[c] & ~A[o]) | ((A_west[c] & A_east[c]) & ~(A_west[o] & A_east[o]));
        e->shelter[c][WING_KING] = pawn_shelter(P[c], c, WING_KING);
        e->shelter[c][WING_QUEEN] = pawn_shelter(P[c], c, WING_QUEEN);
    }

    // 4. Backward pawns: the square ahead is controlled by the enemy and no
    // own pawn stands or can come beside it from behind.
    for (int c = WHITE; c <= BLACK; c++) {
        int o = c ^ 1;
        BITBOARD F1 = pawn_occluded_fill(P[c], ~all_pawns & ~C[o], c);
        BITBOARD F = eval_forward(pawn_occluded_fill(P[c], F1, c), c);
        BITBOARD support = eval_west(F) | eval_east(F);
        BITBOARD X = eval_backward(C[o] & ~all_pawns, c);
        BITBOARD B = P[c] & X & ~support;
        e->pawn_score[c] = (int16_t)(e->pawn_score[c] + bit_count(B) * backward_pawn);
    }
}

int pawn_evaluate() {
    HASHKEY key = board.pawn_hashkey;
    PAWN_ENTRY *slot = &pawn_hash[eval_slot(key, pawn_hash_count)];
    pawn_probes++;
    if (slot->key != 0 && slot->key == key) {
        pawn_hits++;
        pawn_info = *slot;
    } else {
        pawn_compute();
        *slot = pawn_info;
    }
    int stm = board.side_to_move;
    return pawn_info.pawn_score[stm] - pawn_info.pawn_score[stm ^ 1];
}
