// The threat row: all 0 by default, when nothing changes; its counts agree
// with the rules worked out square by square (is_attacked and each piece's
// attacks looked up afresh) on random walks, and with hand-made cases for the
// pawn pushes and the side to move; a cell reaches the score by the blend.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "board/attacks.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "param_check.h"
#include "walks.h"

// The table's cells are put back at the end of each test.
class EvalThreats : public SavedParamsTest {};

// The counts of color c for the board as it stands, through both piece passes.
static void counts_of(int c, int counts[THREAT_TERMS]) {
    pawn_evaluate();
    EVAL_ATTACKS a;
    eval_attacks_begin(&a);
    int16_t kinds[4];
    for (int side = WHITE; side <= BLACK; side++) eval_piece_pass(side, &a, kinds);
    eval_threat_counts(c, &a, counts);
}

// Does a piece of color c and `kind` attack square t?
static bool attacked_by_kind(int t, int c, int kind) {
    for (BITBOARD b = board.piece_bb[kind] & board.color_bb[c]; b; b &= b - 1) {
        int s = first_bit(b);
        BITBOARD a = kind == PAWN ? pawn_attacks_bb[c][s] : piece_attacks(kind, s);
        if (a & square_bb[t]) return true;
    }
    return false;
}

static int kind_on(int s) {
    for (int kind = PAWN; kind <= KING; kind++)
        if (board.piece_bb[kind] & square_bb[s]) return kind;
    return -1;
}

// The same counts, square by square.
static void counts_by_hand(int c, int counts[THREAT_TERMS]) {
    int e = c ^ 1;
    memset(counts, 0, sizeof(int) * THREAT_TERMS);
    bool any = false;
    for (int s = 0; s < 64; s++) {
        if (!(board.color_bb[e] & square_bb[s])) continue;
        int kind = kind_on(s);
        bool by_pawn = attacked_by_kind(s, c, PAWN);
        bool by_minor = attacked_by_kind(s, c, KNIGHT) || attacked_by_kind(s, c, BISHOP);
        bool by_rook = attacked_by_kind(s, c, ROOK);
        bool hanging = is_attacked(s, c) && !is_attacked(s, e);
        if (kind >= KNIGHT && kind <= QUEEN && by_pawn) counts[THREAT_BY_PAWN + kind - KNIGHT]++, any = true;
        if (kind == ROOK && by_minor) counts[THREAT_MINOR_ON_ROOK]++, any = true;
        if (kind == QUEEN && by_minor) counts[THREAT_MINOR_ON_QUEEN]++, any = true;
        if (kind == QUEEN && by_rook) counts[THREAT_ROOK_ON_QUEEN]++, any = true;
        if (kind <= QUEEN && hanging) counts[THREAT_HANGING + kind]++, any = true;
    }
    // Each pawn's pushes: one square, two from its second rank through an
    // empty first; the square safe as the row says.
    BITBOARD targets = 0;
    for (BITBOARD b = board.piece_bb[PAWN] & board.color_bb[c]; b; b &= b - 1) {
        int s = first_bit(b), t = s;
        for (int step = 0; step < 2; step++) {
            t += pawn_push[c];
            if (t < 0 || t > 63 || (board.occupied_bb & square_bb[t])) break;
            if (step == 1 && (c == WHITE ? s >> 3 : 7 - (s >> 3)) != 1) break;
            bool safe = !(pawn_attacks_bb[c][t] & board.piece_bb[PAWN] & board.color_bb[e]) &&
                        (is_attacked(t, c) || !is_attacked(t, e));
            if (!safe) continue;
            for (BITBOARD h = pawn_attacks_bb[c][t] & board.color_bb[e]; h; h &= h - 1) {
                int x = first_bit(h), kind = kind_on(x);
                if (kind >= KNIGHT && kind <= QUEEN && !attacked_by_kind(x, c, PAWN)) targets |= square_bb[x];
            }
        }
    }
    counts[THREAT_PAWN_PUSH] = bit_count(targets);
    counts[THREAT_TO_MOVE] = c == board.side_to_move && any;
}

