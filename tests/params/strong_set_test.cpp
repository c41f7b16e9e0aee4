// The shipped strong set: one `evalparam` line for every row of the table, in
// order, with its cell count; it loads without a word as VEK.ini and through
// the GUI option `Parameter File`, and switches the search rows on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "eval/params.h"
#include "network_writer.h"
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
    // Nothing said about the set (before uciok: what the GUI's defaults loaded).
    EXPECT_EQ(u.out.find("info string", u.out.find("uciok")), std::string::npos) << u.out;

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

// The strong set with the network: the strong set's rows, then one line
// naming the network beside it; it loads network and rows together from the
// console, as VEK.ini and through the GUI option, from another directory too.
static const std::string STRONG_NET_FILE = std::string(VEK_SOURCE_DIR) + "/params/strong-net.ini";

TEST(StrongNetworkParameters, TheStrongRowsThenTheNetwork) {
    std::istringstream in(read_file(STRONG_NET_FILE));
    int expected = 0;
    std::string line;
    while (expected < EVAL_PARAM_ROWS && std::getline(in, line)) {
        ASSERT_EQ(full_evalparam_row(line), expected) << line;
        expected++;
    }
    EXPECT_EQ(expected, EVAL_PARAM_ROWS);
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "evalfile vek.vekn");
    EXPECT_FALSE(std::getline(in, line)) << line;
}

TEST(StrongNetworkParameters, LoadsWithTheNetworkBesideIt) {
    NET_SHAPE shape{"small", 32, 8, 1, 255, 64, 400, 40, 127};
    std::string net = as_text(net_bytes(random_net(shape, 3)));
    std::string dir = scratch_dir();
    mkdir((dir + "/sets").c_str(), 0700);
    write_file(dir + "/sets", "strong-net.ini", read_file(STRONG_NET_FILE));
    write_file(dir + "/sets", "vek.vekn", net);
    const std::string loaded = "Evaluation: network sets/vek.vekn (768 inputs, 32 hidden sums per side";

    TRANSCRIPT console = run_engine("source sets/strong-net.ini\neval\n", dir);
    EXPECT_EQ(occurrences(console.out, loaded), 2) << console.out;

    TRANSCRIPT uci = run_engine("uci\nsetoption name Parameter File value sets/strong-net.ini\nisready\nquit\n", dir);
    EXPECT_EQ(occurrences(uci.out, "info string " + loaded), 1) << uci.out;
    EXPECT_NE(uci.out.find("readyok\n"), std::string::npos) << uci.out;

    std::string ini = scratch_dir();
    write_file(ini, "VEK.ini", read_file(STRONG_NET_FILE));
    write_file(ini, "vek.vekn", net);
    TRANSCRIPT start = run_engine("eval\n", ini);
    EXPECT_EQ(occurrences(start.out, "Evaluation: network vek.vekn"), 2) << start.out;
}

// The shipped network, once it sits beside the set, loads from it.
TEST(StrongNetworkParameters, TheShippedNetworkLoads) {
    std::string shipped = std::string(VEK_SOURCE_DIR) + "/params/vek.vekn";
    struct stat st;
    if (stat(shipped.c_str(), &st) != 0) GTEST_SKIP() << "no params/vek.vekn in this tree";
    TRANSCRIPT t = run_engine("source " + STRONG_NET_FILE + "\neval\n");
    EXPECT_EQ(occurrences(t.out, "Evaluation: network " + std::string(VEK_SOURCE_DIR) + "/params/vek.vekn"), 2) << t.out;
    EXPECT_EQ(t.out.find("the evaluation in force stays"), std::string::npos) << t.out;
}
