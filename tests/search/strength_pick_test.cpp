// The choice of a limited search among its lines.
#include <gtest/gtest.h>

#include <vector>

#include "board/board.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/testsuite.h"

// Every draw from 0 to 1 over the lines: how often each was picked.
static std::vector<int> picks(const std::vector<int16_t> &scores, int elo) {
    std::vector<int> counts(scores.size(), 0);
    STRENGTH_LEVEL level = strength_level(elo);
    for (int i = 0; i < 1000; i++) counts[strength_pick(scores.data(), (int)scores.size(), level, i / 1000.0)]++;
    return counts;
}

TEST(StrengthPick, WeightsCapAndMates) {
    // Close lines are all played at a low level, the best most often.
    std::vector<int> low = picks({30, 20, 10, 0}, 1400);
    for (int n : low) EXPECT_GT(n, 50);
    EXPECT_GT(low[0], low[3]);
    // The higher the level, the more often the best line.
    EXPECT_GT(picks({30, 20, 10, 0}, 2300)[0], low[0] + 200);
    // A line past the cap is never played, at any level.
    for (int elo : {1400, 1800, 2200}) {
        int cap = strength_level(elo).loss_cap;
        std::vector<int16_t> scores = {100, 90, (int16_t)(100 - cap - 1), -800};
        std::vector<int> n = picks(scores, elo);
        EXPECT_EQ(n[2], 0) << elo;
        EXPECT_EQ(n[3], 0) << elo;
        EXPECT_GT(n[1], 0) << elo;
    }
    // At full strength the best line only.
    EXPECT_EQ(picks({30, 29, 28}, STRENGTH_ELO_FULL)[0], 1000);
    EXPECT_EQ(strength_level(STRENGTH_ELO_MAX).lines, 1);
    EXPECT_EQ(strength_level(STRENGTH_ELO_MAX).nodes, 0u);
    // Into a mate the best line avoids: never, however low the level; when
    // every line is mated, the longest defence is the likeliest.
    EXPECT_EQ(picks({-250, (int16_t)(-VALUE_MATE + 8)}, 1400)[1], 0);
    std::vector<int> mated = picks({(int16_t)(-VALUE_MATE + 12), (int16_t)(-VALUE_MATE + 4)}, 1400);
    EXPECT_GT(mated[0], mated[1]);
    // A mate found is played: the other lines are far below it.
    EXPECT_EQ(picks({(int16_t)(VALUE_MATE - 5), 300, 290}, 1400)[0], 1000);
    // One line: that one.
    std::vector<int16_t> one = {5};
    EXPECT_EQ(strength_pick(one.data(), 1, strength_level(1400), 0.99), 0);
}

// A set strength is for the game's moves: bench and the suites search as ever.
TEST(StrengthPick, BenchIsAtFullStrength) {
    uint64_t full[BENCH_POSITIONS];
    for (int i = 0; i < BENCH_POSITIONS; i++) full[i] = bench_position_nodes(i, 6);
    strength = {1, 1400};
    for (int i = 0; i < BENCH_POSITIONS; i++) EXPECT_EQ(bench_position_nodes(i, 6), full[i]) << "position " << i;
    strength = {0, STRENGTH_ELO_DEFAULT};
    set_position(nullptr);
}

TEST(StrengthPick, LevelsGrowWithTheElo) {
    STRENGTH_LEVEL last = strength_level(STRENGTH_ELO_MIN);
    for (int elo = STRENGTH_ELO_MIN + 100; elo <= STRENGTH_ELO_MAX; elo += 100) {
        STRENGTH_LEVEL l = strength_level(elo);
        EXPECT_TRUE(l.nodes == 0 || (last.nodes != 0 && l.nodes > last.nodes)) << elo;
        EXPECT_LE(l.temperature, last.temperature) << elo;
        EXPECT_LE(l.loss_cap, last.loss_cap) << elo;
        last = l;
    }
    // Outside the range: its ends.
    EXPECT_EQ(strength_level(100).nodes, strength_level(STRENGTH_ELO_MIN).nodes);
    EXPECT_EQ(strength_level(9999).loss_cap, strength_level(STRENGTH_ELO_MAX).loss_cap);
}