static int hanging(int kind) { return THREAT_HANGING + kind; }

static std::string counts_text(const int counts[THREAT_TERMS]) {
    std::string s;
    for (int t = 0; t < THREAT_TERMS; t++) s += std::to_string(counts[t]) + " ";
    return s;
}

TEST_F(EvalThreats, AllZeroKeepsTheInstanceAndTheValues) {
    EXPECT_FALSE(eval_derived.threats_on);
    EXPECT_FALSE(eval_derived.rows_beyond_design);
    const char *fen = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
    set_position(fen);
    VALUE design = evaluate();
    threats[1][THREAT_PAWN_PUSH][1] = 5;
    eval_params_changed();
    EXPECT_TRUE(eval_derived.threats_on);
    EXPECT_TRUE(eval_derived.rows_beyond_design);
    threats[1][THREAT_PAWN_PUSH][1] = 0;
    eval_params_changed();
    EXPECT_FALSE(eval_derived.threats_on);
    EXPECT_FALSE(eval_derived.rows_beyond_design);
    set_position(fen);
    EXPECT_EQ(evaluate(), design);
}

// Random walks from positions full of contact, with both colors to move.
TEST_F(EvalThreats, CountsAgreeWithTheRulesSquareBySquare) {
    static const char *const fens[] = {
        nullptr,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "2r3k1/2r2ppp/8/3b4/2Q5/8/2R2PPP/2R1q1K1 w - - 0 1",
        "rnbqkbnr/pp3ppp/8/2ppp3/3PPP2/8/PPP3PP/RNBQKBNR b KQkq - 0 4",
    };
    int checked = 0, pushes = 0, to_move = 0;
    random_walks(fens, (int)std::size(fens), 6, 50, 777, [&] {
        if (HasFailure()) return;  // the first disagreement is enough
        for (int c = WHITE; c <= BLACK; c++) {
            int got[THREAT_TERMS], want[THREAT_TERMS];
            counts_of(c, got);
            counts_by_hand(c, want);
            EXPECT_EQ(counts_text(got), counts_text(want)) << board_text(&board) << " color " << c;
            pushes += got[THREAT_PAWN_PUSH];
            to_move += got[THREAT_TO_MOVE];
            checked++;
        }
    });
    // The walks must reach the rarer terms, or the agreement says little.
    EXPECT_GT(checked, 1000);
    EXPECT_GT(pushes, 20);
    EXPECT_GT(to_move, 20);
}

