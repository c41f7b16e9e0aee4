// The win-draw-loss model: rates that sum to 1000, grow with the score for the
// side ahead and shrink for the side behind at every material count, mirror
// each other for the two sides, and are certain for mates and table wins.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "eval/wdl.h"

static const int MATERIALS[] = {0, 4, 10, 17, 25, 32, 40, 48, 58, 66, 72, 78, 90};

TEST(WdlModel, SumsToAThousandAndMovesWithTheScore) {
    for (int material : MATERIALS) {
        SCOPED_TRACE("material " + std::to_string(material));
        WDL last = wdl_of_score(-5000, material);
        for (int score = -5000; score <= 5000; score += 5) {
            WDL r = wdl_of_score(score, material);
            ASSERT_EQ(r.win + r.draw + r.loss, 1000) << score;
            ASSERT_GE(r.win, 0) << score;
            ASSERT_GE(r.draw, 0) << score;
            ASSERT_GE(r.loss, 0) << score;
            // More score, more wins and fewer losses.
            ASSERT_GE(r.win, last.win) << score;
            ASSERT_LE(r.loss, last.loss) << score;
            // The other side's view of the same position.
            WDL other = wdl_of_score(-score, material);
            ASSERT_EQ(r.win, other.loss) << score;
            ASSERT_EQ(r.draw, other.draw) << score;
            last = r;
        }
        // Over the range of real scores the rates do move: the model is no
        // constant, and an even score is far from certain.
        EXPECT_GT(wdl_of_score(300, material).win, wdl_of_score(0, material).win + 100);
        EXPECT_LT(wdl_of_score(0, material).win, 600);
    }
}

// A level ending is drawn more often than a level middle game, and a side
// ahead loses less often the fewer pieces are left to turn the game.
TEST(WdlModel, MaterialShapesTheRates) {
    EXPECT_GT(wdl_of_score(0, 12).draw, 500);
    EXPECT_GT(wdl_of_score(0, 12).draw, wdl_of_score(0, 40).draw);
    EXPECT_GT(wdl_of_score(0, 40).draw, wdl_of_score(0, 78).draw);
    EXPECT_GT(wdl_of_score(150, 78).loss, wdl_of_score(150, 30).loss);
    EXPECT_GT(wdl_of_score(150, 30).loss, wdl_of_score(150, 12).loss);
}

TEST(WdlModel, MatesAndTableWinsAreCertain) {
    for (int material : MATERIALS) {
        for (int score : {5000, 10120, 32000, 32766}) {
            WDL win = wdl_of_score(score, material), loss = wdl_of_score(-score, material);
            EXPECT_EQ(win.win, 1000) << score << " at " << material;
            EXPECT_EQ(loss.loss, 1000) << score << " at " << material;
        }
    }
}

TEST(WdlModel, MaterialOfTheBoard) {
    struct {
        const char *fen;
        int material;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
        {"8/8/8/4k3/8/8/4K3/8 w - - 0 1", 0},
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 5},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 11},
        {"4k3/8/8/8/8/8/8/QQQQKQQQ w - - 0 1", 63},
    };
    for (auto &c : cases) {
        set_position(c.fen);
        EXPECT_EQ(wdl_material(), c.material) << c.fen;
    }
    set_position(nullptr);
}

// The engine's rates are the fit's: the figures tools/wdl-fit.py prints for
// its coefficients ("the engine's per mille"), which doc/wdl.md shows.
TEST(WdlModel, AsTheFitPrintsThem) {
    struct {
        int material, score, win, draw, loss;
    } cases[] = {
        {12, 0, 75, 850, 75},    {12, 100, 293, 691, 16},  {12, 400, 982, 18, 0},
        {30, 50, 412, 377, 211}, {30, 200, 748, 193, 59},  {50, 0, 389, 222, 389},
        {50, 100, 571, 196, 233}, {78, 0, 429, 142, 429},  {78, 200, 735, 96, 169},
        {78, 400, 911, 37, 52},
    };
    for (auto &c : cases) {
        WDL r = wdl_of_score(c.score, c.material);
        EXPECT_EQ(r.win, c.win) << c.score << " at " << c.material;
        EXPECT_EQ(r.draw, c.draw) << c.score << " at " << c.material;
        EXPECT_EQ(r.loss, c.loss) << c.score << " at " << c.material;
    }
}
