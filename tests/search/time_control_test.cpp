// Time control: the level, st and the periods the clocks are charged by,
// the time each move is allotted, and when the stop test ends a search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/clock.h"
#include "board/board.h"
#include "board/makemove.h"
#include "search/root.h"
#include "search/timectl.h"
#include "shell/shell.h"

static void run_command(const char *line) {
    shell.mode = MODE_CONSOLE;
    install_commands();
    testing::internal::CaptureStdout();
    dispatch(line);
    testing::internal::GetCapturedStdout();
}

TEST(TimeControl, LevelSettingsAndPeriods) {
    set_position(nullptr);
    run_command("level 40 5 0");
    EXPECT_EQ(search_limits.time_control.tc_moves, 40);
    EXPECT_EQ(search_limits.time_control.tc_base, 300000);
    EXPECT_EQ(search_limits.time_control.tc_plies_left, 80);
    EXPECT_EQ(search_limits.time_control.tc_fixed, 0);
    // 80 plies are charged from the period; the next move starts a new one.
    shell.engine_side = BLACK;
    account_clocks();
    for (int ply = 0; ply < 80; ply++) {
        make_move(0);
        account_clocks();
    }
    EXPECT_EQ(search_limits.time_control.tc_plies_left, 0);
    int before0 = search_limits.time_control.time_left[0], before1 = search_limits.time_control.time_left[1];
    make_move(0);
    account_clocks();
    EXPECT_GE(search_limits.time_control.time_left[0] + search_limits.time_control.time_left[1],
              before0 + before1 + 2 * 300000 - 1000);
    EXPECT_EQ(search_limits.time_control.tc_plies_left, 80);

    run_command("level 0 2:30 0");
    EXPECT_EQ(search_limits.time_control.tc_base, 150000);
    run_command("level 0 0 5");
    EXPECT_EQ(search_limits.time_control.tc_fixed, 5000);
    EXPECT_EQ(search_limits.time_control.tc_increment, 0);
    run_command("level 0 0:10 0.1");  // XBoard's fractional increment
    EXPECT_EQ(search_limits.time_control.tc_increment, 100);
    EXPECT_EQ(search_limits.time_control.tc_base, 10000);
    run_command("st 7");
    EXPECT_EQ(search_limits.time_control.tc_fixed, 7000);
    // Huge numbers saturate instead of wrapping into negative clocks.
    run_command("level 0 99999999999 0");
    EXPECT_GT(search_limits.time_control.tc_base, 0);
    set_time_control(0, 300000, 0);
    set_position(nullptr);
}

TEST(TimeControl, Allocation) {
    struct {
        int moves, base, increment, time_left, soft, hard;
    } cases[] = {
        {0, 60000, 0, 60000, 937, 3748},          // sudden death: t / 64
        {0, 60000, 2000, 60000, 2875, 11500},     // t / 32 + increment / 2
        {40, 300000, 0, 300000, 1851, 7404},      // t / (2 x 80 + 2)
        {40, 50000, 0, 50000, 205, 820},          // two thirds below a minute
        {0, 1000, 0, 1000, 15, 60},
    };
    const SEARCH_LIMITS saved_limits = search_limits;
    search_limits.depth_limit = 0;
    for (auto &c : cases) {
        set_time_control(c.moves, c.base, c.increment);
        search_limits.time_control.time_left[0] = c.time_left;
        testing::internal::CaptureStdout();
        allocate_time();
        std::string line = testing::internal::GetCapturedStdout();
        EXPECT_EQ(search_limits.soft_limit, c.soft) << c.base;
        EXPECT_EQ(search_limits.hard_limit, c.hard) << c.base;
        EXPECT_EQ(line.rfind("Time: (us=", 0), 0u);
    }
    // A fixed time leaves the limits as they were and prints nothing.
    set_time_control(0, 0, 3000);
    testing::internal::CaptureStdout();
    allocate_time();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(search_limits.soft_limit, 15);
    search_limits = saved_limits;
}

// A falling score and an unstable best move stretch the soft limit.
TEST(TimeControl, StopTestScoreChange) {
    int saved_state = shell.engine_state;
    set_time_control(0, 300000, 0);
    search_limits.depth_limit = 0;
    search_limits.node_limit = 0;
    shell.engine_state = ENGINE_THINKING;
    shell.input_line[0] = 0;
    search_limits.soft_limit = 100;
    search_limits.hard_limit = 100000;
    last_search_score = 50;
    iteration_depth = 16;
    for (int i = 0; i < 130; i++) iteration_scores[i] = -32767, iteration_changes[i] = 0;
    iteration_scores[4] = -150;  // 200 below the last search: f = 10
    iteration_changes[4] = 2;    // g = max(2 / 2 - 1, 0) + 10
    search_start = clock_ms() - 300;
    EXPECT_EQ(stop_test(), 0);  // soft x (1 + 10 / 4) = 350
    search_start = clock_ms() - 400;
    EXPECT_EQ(stop_test(), 1);
    iteration_scores[4] = 60;  // steady: stops at the soft limit
    search_start = clock_ms() - 150;
    EXPECT_EQ(stop_test(), 1);
    // In the first iteration only the hard limit stops it.
    iteration_depth = 4;
    search_start = clock_ms() - 50000;
    EXPECT_EQ(stop_test(), 0);
    search_start = clock_ms() - 200000;
    EXPECT_EQ(stop_test(), 1);
    // A pending line stops any search.
    strcpy(shell.input_line, "force");
    EXPECT_EQ(stop_test(), 1);
    shell.input_line[0] = 0;
    shell.engine_state = saved_state;
    search_limits.soft_limit = search_limits.hard_limit = 0;
}
