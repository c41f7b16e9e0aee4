// The shipped strong set: one `evalparam` line for every row of the table, in
// order, with its cell count; it loads without a word as VEK.ini and through
// the GUI option `Parameter File`, and switches the search rows on.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "eval/params.h"
#include "param_check.h"
#include "transcript.h"

static const std::string STRONG_FILE = std::string(VEK_SOURCE_DIR) + "/params/strong.ini";

TEST(StrongParameters, EveryRowOnceInOrder) {
    std::istringstream in(read_file(STRONG_FILE));
    int expected = 0;
    for (std::string line; std::getline(in, line);) {
        ASSERT_EQ(full_evalparam_row(line), expected) << line;
        expected++;
    }
    EXPECT_EQ(expected, EVAL_PARAM_ROWS);
}

TEST(StrongParameters, LoadsAsIniAndAsTheGuiOption) {
    std::string dir = scratch_dir();
    write_file(dir, "VEK.ini", read_file(STRONG_FILE));
    TRANSCRIPT t = run_engine("exit\n", dir);
    ASSERT_EQ(t.status, 0);
    EXPECT_EQ(after_banner(t.out), "(vek)1. ") << t.out;

    std::string gui = scratch_dir();
    write_file(gui, "strong.ini", read_file(STRONG_FILE));
    TRANSCRIPT u = run_engine("uci\nsetoption name Parameter File value strong.ini\nisready\nquit\n", gui);
    ASSERT_EQ(u.status, 0);
    EXPECT_NE(u.out.find("readyok\n"), std::string::npos) << u.out;
    EXPECT_EQ(u.out.find("info string"), std::string::npos) << u.out;

    // A short search with the set: the reduction table and the pruning make
    // the same depth cheaper than with the built-in rows. (The input ends
    // after `go`: a waiting line would stop the search.)
    const std::string search = "setboard r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq -\n"
                               "sd 9\ngo\n";
    TRANSCRIPT strong = run_engine(search, dir);
    TRANSCRIPT plain = run_engine(search);
    auto nodes_of = [](const std::string &text) {
        size_t at = text.find("search: nodes=");
        return at == std::string::npos ? 0L : atol(text.c_str() + at + 14);
    };
    long s = nodes_of(strong.out), p = nodes_of(plain.out);
    ASSERT_GT(s, 0) << strong.out;
    ASSERT_GT(p, 0) << plain.out;
    EXPECT_LT(s, p) << s << " " << p;
}
