// The engine thinking: time control, the root search's output, test suites.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>

#include "base/clock.h"
#include "board/board.h"
#include "board/makemove.h"
#include "search/root.h"
#include "search/timectl.h"
#include "shell/shell.h"
#include "transcript.h"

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

static int count_matches(const std::string &text, const std::string &re) {
    std::regex r(re);
    return (int)std::distance(std::sregex_iterator(text.begin(), text.end(), r), std::sregex_iterator());
}

TEST(Thinking, FixedTimeMove) {
    TRANSCRIPT t = run_engine("st 1\ngo\n");
    EXPECT_EQ(t.status, 0);
    std::smatch m;
    std::regex stats("search: nodes=[0-9]+ q=[0-9.]+% time=([0-9.]+) nps=[0-9]+\n");
    ASSERT_TRUE(std::regex_search(t.out, m, stats)) << t.out;
    double seconds = std::stod(m[1]);
    EXPECT_GE(seconds, 1.0);
    EXPECT_LE(seconds, 1.5);
    // The move is printed after the prompt, then the engine ponders on the reply.
    EXPECT_TRUE(std::regex_search(t.out, std::regex("\n\\(vek\\)1\\. [a-hNBRQK][a-h1-8x=+#NBRQ]+\n"))) << t.out;
    EXPECT_NE(t.out.find("(pondering)"), std::string::npos);
}

TEST(Thinking, DepthLimitAndOutputForms) {
    TRANSCRIPT t = run_engine("omin 0\nsd 4\ngo\n");
    EXPECT_EQ(t.status, 0);
    std::string out = t.out.substr(0, t.out.find("(pondering)"));
    EXPECT_NE(out.find("Depth          Time     Score   PV (nodes)\n"), std::string::npos);
    for (int d = 1; d <= 4; d++) EXPECT_EQ(count_matches(out, "\\[ " + std::to_string(d) + "/[ 0-9]{2}\\]"), 1) << d;
    EXPECT_EQ(count_matches(out, "\\[ 5/"), 0);
    // New-best lines: " %2i/%2i " then the time, the score, the line and the nodes.
    EXPECT_GE(count_matches(out, "\n  1/ [ 0-9] +[0-9]\\.[0-9]{3} +[+-][0-9]+\\.[0-9]{2}   1\\. [^\n]+ \\([0-9]+\\)\n"), 1);
    EXPECT_NE(out.find("ext:    check="), std::string::npos);
    EXPECT_NE(out.find("hash:   hits="), std::string::npos);
}

TEST(Thinking, OutputMinimumHidesLines) {
    TRANSCRIPT t = run_engine("omin 100000000\nsd 3\ngo\n");
    std::string out = t.out.substr(0, t.out.find("(pondering)"));
    EXPECT_NE(out.find("Depth          Time     Score   PV (nodes)\nsearch: nodes="), std::string::npos) << out;
    EXPECT_EQ(count_matches(out, "\\[ [0-9]/"), 0);
}

TEST(Thinking, TimeLines) {
    struct {
        const char *level, *line;
    } cases[] = {
        {"level 0 1 0", "Time: (us=1:00 them=1:00) soft=0.937 hard=3.748\n"},
        {"level 0 0:30 2", "Time: (us=30.000 them=30.000) soft=1.937 hard=7.748\n"},
        {"level 40 5 0", "Time: (us=5:00 them=5:00) soft=1.851 hard=7.404\n"},
    };
    for (auto &c : cases) {
        // The extra line is waiting as the search starts, so it stops at once.
        TRANSCRIPT t = run_engine(std::string(c.level) + "\ngo\nforce\n");
        EXPECT_NE(t.out.find(c.line), std::string::npos) << c.level << "\n" << t.out;
    }
}

TEST(Thinking, AnswersAsBlackAfterNew) {
    TRANSCRIPT t = run_engine("new\nst 1\ne4\n");
    EXPECT_TRUE(std::regex_search(t.out, std::regex("\n\\(vek\\)1\\.\\.\\. [a-hNBRQK][a-h1-8x=+#NBRQ]+\n"))) << t.out;
}

