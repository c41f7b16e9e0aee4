// What reaches a running search: commands, floods of lines and the clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

#include "transcript.h"

// Commands run during a search see the game position, not the search's node.
TEST(HostileSearch, AnyTimeCommandsSeeTheGamePosition) {
    const char *fen = "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1";
    TRANSCRIPT idle = run_engine(std::string("setboard ") + fen + "\nmoves\ndisplay\neval\nsort\nexit\n");
    std::string idle_out = after_banner(idle.out);
    ENGINE e = engine_start_terminal();
    engine_send(e, std::string("setboard ") + fen + "\nnopost\nst 60\ngo\n");
    usleep(700000);
    size_t from = e.out.size();
    engine_send(e, "moves\ndisplay\neval\nsort\nverify\nhashprobe\n");
    ASSERT_GE(engine_wait_for(e, "Hash ", 10000, from), 0) << e.out;
    std::string during = e.out.substr(from);
    engine_send(e, "force\n");
    engine_send(e, "exit\n");
    EXPECT_EQ(engine_finish(e), 0);
    // The same text as at rest, line for line, for each command.
    size_t moves = idle_out.find(" moves: ");
    ASSERT_NE(moves, std::string::npos);
    std::string list = idle_out.substr(idle_out.rfind('\n', moves) + 1);
    list = list.substr(list.find(')') + 3);  // after the prompt
    list = list.substr(0, list.find('\n') + 1);
    EXPECT_NE(during.find(list), std::string::npos) << during;
    EXPECT_NE(during.find("1 | R   .   K   .   |\n  +-----------------+ <-\n"), std::string::npos) << during;
    std::smatch eval_line;
    ASSERT_TRUE(std::regex_search(idle_out, eval_line, std::regex("\\(vek\\)1\\. ([+-][0-9]+\\.[0-9]+\n)")));
    EXPECT_NE(during.find("\n" + eval_line[1].str()), std::string::npos) << during;
    // The ordering scores change with the search; the moves are White's.
    EXPECT_NE(during.find("O-O-O:"), std::string::npos) << during;
    EXPECT_NE(during.find(" Ra8+:"), std::string::npos) << during;
    EXPECT_EQ(during.find("Kd8"), std::string::npos) << during;
    EXPECT_EQ(during.find("Kf7"), std::string::npos) << during;
}

// The hard time limit holds in the first iteration; without a finished root
// move the first legal move is the answer.
TEST(HostileSearch, HardLimitInTheFirstIteration) {
    const char *queens = "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1";
    ENGINE e = engine_start();
    engine_send(e, std::string("uci\nposition fen ") + queens + "\ngo movetime 300\n");
    EXPECT_GE(engine_wait_for(e, "bestmove ", 20000), 0) << e.out;
    EXPECT_TRUE(std::regex_search(e.out, std::regex("bestmove [a-h][1-8][a-h][1-8]"))) << e.out;
    EXPECT_EQ(e.out.find("score mate -0"), std::string::npos) << e.out;  // no line for an unfinished iteration
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);

    e = engine_start();
    engine_send(e, std::string("xboard\nnew\nforce\nsetboard ") + queens + "\nlevel 0 0:02 0\ngo\n");
    EXPECT_GE(engine_wait_for(e, "\nmove ", 20000), 0) << e.out;
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
}

// A flood of isready during go infinite: every one answered, in order, before the stop.
TEST(HostileUci, IsreadyFloodIsAnsweredAtOnce) {
    ENGINE e = engine_start();
    engine_send(e, "uci\ngo infinite\n");
    ASSERT_GE(engine_wait_for(e, "uciok\n", 5000), 0);
    usleep(200000);
    std::string flood;
    for (int i = 0; i < 3000; i++) flood += "isready\n";
    engine_send(e, flood);
    size_t from = e.out.find("uciok\n");
    for (int i = 0; i < 3000; i++) {
        int waited = engine_wait_for(e, "readyok\n", 20000, from);
        ASSERT_GE(waited, 0) << "answer " << i;
        from = e.out.find("readyok\n", from) + 8;
    }
    EXPECT_EQ(occurrences(e.out, "bestmove"), 0);  // the search runs on
    engine_send(e, "stop\n");
    EXPECT_GE(engine_wait_for(e, "bestmove ", 5000, from), 0);
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
}