TEST_F(EvalThreats, PushesAndTheSideToMoveByHand) {
    struct {
        const char *fen;
        int color, term, count;
    } cases[] = {
        // d2-d3 would attack the knight on c4; d3 is not attacked at all.
        {"4k3/8/8/8/2n5/8/3P4/4K3 w - - 0 1", WHITE, THREAT_PAWN_PUSH, 1},
        // A Black pawn on e4 guards d3, and d4 attacks nothing.
        {"4k3/8/8/8/2n1p3/8/3P4/4K3 w - - 0 1", WHITE, THREAT_PAWN_PUSH, 0},
        // d2-d4 would attack the bishop on c5, but the bishop takes on d4 ...
        {"4k3/8/8/2b5/8/8/3P4/4K3 w - - 0 1", WHITE, THREAT_PAWN_PUSH, 0},
        // ... unless a knight on f3 defends it.
        {"4k3/8/8/2b5/8/5N2/3P4/4K3 w - - 0 1", WHITE, THREAT_PAWN_PUSH, 1},
        // A piece a pawn attacks already is no push threat.
        {"4k3/8/8/2n5/1P6/8/3P4/4K3 w - - 0 1", WHITE, THREAT_PAWN_PUSH, 0},
        {"4k3/8/8/2n5/1P6/8/3P4/4K3 w - - 0 1", WHITE, THREAT_BY_PAWN, 1},
        // The same for Black: c7-c5 and e6-e5 would attack the knight on d4, once.
        {"4k3/2p5/4p3/8/3N4/8/8/4K3 b - - 0 1", BLACK, THREAT_PAWN_PUSH, 1},
        // A push out of the second rank only: a pawn on d3 does not go two.
        {"4k3/8/8/2b5/8/3P1N2/8/4K3 w - - 0 1", WHITE, THREAT_PAWN_PUSH, 1},
        {"4k3/8/8/8/2b5/3P1N2/8/4K3 w - - 0 1", WHITE, THREAT_PAWN_PUSH, 0},
        // Rook d1 on the queen d8, which the king defends: a threat, not hanging.
        {"3qk3/8/8/8/8/8/8/3RK3 w - - 0 1", WHITE, THREAT_ROOK_ON_QUEEN, 1},
        {"3qk3/8/8/8/8/8/8/3RK3 w - - 0 1", WHITE, hanging(QUEEN), 0},
        {"3qk3/8/8/8/8/8/8/3RK3 w - - 0 1", WHITE, THREAT_TO_MOVE, 1},
        // The same threat for the side not to move counts, but not as the mover's.
        {"3qk3/8/8/8/8/8/8/3RK3 b - - 0 1", WHITE, THREAT_ROOK_ON_QUEEN, 1},
        {"3qk3/8/8/8/8/8/8/3RK3 b - - 0 1", WHITE, THREAT_TO_MOVE, 0},
        // A pawn that hangs is a threat for the side to move, too.
        {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", WHITE, hanging(PAWN), 1},
        {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", WHITE, THREAT_TO_MOVE, 1},
        // Knight e4 on the rook d2 and the queen c3; the queen defends the rook.
        {"4k3/8/8/8/4n3/2Q5/3R4/6K1 b - - 0 1", BLACK, THREAT_MINOR_ON_ROOK, 1},
        {"4k3/8/8/8/4n3/2Q5/3R4/6K1 b - - 0 1", BLACK, THREAT_MINOR_ON_QUEEN, 1},
        {"4k3/8/8/8/4n3/2Q5/3R4/6K1 b - - 0 1", BLACK, hanging(ROOK), 0},
    };
    for (auto &k : cases) {
        set_position(k.fen);
        int got[THREAT_TERMS];
        counts_of(k.color, got);
        EXPECT_EQ(got[k.term], k.count) << k.fen << " term " << k.term;
    }
}

// A cell pair reaches the score of the attacking side by the phase's blend,
// the side to move's pair or the other side's, and a position and its mirror
// still evaluate alike.
TEST_F(EvalThreats, CellsReachTheScoreByTheBlend) {
    // Another row on, so that every value comes from the second instance.
    passer_kings[0][0] = 1;
    eval_params_changed();
    const char *const fens[2] = {"3qk3/8/8/8/8/8/8/3RK3 w - - 0 1", "3qk3/8/8/8/8/8/8/3RK3 b - - 0 1"};
    int before[2], phase[2];
    for (int side = 0; side < 2; side++) {
        set_position(fens[side]);
        before[side] = evaluate();
        phase[side] = eval_phase();
    }
    // White's rook on the queen: the mover's pair when White moves, else the other's.
    threats[0][THREAT_ROOK_ON_QUEEN][0] = 40;
    threats[0][THREAT_ROOK_ON_QUEEN][1] = 100;
    threats[1][THREAT_ROOK_ON_QUEEN][0] = 6;
    threats[1][THREAT_ROOK_ON_QUEEN][1] = -30;
    eval_params_changed();
    for (int side = 0; side < 2; side++) {
        const int16_t *cell = threats[side][THREAT_ROOK_ON_QUEEN];
        int want = (cell[0] * (128 - phase[side]) + cell[1] * phase[side]) / 128;
        if (side == 1) want = -want;  // the score is Black's
        set_position(fens[side]);
        EXPECT_NEAR(evaluate() - before[side], want, 1) << fens[side];
        flip_position();
        EXPECT_NEAR(evaluate() - before[side], want, 1) << fens[side] << " flipped";
    }
}
