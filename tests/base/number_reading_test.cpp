// Counts read from commands saturate instead of wrapping.
#include <gtest/gtest.h>

#include <string>

#include "transcript.h"

// A period of as many moves as the reader gives still shares out its time.
// (Found by the fuzzer: the plies left overflowed in the time allocation.)
TEST(HostileNumbers, HugeLevel) {
    TRANSCRIPT t = run_engine("xboard\nnew\nlevel 99999999999 5 0\ntime 300\notim 100\ngo\n");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    EXPECT_NE(t.out.find("\nmove "), std::string::npos) << t.out;
    // Increments and bases at the clock's limit: the clocks saturate instead of wrapping.
    t = run_engine("xboard\nnew\nlevel 0 99999999 999999\nforce\ne4\ne5\nNf3\nNc6\nlevel 1 99999999 0\nBb5\na6\n"
                   "Ba4\nNf6\nO-O\nb5\nBb3\ntime 100\notim 100\ngo\n");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    EXPECT_NE(t.out.find("\nmove "), std::string::npos) << t.out;
}

// Counts past the int range saturate instead of wrapping to small ones.
TEST(HostileNumbers, CountsSaturate) {
    TRANSCRIPT t = run_engine("perft 4294967297\ndivide 4294967297\nperf -99999999999\nexit\n");
    EXPECT_EQ(after_banner(t.out),
              "(vek)1. Depth must be between 1 and 63.\n(vek)1. Depth must be between 1 and 63.\n"
              "(vek)1. moves=0 rate=0.00\n(vek)1. ");
}
