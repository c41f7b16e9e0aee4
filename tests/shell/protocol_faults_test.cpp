// GUIs that send hostile positions or break the protocol get protocol answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

#include "hostile_fens.h"
#include "transcript.h"

// Through the three ways a FEN arrives, each followed by the commands that
// misbehaved on such boards.
TEST(HostileFen, ConsoleXboardAndUci) {
    std::string console, xboard = "xboard\nprotover 2\n", uci = "uci\n";
    int n = 0;
    for (const HOSTILE_FEN &c : HOSTILE_FENS) {
        console += std::string("setboard ") + c.fen + "\nmoves\nperft 2\neval\nverify\nsd 3\ngo\n";
        xboard += std::string("new\nforce\nsetboard ") + c.fen + "\ne4\nping " + std::to_string(++n) + "\n";
        uci += std::string("position fen ") + c.fen + " moves e2e4\ngo depth 3\nisready\n";
    }
    console += "exit\n";
    xboard += "quit\n";
    uci += "position startpos\ngo depth 3\nquit\n";

    TRANSCRIPT t = run_engine(console);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    for (const HOSTILE_FEN &c : HOSTILE_FENS)
        EXPECT_NE(t.out.find(std::string("FEN parse error: illegal position: ") + c.reason + "\n(vek)1. 20 moves: "),
                  std::string::npos)
            << c.fen;
    EXPECT_EQ(occurrences(t.out, "moves=400 time="), (int)std::size(HOSTILE_FENS));

    // xboard: neither side is played after a failed setboard, and the GUI is told.
    t = run_engine(xboard);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(occurrences(t.out, "tellusererror Illegal position\n"), (int)std::size(HOSTILE_FENS));
    for (int i = 1; i <= n; i++) EXPECT_NE(t.out.find("pong " + std::to_string(i) + "\n"), std::string::npos);
    EXPECT_EQ(occurrences(t.out, "\nmove "), 0) << t.out;

    // UCI: the refusal as an info string, and no move of another position.
    t = run_engine(uci);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    for (const HOSTILE_FEN &c : HOSTILE_FENS)
        EXPECT_NE(t.out.find(std::string("info string FEN parse error: illegal position: ") + c.reason + "\n"),
                  std::string::npos)
            << c.fen;
    EXPECT_EQ(occurrences(t.out, "bestmove (none)\n"), (int)std::size(HOSTILE_FENS)) << t.out;
    EXPECT_EQ(occurrences(t.out, "readyok\n"), (int)std::size(HOSTILE_FENS)) << t.out;
    EXPECT_TRUE(std::regex_search(t.out, std::regex("bestmove [a-h][12][a-h][34]( ponder [a-h][1-8][a-h][1-8])?\n$")))
        << t.out;
}

// Every line a UCI GUI gets is a line of its protocol.
static void expect_uci_lines_only(const std::string &out) {
    size_t start = out.find("id name ");
    ASSERT_NE(start, std::string::npos) << out;
    std::regex line("(id|uciok|readyok|bestmove|info|option)( .*)?");
    size_t p = start;
    while (p < out.size()) {
        size_t nl = out.find('\n', p);
        if (nl == std::string::npos) nl = out.size();
        std::string text = out.substr(p, nl - p);
        EXPECT_TRUE(std::regex_match(text, line)) << "line: " << text;
        p = nl + 1;
    }
}

TEST(HostileUci, RefusedPositionAnswersNoMoveUntilAValidOne) {
    TRANSCRIPT t = run_engine(
        "uci\nposition fen 4k3/8/8/8/8/8/8/4K3\ngo depth 2\ngo movetime 50\n"
        "position startpos moves e2e4\ngo depth 2\n");
    EXPECT_EQ(t.status, 0);
    expect_uci_lines_only(t.out);
    EXPECT_NE(t.out.find("info string FEN parse error: not enough information\n"), std::string::npos) << t.out;
    EXPECT_EQ(occurrences(t.out, "bestmove (none)\n"), 2) << t.out;
    EXPECT_TRUE(std::regex_search(t.out, std::regex("bestmove [a-h][78][a-h][56]( ponder [a-h1-8]{4})?\n$"))) << t.out;

    // go infinite on a refused position still waits for its stop.
    ENGINE e = engine_start();
    engine_send(e, "uci\nposition fen 8/8/8/8/8/8/8/8 w - - 0 1\ngo infinite\n");
    ASSERT_GE(engine_wait_for(e, "info string FEN parse error", 5000), 0) << e.out;
    usleep(300000);
    EXPECT_EQ(occurrences(e.out, "bestmove"), 0) << e.out;
    size_t from = e.out.size();
    engine_send(e, "stop\n");
    EXPECT_GE(engine_wait_for(e, "bestmove (none)\n", 5000, from), 0) << e.out;
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
}

