// The root search through the real binary and in-process: the move it plays
// in time, its lines of output and their forms, a typed line that stops it,
// and the root list of the largest set-up positions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

#include "board/board.h"
#include "search/root.h"
#include "transcript.h"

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
