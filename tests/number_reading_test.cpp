// Counts read from commands saturate instead of wrapping.
#include <gtest/gtest.h>

#include <string>

#include "transcript.h"

// Counts past the int range saturate instead of wrapping to small ones.
TEST(HostileNumbers, CountsSaturate) {
    TRANSCRIPT t = run_engine("perft 4294967297\ndivide 4294967297\nperf -99999999999\nexit\n");
    EXPECT_EQ(after_banner(t.out),
              "(vek)1. Depth must be between 1 and 63.\n(vek)1. Depth must be between 1 and 63.\n"
              "(vek)1. moves=0 rate=0.00\n(vek)1. ");
}
