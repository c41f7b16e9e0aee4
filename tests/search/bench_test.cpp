// The bench positions' node counts, pinned: the tree the search walks.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/board.h"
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
