// Searches on several threads under ThreadSanitizer: in this process (the
// bench positions, with the built-in evaluation and with the network) and
// through the engine as a GUI drives it. The sanitizer ends a process at its
// first report, so a passing run has none.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "board/board.h"
#include "eval/network.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/testsuite.h"
#include "search/threads.h"
#include "transcript.h"

// Short fixed-depth searches of the bench positions on three threads, then
// back to one thread, whose count is the one-thread engine's.
TEST(ThreadsSanitized, BenchPositionsOnThreeThreads) {
    uint64_t alone = bench_position_nodes(1, 6);
    ASSERT_TRUE(threads_set(3));
    EXPECT_EQ(threads_count(), 3);
    for (int i = 0; i < 7; i++) EXPECT_GT(bench_position_nodes(i, 8), 0u) << "position " << i;
    // Resized between searches and searched again: the helpers follow.
    ASSERT_TRUE(hash_resize_trans_bytes(2u << 20));
    EXPECT_GT(bench_position_nodes(0, 7), 0u);
    ASSERT_TRUE(threads_set(1));
    EXPECT_EQ(bench_position_nodes(1, 6), alone);
}

TEST(ThreadsSanitized, NetworkOnTwoThreads) {
    char why[256];
    std::string path = std::string(VEK_SOURCE_DIR) + "/params/vek.vekn";
    ASSERT_TRUE(network_load(path.c_str(), path.c_str(), why, sizeof why)) << why;
    ASSERT_TRUE(threads_set(2));
    EXPECT_GT(bench_position_nodes(4, 7), 0u);
    EXPECT_GT(bench_position_nodes(6, 10), 0u);
    ASSERT_TRUE(threads_set(1));
    network_unload();
}

// What a GUI does during searches on four threads: isready answered during
// a search, go infinite ended by stop, a ponder search ended by ponderhit and
// its clock, a stop of a ponder search, and a change of the thread count.
TEST(ThreadsSanitized, GuiSearchesOnFourThreads) {
    ENGINE e = engine_start();
    engine_send(e, "uci\nsetoption name Threads value 4\nisready\n");
    ASSERT_GE(engine_wait_for(e, "readyok", 60000), 0);
    size_t from = e.out.size();
    engine_send(e, "position startpos\ngo infinite\n");
    ASSERT_GE(engine_wait_for(e, "info depth 8", 60000, from), 0);
    engine_send(e, "isready\ndisplay\nisready\n");
    ASSERT_GE(engine_wait_for(e, "readyok", 60000, from), 0);
    engine_send(e, "stop\n");
    ASSERT_GE(engine_wait_for(e, "bestmove", 60000, from), 0);
    from = e.out.size();
    engine_send(e, "position startpos moves e2e4 e7e5\ngo ponder wtime 3000 btime 3000\n");
    ASSERT_GE(engine_wait_for(e, "info depth 3", 60000, from), 0);
    engine_send(e, "ponderhit\n");
    ASSERT_GE(engine_wait_for(e, "bestmove", 60000, from), 0);
    from = e.out.size();
    engine_send(e, "position startpos moves d2d4\ngo ponder wtime 3000 btime 3000\n");
    ASSERT_GE(engine_wait_for(e, "info depth 3", 60000, from), 0);
    engine_send(e, "stop\n");
    ASSERT_GE(engine_wait_for(e, "bestmove", 60000, from), 0);
    from = e.out.size();
    engine_send(e, "setoption name Threads value 2\nposition startpos\ngo depth 6\n");
    ASSERT_GE(engine_wait_for(e, "bestmove", 60000, from), 0);
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e, 60000), 0) << e.out;
}

#ifdef VEK_EGBB_LIBRARY
// Four threads probing the endgame tables at once: five men, whose captures
// lead into the tables, the library where the engine looks for it.
TEST(ThreadsSanitized, TableProbesOnFourThreads) {
    std::string dir = scratch_dir();
    std::filesystem::create_directories(dir + "/egbb");
    write_file(dir + "/egbb", "vekegbb.so", read_file(VEK_EGBB_LIBRARY));
    ENGINE e = engine_start(dir);
    engine_send(e, "uci\nsetoption name SyzygyPath value " VEK_TABLES_DIR "\nsetoption name Threads value 4\nisready\n");
    ASSERT_GE(engine_wait_for(e, "readyok", 60000), 0) << e.out;
    size_t from = e.out.size();
    engine_send(e, "position fen 4k3/8/8/3n4/8/2P5/3R4/4K3 w - - 0 1\ngo depth 9\n");
    ASSERT_GE(engine_wait_for(e, "bestmove", 120000, from), 0) << e.out;
    EXPECT_TRUE(std::regex_search(e.out.substr(from), std::regex(" tbhits [1-9]"))) << e.out.substr(from);
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e, 60000), 0) << e.out;
}
#endif