// The line, typed at a terminal, arrives a second into a 30-second search:
// the search ends at once.
TEST(Thinking, TypedLineStopsTheSearch) {
    ENGINE e = engine_start_terminal();
    engine_send(e, "st 30\ngo\n");
    ASSERT_GE(engine_wait_for(e, "Depth          Time", 10000), 0);
    usleep(1000000);
    size_t from = e.out.size();
    engine_send(e, "force\n");
    int waited = engine_wait_for(e, "search: nodes=", 5000, from);
    EXPECT_GE(waited, 0);
    // Generous for a sanitized build on a loaded machine; the release figure is far lower.
    EXPECT_LT(waited, 1000);
    EXPECT_EQ(engine_finish(e), 0);
}

TEST(TestSuite, SolvesAndReports) {
    std::string dir = scratch_dir();
    write_file(dir, "suite.epd",
               "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"mate1\";\n"
               "6k1/pp4pp/8/8/8/8/1Q4PP/4R1K1 w - - bm Re7; id \"mate2\";\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - bm Rxd5; id \"queen\";\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - am Kf2; id \"avoid\";\n");
    TRANSCRIPT t = run_engine("test suite.epd 2000\n", dir);
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("-------------------------------------------\nid=mate1 bm=Rd8# fen=6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - \n"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("id=avoid am=Kf2 fen="), std::string::npos);
    EXPECT_NE(t.out.find("score=4/4 100.0%\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("avg.depth="), std::string::npos);

    write_file(dir, "bad.epd",
               "too short\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - bm Zz9 Rxd5; id \"x\";\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - c0 \"none\";\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - bm Rxd5;\n");
    // Each run holds one command: a line waiting during a test search ends the run.
    t = run_engine("test bad.epd 300\n", dir);
    EXPECT_NE(t.out.find("Bad epd record at position 1: too short\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Illegal solution at position 2: Zz9\n"), std::string::npos);
    EXPECT_NE(t.out.find("No solutions given at position 3\n"), std::string::npos);
    // Records that cannot be scored are skipped: the run goes on to the fourth.
    EXPECT_NE(t.out.find("score=2/2 100.0%\n"), std::string::npos) << t.out;
    EXPECT_NE(run_engine("test\n", dir).out.find("Usage: test file_name time_per_position\n"), std::string::npos);
    EXPECT_EQ(run_engine("test missing.epd 10\n", dir).err, "missing.epd: No such file or directory\n");

    // An empty suite divides by nothing.
    write_file(dir, "empty.epd", "");
    t = run_engine("test empty.epd 10\n", dir);
    EXPECT_NE(t.out.find("score=0/0 0.0%\n"), std::string::npos) << t.out;
}

#include "search/testsuite.h"

// Any change to the tree searched shows here; update the figures on purpose
// (and the bench total in the README) when the search is meant to change.
TEST(Bench, PinnedNodeCounts) {
    const uint64_t pinned[BENCH_POSITIONS] = {7465, 6017, 11901, 43284, 18768, 588, 11608};
    for (int i = 0; i < BENCH_POSITIONS; i++) {
        uint64_t n = bench_position_nodes(i, 6);
        EXPECT_EQ(n, pinned[i]) << "position " << i;
        EXPECT_EQ(bench_position_nodes(i, 6), n) << "position " << i;  // and the same every time
    }
    set_position(nullptr);
}

// The picker's order: best score first, equal scores in generation order.
TEST(Sort, StartPositionAndACapture) {
    TRANSCRIPT t = run_engine("sort\n");
    std::string out = after_banner(t.out);
    EXPECT_EQ(out.rfind("(vek)1.    a3:  2000\n   b3:  2000\n", 0), 0u) << out;
    EXPECT_NE(out.find("   h4:  2000\n  Na3:  2000\n  Nc3:  2000\n  Nf3:  2000\n  Nh3:  2000\n(vek)1. "),
              std::string::npos);
    EXPECT_EQ(count_matches(out, ":  2000\n"), 20);
    // An undefended queen taken by a pawn comes first: 5200 + 1200 + history.
    t = run_engine("setboard 4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1\nsort\n");
    EXPECT_NE(after_banner(t.out).find("(vek)1. (vek)1.  exd5:  6400\n"), std::string::npos) << t.out;
}

// Far more legal moves than any game reaches: the root list must hold them all.
TEST(Thinking, RootListOfAHugeSetUpPosition) {
    set_position("Q5Q1/2QKQ3/Q6Q/Q4Q2/3Q4/1Q3Q2/pp5Q/knQ1Q1Q1 w - - 0 1");  // fifteen queens
    build_root_list();
    EXPECT_EQ(root_count, 235);
    set_position("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");  // 218 moves
    build_root_list();
    EXPECT_EQ(root_count, 218);
    set_position(nullptr);
}
