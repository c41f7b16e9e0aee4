// The evaluation's terms on small positions whose values follow by hand from
// the rules of each term.
#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/endgame.h"
#include "eval/eval.h"
#include "eval/king.h"
#include "eval/params.h"
#include "eval/pawns.h"

// Sets the position and runs the pawn step, as evaluate does before the
// terms that read pawn_info.
static void setup(const char *fen) {
    set_position(fen);
    pawn_evaluate();
}

static BITBOARD sq(const char *name) { return 1ULL << ((name[0] - 'a') + 8 * (name[1] - '1')); }

class EvalTerms : public testing::Test {
  protected:
    void TearDown() override { set_position(nullptr); }
};

TEST_F(EvalTerms, StartPositionScoresTheTempoForEitherSide) {
    eval_cache_clear();
    setup(nullptr);
    EXPECT_EQ(eval_phase(), 0);
    EXPECT_EQ(evaluate(), 10);
    setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(evaluate(), 10);
}

TEST_F(EvalTerms, SecondEvaluationComesFromTheCache) {
    eval_cache_clear();
    setup("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    uint64_t probes = eval_probes, hits = eval_hits;
    VALUE first = evaluate();
    EXPECT_EQ(eval_hits, hits);
    EXPECT_EQ(evaluate(), first);
    EXPECT_EQ(eval_probes, probes + 2);
    EXPECT_EQ(eval_hits, hits + 1);
}

TEST_F(EvalTerms, Phase) {
    struct {
        const char *fen;
        int phase;
    } cases[] = {
        // 32 pieces + 16 rights + 16 pawns + 18 minors + 20 rooks + 18 queens + 8 (16 on ranks 1 and 8)
        {nullptr, 0},
        {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", 128 - (28 + 16 + 16 + 18 + 20 + 7)},
        {"rnbqkbnr/pppppppp/8/8/8/8/8/RNBQKBNR w KQkq - 0 1", 128 - (32 + 16 + 8 + 18 + 20 + 18 + 8)},
        // Only more pawns than a game can have push the sum past 128 (136 here).
        {"rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        // Bare kings: 2 x 2 for the kings and 1 for the two on ranks 1 and 8.
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 123},
        {"8/8/3k4/8/8/4K3/8/8 w - - 0 1", 124},
    };
    for (auto &c : cases) {
        set_position(c.fen);
        EXPECT_EQ(eval_phase(), c.phase) << (c.fen ? c.fen : "start");
    }
}

// Bare kings on e1 and a8, worked through every step: phase 123; middle game
// White 15 (development) - 20 (king safety) + 10 (tempo), Black 15 + 30 (king on
// the a-file: 100 - 70); end game White -10 + 6 (king placement) + 10, Black 15.
// (5 x -40 + 123 x -9) / 128 = -10.
TEST_F(EvalTerms, BareKingsWorkedThrough) {
    eval_cache_clear();
    set_position("k7/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(evaluate(), -10);
}

TEST_F(EvalTerms, PassedPawnMultiplier) {
    struct {
        const char *fen;
        int total;
    } cases[] = {
        // Seventh rank, promotion square free: m = 4.
        {"8/P7/8/8/8/7k/8/7K w - - 0 1", 400},
        // An own pawn diagonally behind (kept from being passed by c7): m = 5, +30.
        {"8/P1p5/1P6/8/8/7k/8/7K w - - 0 1", 530},
        // Promotion square occupied: m stays 1; a rook behind makes it 2.
        {"n7/P7/8/8/8/7k/8/7K w - - 0 1", 100},
        {"n7/P7/8/8/8/7k/8/R6K w - - 0 1", 200},
        // e4: free up to e7 (m = 3), e8 held by the knight: 20 x 3.
        {"8/8/3n4/8/4P3/8/k7/7K w - - 0 1", 60},
        // A pawn on its last rank has nowhere to walk and is worth 0.
        {"P7/8/8/8/8/7k/8/7K w - - 0 1", 0},
    };
    for (auto &c : cases) {
        setup(c.fen);
        EXPECT_EQ(eval_passed_pawns(WHITE), c.total) << c.fen;
        EXPECT_EQ(eval_passed_pawns(BLACK), 0) << c.fen;
    }
    // Black's pawn on its second rank mirrors the first case.
    setup("7k/8/7K/8/8/8/p7/8 b - - 0 1");
    EXPECT_EQ(eval_passed_pawns(BLACK), 400);
}

TEST_F(EvalTerms, TrappedBishop) {
    // Bishop a7 (dark) or h7 (light) sees two squares, both safe: -7 - 15; no
    // own pawns, so its pawn value is 0; -100 when an enemy pawn shuts it in.
    struct {
        const char *fen;
        int color;
        int value;
    } cases[] = {
        {"7k/B7/1p6/8/8/8/8/7K w - - 0 1", WHITE, -7 - 15 - 100},
        {"k7/7B/6p1/8/8/8/8/K7 w - - 0 1", WHITE, -7 - 15 - 100},
        {"7k/8/8/8/8/1P6/b7/7K b - - 0 1", BLACK, -7 - 15 - 100},
        // An own pawn on b6: one square left to move to, two safe, no penalty.
        {"7k/B7/1P6/8/8/8/8/7K w - - 0 1", WHITE, -10 - 15},
    };
    for (auto &c : cases) {
        setup(c.fen);
        EXPECT_EQ(eval_bishops(c.color), c.value) << c.fen;
    }
}

TEST_F(EvalTerms, PawnStructureOfTheStartPosition) {
    setup(nullptr);
    EXPECT_EQ(pawn_info.key, board.pawn_hashkey);
    EXPECT_EQ(pawn_info.passed, 0u);
    EXPECT_EQ(pawn_info.doubled, 0u);
    for (int c = WHITE; c <= BLACK; c++) {
        EXPECT_EQ(pawn_info.pawn_score[c], 0);
        EXPECT_EQ(pawn_info.pawn_files[c], 0xFF);
        EXPECT_EQ(pawn_info.shelter[c][WING_KING], 30);
        EXPECT_EQ(pawn_info.shelter[c][WING_QUEEN], 30);
        EXPECT_EQ(pawn_info.bishop_pawns[c][0], 16);
        EXPECT_EQ(pawn_info.bishop_pawns[c][1], 16);
    }
    EXPECT_EQ(pawn_info.safe[WHITE], ~0xFF0000000000ULL);  // Black's pawns attack rank 6
    EXPECT_EQ(pawn_info.safe[BLACK], ~0xFF0000ULL);
}

TEST_F(EvalTerms, PawnStructure) {
    struct {
        const char *fen;
        BITBOARD passed, doubled;
        int score_white, score_black;
    } cases[] = {
        // a2, a3: the front pawn is doubled.
        {"4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", sq("a2") | sq("a3"), sq("a3"), -25, 0},
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", sq("a2"), 0, 0, 0},
        // e5 against d6 is stopped; against d5 or d4 it is passed.
        {"4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", 0, 0, 0, 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", sq("e5") | sq("d5"), 0, 0, 0},
        {"4k3/8/8/4P3/3p4/8/8/4K3 w - - 0 1", sq("e5") | sq("d4"), 0, 0, 0},
        // d3 cannot advance past c5's control and no pawn can come beside it.
        {"4k3/8/1p6/2p5/4P3/3P4/8/4K3 w - - 0 1", sq("e4") | sq("b6"), 0, -20, 0},
        // With c2 behind it, it can get a defender: not backward.
        {"4k3/8/1p6/2p5/4P3/3P4/2P5/4K3 w - - 0 1", sq("e4"), 0, 0, 0},
    };
    for (auto &c : cases) {
        setup(c.fen);
        EXPECT_EQ(pawn_info.passed, c.passed) << c.fen;
        EXPECT_EQ(pawn_info.doubled, c.doubled) << c.fen;
        EXPECT_EQ(pawn_info.pawn_score[WHITE], c.score_white) << c.fen;
        EXPECT_EQ(pawn_info.pawn_score[BLACK], c.score_black) << c.fen;
    }
}

TEST_F(EvalTerms, Shelter) {
    // f2, g3, no h-pawn: 1 x 2 x 6 = 12, entry 11; no queen-side pawns: 6^4, entry 40.
    setup("4k3/8/8/8/8/6P1/5P2/4K3 w - - 0 1");
    EXPECT_EQ(pawn_info.shelter[WHITE][WING_KING], -13);
    EXPECT_EQ(pawn_info.shelter[WHITE][WING_QUEEN], -70);
    // Black's mirror, and the least advanced pawn of a file is the one counted.
    setup("4k3/5p2/5pp1/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(pawn_info.shelter[BLACK][WING_KING], -13);
}

TEST_F(EvalTerms, PawnlessPositionIsRecomputedEveryTime) {
    setup("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(board.pawn_hashkey, 0u);
    EXPECT_EQ(pawn_info.pawn_files[WHITE], 0);
    EXPECT_EQ(pawn_info.pawn_files[BLACK], 0);
    EXPECT_EQ(pawn_info.safe[WHITE], ~0ULL);
    EXPECT_EQ(pawn_info.safe[BLACK], ~0ULL);
    uint64_t probes = pawn_probes, hits = pawn_hits;
    pawn_evaluate();
    pawn_evaluate();
    EXPECT_EQ(pawn_probes, probes + 2);
    EXPECT_EQ(pawn_hits, hits);
    // A position with pawns is found the second time.
    setup(nullptr);
    hits = pawn_hits;
    pawn_evaluate();
    EXPECT_EQ(pawn_hits, hits + 1);
}

TEST_F(EvalTerms, KingSafety) {
    // King on e1 without pawns and rights: -50 - 70/2 - 70/2 on top of the danger entry.
    struct {
        const char *fen;
        int color;
        int value;
    } cases[] = {
        {nullptr, WHITE, 130},
        {nullptr, BLACK, 130},
        // Both rights, one lost, none.
        {"4k3/8/8/8/8/8/PPPPPPPP/R3K2R w KQ - 0 1", WHITE, 130},
        {"4k3/8/8/8/8/8/PPPPPPPP/R3K2R w Q - 0 1", WHITE, 110},
        {"4k3/8/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1", WHITE, 80},
        // King g1 shuts in the h1 rook (f2 g3 h2: shelter 23); not from g2.
        {"4k3/8/8/8/8/6P1/5P1P/6KR w - - 0 1", WHITE, 100 + 23 - 30},
        {"4k3/8/8/8/8/6P1/5PKP/7R w - - 0 1", WHITE, 100 + 23},
        {"6kr/5p1p/6p1/8/8/8/8/4K3 b - - 0 1", BLACK, 100 + 23 - 30},
        // One slider next to the zone: bishop 1, rook 3, queen 5 (seen both ways, once).
        {"4k3/8/8/8/8/4b3/8/4K3 w - - 0 1", WHITE, 96 - 120},
        {"4k3/8/8/8/8/4r3/8/4K3 w - - 0 1", WHITE, 88 - 120},
        {"4k3/8/8/8/8/4q3/8/4K3 w - - 0 1", WHITE, 76 - 120},
        // A pawn on e3 attacks d2 and f2: 2 x 2.
        {"4k3/8/8/8/8/4p3/8/4K3 w - - 0 1", WHITE, 82 - 120},
        // A knight does not count.
        {"4k3/8/8/8/8/4n3/8/4K3 w - - 0 1", WHITE, 100 - 120},
        // Six queens and two rooks: 36; a seventh queen makes 41, read as 40.
        {"4k3/8/8/8/8/2qqqqq1/6q1/r3K2r w - - 0 1", WHITE, -110 - 120},
        {"4k3/8/8/8/8/2qqqqq1/2q3q1/r3K2r w - - 0 1", WHITE, -250 - 120},
    };
    for (auto &c : cases) {
        setup(c.fen);
        EXPECT_EQ(king_safety(c.color), c.value) << (c.fen ? c.fen : "start");
    }
}

TEST_F(EvalTerms, EndgameKingTerms) {
    struct {
        const char *fen;
        int value;
    } cases[] = {
        {nullptr, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0},
        // King e4 (8) against a king in the corner (-20), plus the lone bishop's
        // entry: f1 (light) reads the table at a1 (40) or h1 (-40); c1 (dark) at
        // the mirror, a8 (-40) or h8 (40).
        {"8/8/8/8/4K3/8/8/k4B2 w - - 0 1", 8 + 40 + 20},
        {"8/8/8/8/4K3/8/8/5B1k w - - 0 1", 8 - 40 + 20},
        {"8/8/8/8/4K3/8/8/k1B5 w - - 0 1", 8 - 40 + 20},
        {"8/8/8/8/4K3/8/8/2B4k w - - 0 1", 8 + 40 + 20},
        {"8/8/8/8/4K3/8/8/k4B2 b - - 0 1", -(8 + 40 + 20)},
        // Two bishops: no corner entry.
        {"8/8/8/8/4K3/8/8/k1B2B2 w - - 0 1", 8 + 20},
        // Rook a1: the black king reaches every square off the a-file and b1-e1 (52).
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", -14 + 52 + 14},
        // Rook a7 cuts the king off on rank 8: b8-h8.
        {"4k3/R7/8/8/8/8/8/4K3 w - - 0 1", -14 + 7 + 14},
        {"4k3/R7/8/8/8/8/8/4K3 b - - 0 1", -7},
    };
    for (auto &c : cases) {
        set_position(c.fen);
        EXPECT_EQ(endgame_king_terms(), c.value) << (c.fen ? c.fen : "start");
    }
}

TEST_F(EvalTerms, EarlyQueen) {
    // White's queen stands on f1, not d1, with three minor pieces at home;
    // Black's is at home. The phase is 0, so the whole middle-game penalty
    // reaches the score.
    const char *fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBBKQNR w KQkq - 0 1";
    set_position(fen);
    ASSERT_EQ(eval_phase(), 0);
    int with_penalty = evaluate();
    early_queen = 0;
    eval_params_changed();
    int without = evaluate();
    early_queen = -30;
    eval_params_changed();
    EXPECT_EQ(without - with_penalty, 30);
}