// A position drawn by rule still has moves: the GUI decides the end of the game.
TEST(HostileUci, DrawnByRuleStillAnswersAMove) {
    struct {
        const char *position, *result, *bestmove;
    } cases[] = {
        {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1", "1/2-1/2 {Draw by insufficient material}",
         "bestmove e1[df][12]"},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w - - 100 80", "1/2-1/2 {Fifty move rule}", "bestmove [a-h][1-8][a-h][1-8]"},
        {"position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", "1/2-1/2 {Three repetitions}",
         "bestmove [a-h][12][a-h][34]"},
        {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Stalemate}", "bestmove \\(none\\)"},
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "1-0 {White mates}", "bestmove \\(none\\)"},
    };
    for (auto &c : cases) {
        TRANSCRIPT t = run_engine(std::string("uci\n") + c.position + "\ngo depth 3\n");
        expect_uci_lines_only(t.out);
        EXPECT_NE(t.out.find(std::string("info string ") + c.result + "\n"), std::string::npos) << t.out;
        EXPECT_TRUE(std::regex_search(t.out, std::regex(c.bestmove))) << c.position << "\n" << t.out;
        EXPECT_EQ(occurrences(t.out, "bestmove"), 1) << t.out;
    }
}

// Every go gets its own bestmove, also when the next go comes during the search.
// (Found by the fuzzer: a go with moves during a search played them on the search's node.)
TEST(HostileUci, OneBestmovePerGo) {
    struct {
        const char *input;
        int bestmoves;
    } cases[] = {
        {"uci\ngo depth 3\ngo depth 3\n", 2},
        {"uci\nposition startpos\ngo depth 5\ngo depth 2\ngo depth 2\nisready\n", 3},
        {"uci\nucinewgame\nposition startpos\ngo wtime 60000 btime 60000\ngo depth 3 moves g1f3 g8f6\nisready\n", 2},
        {"uci\ngo infinite\ngo depth 2\nstop\n", 2},
        {"uci\ngo ponder\nponderhit\ngo movetime 50\n", 2},
    };
    for (auto &c : cases) {
        TRANSCRIPT t = run_engine(c.input);
        EXPECT_EQ(t.status, 0) << c.input << t.err;
        EXPECT_EQ(t.err, "") << c.input;
        EXPECT_EQ(occurrences(t.out, "bestmove "), c.bestmoves) << c.input << t.out;
        expect_uci_lines_only(t.out);
    }
}

// xboard analysis sends the GUI search lines and answers, nothing else.
TEST(HostileXboard, AnalysisSendsProtocolLinesOnly) {
    ENGINE e = engine_start();
    engine_send(e, "xboard\nprotover 2\npost\nanalyze\n");
    ASSERT_GE(engine_wait_for(e, "feature done=1\n", 5000), 0);
    usleep(500000);
    engine_send(e, "e4\n.\n");
    usleep(300000);
    engine_send(e, "exit\nforce\nping 4\n");
    ASSERT_GE(engine_wait_for(e, "pong 4\n", 5000), 0) << e.out;
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
    std::string out = e.out.substr(e.out.find("feature done=1\n") + 15);
    std::regex line("[0-9]+ [+-][0-9]+ [0-9]+ [0-9]+ .*|stat01: .*|pong 4");
    for (size_t p = 0, nl; p < out.size(); p = nl + 1) {
        nl = out.find('\n', p);
        if (nl == std::string::npos) nl = out.size();
        EXPECT_TRUE(std::regex_match(out.substr(p, nl - p), line)) << "line: " << out.substr(p, nl - p);
    }
}
