// The xboard and UCI protocols through the real binary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "board/board.h"
#include "search/timectl.h"
#include "shell/shell.h"
#include "transcript.h"

static int count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// A scratch directory holds no strong set: the engine says so in a comment
// line and keeps the built-in weights.
#define NO_STRONG_SET "the strong set strong-net.ini is not found (looked in params/): the built-in weights stay\n"

static const char FEATURES[] =
    "# " NO_STRONG_SET
    "feature ping=1\nfeature setboard=1\nfeature playother=0\nfeature san=1\nfeature usermove=0\n"
    "feature time=1\nfeature draw=0\nfeature sigint=0\nfeature sigterm=0\nfeature reuse=1\n"
    "feature analyze=1\nfeature myname=\"VEK0.9.1187 QX\"\nfeature colors=0\nfeature ics=1\n"
    "feature name=0\nfeature pause=0\nfeature memory=1\nfeature smp=1\nfeature egt=\"syzygy\"\nfeature exclude=1\n"
    "feature variants=\"normal,fischerandom\"\n"
    "feature option=\"Clear Hash -button\"\nfeature option=\"OwnBook -check 1\"\n"
    "feature option=\"Book File -file \"\nfeature option=\"Book Best Move -check 0\"\n"
    "feature option=\"Book Depth -spin 0 0 1000\"\nfeature option=\"Parameter File -file \"\n"
    "feature option=\"EvalFile -file \"\n"
    "feature option=\"Log File -file logfile.txt\"\n"
    "feature option=\"Move Overhead -spin 0 0 5000\"\n"
    "feature option=\"MultiPV -spin 1 1 256\"\n"
    "feature option=\"SyzygyProbeDepth -spin 1 1 100\"\nfeature option=\"Syzygy50MoveRule -check 1\"\n"
    "feature option=\"SyzygyProbeLimit -spin 7 0 7\"\n"
    "feature option=\"UCI_LimitStrength -check 0\"\n"
    "feature option=\"UCI_Elo -spin 1500 1400 2600\"\nfeature done=1\n";

// Sessions without a search: (lines sent, exact output after the banner).
TEST(Xboard, Transcripts) {
    struct {
        const char *input, *output;
        int status;
    } cases[] = {
        // The prompt before `xboard` gets its line end, so the GUI reads clean lines.
        {"xboard\nprotover 2\n", "(vek)1. \n", 0},
        {"xboard\nprotover 1\nping 1\n", "(vek)1. \ntellusererror Only protover > 2 supported.\n", 1},
        {"xboard\nprotover\nping\nping 1 2\nics\n",
         "(vek)1. \nUsage: protover protocol_version\nUsage: ping ping_number\nUsage: ping ping_number\n"
         "Usage: ics ics_host\n",
         0},
        {"xboard\nforce\nping 7\nics -\nics freechess.org\n",
         "(vek)1. \npong 7\ntellall Hello! This is VEK 0.9.1187 QX playing (a computer program).\n", 0},
        // Every number is a ping, 0 and negative ones too.
        {"xboard\nping 0\nping -3\nping 99999999999\n", "(vek)1. \npong 0\npong -3\npong 2147483647\n", 0},
        {"xboard\nforce\n.\n", "(vek)1. \nstat01: 0 0 0 20 20 NULL\n", 0},
        // Words of the protocol VEK does not know are said to be so; moves are not.
        {"xboard\nforce\nnosuchword 1 2\nedit\nvariant suicide\ne2e5\nusermove e2e4\n",
         "(vek)1. \nError (unknown command): nosuchword\nError (unknown command): edit\n"
         "Error (unsupported variant): suicide\nIllegal move (unrecognizable): e2e5\n"
         "Error (unknown command): usermove\n",
         0},
        {"notation coord\nxboard\nprotover 2\n", "(vek)1. (vek)1. \n", 0},
    };
    for (auto &c : cases) {
        TRANSCRIPT t = run_engine(c.input);
        std::string want = c.output;
        if (std::string(c.input) == "xboard\nprotover 2\n") want += FEATURES;
        if (std::string(c.input) == "notation coord\nxboard\nprotover 2\n") {
            want += FEATURES;
            want.replace(want.find("san=1"), 5, "san=0");
        }
        EXPECT_EQ(after_banner(t.out), want) << c.input;
        EXPECT_EQ(t.status, c.status) << c.input;
    }
}

TEST(Xboard, PlaysAndPonders) {
    ENGINE e = engine_start();
    engine_send(e, "xboard\nprotover 2\nnew\nst 1\npost\nhard\ne4\n");
    ASSERT_GE(engine_wait_for(e, "\nmove ", 10000), 0) << e.out;
    // After its move the engine names the reply it expects and ponders on it.
    ASSERT_GE(engine_wait_for(e, "Hint: ", 5000), 0) << e.out;
    usleep(300000);
    size_t from = e.out.size();
    engine_send(e, "ping 9\n");
    int waited = engine_wait_for(e, "pong 9\n", 5000, from);
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 1000);
    // The opponent's move ends the ponder search and is answered by a real one.
    from = e.out.size();
    engine_send(e, "d4\n");
    EXPECT_GE(engine_wait_for(e, "\nmove ", 10000, from), 0) << e.out;
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
    // Search lines in xboard form: depth, score, centiseconds, nodes, line.
    EXPECT_TRUE(std::regex_search(e.out, std::regex("\n[0-9]+ [+-][0-9]+ [0-9]+ [0-9]+ [^\n]+\n")));
}

TEST(Xboard, ResultStopsTheEngine) {
    TRANSCRIPT t = run_engine("xboard\nnew\nst 1\nresult 1-0 {White mates}\ne4\n");
    EXPECT_EQ(count(t.out, "move "), 0) << t.out;
    t = run_engine("xboard\nnew\nst 1\nresult 1-0 {White mates}\ne4\nnew\ngo\n");
    EXPECT_EQ(count(t.out, "\nmove "), 1) << t.out;
}

TEST(Xboard, NoPonderingWhenEasyOrForced) {
    TRANSCRIPT t = run_engine("xboard\nnew\nst 1\neasy\ne4\n");
    EXPECT_EQ(count(t.out, "\nmove "), 1);
    EXPECT_EQ(count(t.out, "Hint:"), 0);
    t = run_engine("xboard\nforce\ne4\ne5\n");
    EXPECT_EQ(count(t.out, "move "), 0);
    EXPECT_EQ(count(t.out, "Hint:"), 0);
}

// What `uci` answers: the name, what its defaults loaded, the options (the
// hash at a GUI's usual 16 MB), uciok.
#define UCI_HELLO                                                                  \
    "id name VEK0.9.1187 QX author Ardelux\n"                                      \
    "info string " NO_STRONG_SET                                                   \
    "option name Hash type spin default 16 min 1 max 65536\n"                      \
    "option name Clear Hash type button\n"                                         \
    "option name Ponder type check default true\n"                                 \
    "option name OwnBook type check default true\n"                                \
    "option name Book File type string default <empty>\n"                          \
    "option name Book Best Move type check default false\n"                        \
    "option name Book Depth type spin default 0 min 0 max 1000\n"                  \
    "option name Parameter File type string default <empty>\n"                     \
    "option name EvalFile type string default <empty>\n"                           \
    "option name Threads type spin default 1 min 1 max 256\n"                        \
    "option name Log File type string default logfile.txt\n"                      \
    "option name Move Overhead type spin default 0 min 0 max 5000\n"               \
    "option name MultiPV type spin default 1 min 1 max 256\n"                      \
    "option name SyzygyPath type string default <empty>\n"                        \
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"            \
    "option name Syzygy50MoveRule type check default true\n"                      \
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"              \
    "option name UCI_Chess960 type check default false\n"                        \
    "option name UCI_ShowWDL type check default false\n"                         \
    "option name UCI_LimitStrength type check default false\n"                   \
    "option name UCI_Elo type spin default 1500 min 1400 max 2600\n"              \
    "uciok\n"

TEST(Uci, Transcripts) {
    struct {
        const char *input, *output;
    } cases[] = {
        {"uci\n", "(vek)1. \n" UCI_HELLO},
        {"uci\nisready\nregister\nsetoption name Hash value 64\ndebug on\nstop\n",
         "(vek)1. \n" UCI_HELLO "readyok\n"},
        {"uci\nposition fen 7k/8/8/8/8/8/8/KR6 w - - 0 1 moves a1a2\nposition startpos moves e2e4\n",
         "(vek)1. \n" UCI_HELLO},
        // The result of a finished game shows at the top of every pass, as an info string.
        {"uci\nposition fen 8/8/8/8/8/8/8/K6k w - - 0 1\n",
         "(vek)1. \n" UCI_HELLO "info string 1/2-1/2 {Draw by insufficient material}\n"},
    };
    for (auto &c : cases) {
        TRANSCRIPT t = run_engine(c.input);
        EXPECT_EQ(after_banner(t.out), c.output) << c.input;
        EXPECT_EQ(t.status, 0);
    }
}

// The side to move after a `position` line shows in the answer to `go depth 1`.
TEST(Uci, PositionSetsUpTheMoves) {
    struct {
        const char *position;
        const char *bestmove;  // pattern of the answer
    } cases[] = {
        {"position startpos moves e2e4 e7e5", "bestmove [a-h][12][a-h][1-8]( |\n)"},
        {"position startpos moves e2e4", "bestmove [a-h][78][a-h][1-8]( |\n)"},
        {"position startpos moves e2e4 xx e7e5", "bestmove [a-h][78][a-h][1-8]( |\n)"},    // xx ends the list
        {"position startpos moves e2e4 e2e4 g1f3", "bestmove [a-h][78][a-h][1-8]( |\n)"},  // so does an illegal move
        {"position fen 7k/8/8/8/8/8/8/KR6 w - - 0 1 moves a1a2", "bestmove h8[gh][78]( |\n)"},
        {"position fen 7k/8/8/8/8/8/8/KR6 w - - 0 1", "bestmove [ab]1[a-h][1-8]( |\n)"},
        {"position fen 7k/8/8/8/8/8/8/KR6 b - - 0 1 moves e7e5", "bestmove h8[gh][78]( |\n)"},
    };
    for (auto &c : cases) {
        TRANSCRIPT t = run_engine(std::string("uci\n") + c.position + "\ngo depth 1\n");
        EXPECT_TRUE(std::regex_search(t.out, std::regex(c.bestmove))) << c.position << "\n" << t.out;
        EXPECT_EQ(count(t.out, "bestmove"), 1) << c.position;
    }
    // A FEN longer than its buffer is refused, the moves after it are not
    // played, and no position is searched in place of the GUI's.
    std::string fen = "position fen 7k/8/8/8/8/8/8/KR6 w - - 0 1" + std::string(300, 'x') + " moves a1a2";
    TRANSCRIPT t = run_engine("uci\n" + fen + "\ngo depth 1\n");
    EXPECT_NE(t.out.find("info string FEN longer than 255 characters: position refused\n"), std::string::npos);
    EXPECT_EQ(count(t.out, "bestmove (none)\n"), 1) << t.out;
}

// UCI peers read a promotion in lower case, in the best move and in the
// principal variation; the console keeps VEK's upper-case letter.
TEST(Uci, PromotionsInLowerCase) {
    TRANSCRIPT t = run_engine("uci\nposition fen 8/4P3/8/8/8/8/k7/6K1 w - - 0 1\ngo depth 4\n");
    EXPECT_NE(t.out.find("bestmove e7e8q"), std::string::npos) << t.out;
    // Both sides promote in the lines of this one.
    t = run_engine("uci\nposition fen 8/4P3/8/3k4/8/8/pp3PPP/6K1 w - - 0 1\ngo depth 8\n");
    EXPECT_TRUE(std::regex_search(t.out, std::regex("info depth .* pv .*[a-h][27][a-h][18][qrbn]"))) << t.out;
    EXPECT_FALSE(std::regex_search(t.out, std::regex("[a-h][27][a-h][18][QRBN]"))) << t.out;
    t = run_engine("uci\nposition fen 8/8/8/8/8/8/4p2k/K7 b - - 0 1 moves e2e1q\ngo depth 1\n");
    EXPECT_TRUE(std::regex_search(t.out, std::regex("bestmove a1a2|bestmove a1b2|bestmove a1b1"))) << t.out;
    t = run_engine("notation coordinate\nsetboard 8/4P3/8/8/8/8/k7/6K1 w - - 0 1\ne7e8Q\nshow\n");
    EXPECT_EQ(t.out.find("e8q"), std::string::npos) << t.out;
}

TEST(Uci, GoAnswersExactlyOnce) {
    TRANSCRIPT t = run_engine("uci\nposition startpos moves e2e4\ngo depth 3\n");
    EXPECT_EQ(count(t.out, "bestmove "), 1) << t.out;
    // A stop already waiting as the search starts still gets a (legal) move.
    t = run_engine("uci\ngo infinite\nstop\n");
    EXPECT_EQ(count(t.out, "bestmove "), 1) << t.out;
    EXPECT_TRUE(std::regex_search(t.out, std::regex("bestmove [a-h][1-8][a-h][1-8]\n")));
    // A finished game answers at once with no move; `go moves` that changes the side starts nothing.
    t = run_engine("uci\nposition startpos moves f2f3 e7e5 g2g4 d8h4\ngo depth 2\n");
    EXPECT_NE(t.out.find("0-1 {Black mates}\n"), std::string::npos);
    EXPECT_EQ(count(t.out, "bestmove (none)\n"), 1) << t.out;
    t = run_engine("uci\nposition startpos\ngo depth 2 moves e2e4\n");
    EXPECT_EQ(count(t.out, "bestmove"), 0) << t.out;
    // Keywords without their values are ignored safely.
    t = run_engine("uci\nposition startpos\ngo depth\n");
    EXPECT_EQ(t.status, 0);
}

// A second search of the same position finds every root reply in the table;
// it still searches them, shows its line and names the move it expects.
TEST(Uci, SecondSearchOfAPositionShowsItsLine) {
    ENGINE e = engine_start();
    const std::string go = "position startpos moves e2e4 e7e5\ngo depth 8\n";
    engine_send(e, "uci\n" + go);
    ASSERT_GE(engine_wait_for(e, "bestmove", 30000), 0) << e.out;
    size_t from = e.out.size();
    engine_send(e, go);
    ASSERT_GE(engine_wait_for(e, "bestmove", 30000, from), 0) << e.out;
    ASSERT_GE(engine_wait_for(e, "\n", 5000, e.out.find("bestmove", from)), 0);
    std::string second = e.out.substr(from);
    EXPECT_TRUE(std::regex_search(second, std::regex("info depth 8 seldepth [0-9]+ score cp -?[0-9]+ .* pv "
                                                     "[a-h][1-8][a-h][1-8] [a-h][1-8][a-h][1-8]")))
        << second;
    EXPECT_TRUE(std::regex_search(second, std::regex("bestmove [a-h][1-8][a-h][1-8] ponder [a-h][1-8][a-h][1-8]\n")))
        << second;
    engine_send(e, "quit\n");
    engine_finish(e);

    // Over xboard, the move taken back and searched again.
    ENGINE x = engine_start();
    engine_send(x, "xboard\nprotover 2\npost\nnew\nforce\ne2e4\ne7e5\nsd 8\ngo\n");
    ASSERT_GE(engine_wait_for(x, "move ", 30000), 0) << x.out;
    from = x.out.size();
    engine_send(x, "force\nundo\ngo\n");
    ASSERT_GE(engine_wait_for(x, "move ", 30000, from), 0) << x.out;
    EXPECT_TRUE(std::regex_search(x.out.substr(from), std::regex("\n8 [-+][0-9]+ [0-9]+ [0-9]+ [^\n]+ [^\n]+\n")))
        << x.out.substr(from);
    engine_send(x, "quit\n");
    engine_finish(x);
}

TEST(Uci, InfiniteStopAndReadyDuringSearch) {
    ENGINE e = engine_start();
    engine_send(e, "uci\nposition startpos\ngo infinite\n");
    // Lines show once a search passes the output minimum of 10000 nodes.
    ASSERT_GE(engine_wait_for(e, "info depth 8 ", 20000), 0) << e.out;
    EXPECT_TRUE(std::regex_search(e.out, std::regex("info depth 8 seldepth [0-9]+ score cp -?[0-9]+ time [0-9]+ "
                                                    "nodes [0-9]+ nps [0-9]+ hashfull [0-9]+ (tbhits [0-9]+ )?"
                                                    "pv [a-h][1-8][a-h][1-8]")));
    size_t from = e.out.size();
    engine_send(e, "isready\n");
    int waited = engine_wait_for(e, "readyok\n", 5000, from);
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 1000);
    usleep(200000);
    EXPECT_EQ(count(e.out, "bestmove"), 0);  // the search went on
    from = e.out.size();
    engine_send(e, "stop\n");
    waited = engine_wait_for(e, "bestmove ", 5000, from);
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 1000);
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
    EXPECT_EQ(count(e.out, "bestmove "), 1);
}

TEST(Uci, PonderhitAndMovetime) {
    ENGINE e = engine_start();
    engine_send(e, "uci\nposition startpos moves e2e4\ngo ponder wtime 2000 btime 2000\n");
    usleep(1500000);
    EXPECT_EQ(count(e.out, "bestmove"), 0);  // pondering has no time limit
    size_t from = e.out.size();
    engine_send(e, "ponderhit\n");
    // Now a timed search: 2 seconds on the clock allow at most a second.
    int waited = engine_wait_for(e, "bestmove ", 5000, from);
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 2000);
    from = e.out.size();
    engine_send(e, "go movetime 700\n");
    waited = engine_wait_for(e, "bestmove ", 5000, from);
    EXPECT_GE(waited, 600);
    EXPECT_LT(waited, 2000);
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
}

// The clocks are shared out from the mover's point of view.
TEST(Uci, GoClocksForBlack) {
    shell.mode = MODE_UCI;
    install_commands();
    set_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    testing::internal::CaptureStdout();
    dispatch("go wtime 10000 btime 20000 winc 100 binc 300 movestogo 12");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(search_limits.time_control.time_left[0], 20000);
    EXPECT_EQ(search_limits.time_control.time_left[1], 10000);
    EXPECT_EQ(search_limits.time_control.tc_increment, 300);
    EXPECT_EQ(search_limits.time_control.tc_moves, 12);
    EXPECT_EQ(shell.engine_side, BLACK);
    testing::internal::CaptureStdout();
    dispatch("go depth 7 nodes 5000");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(search_limits.depth_limit, 28);
    EXPECT_EQ(search_limits.node_limit, 5000u);
    EXPECT_EQ(search_limits.time_control.time_left[0], 0);
    search_limits.depth_limit = 0;
    search_limits.node_limit = 0;
    shell.engine_side = BLACK;
    shell.engine_state = ENGINE_IDLE;
    shell.mode = MODE_CONSOLE;
    install_commands();
    set_time_control(0, 300000, 0);
    set_position(nullptr);
}

// Input that arrives while the engine searches or ponders is acted on at once.
TEST(Latency, StopAndMoveDuringSearch) {
    ENGINE e = engine_start();
    engine_send(e, "xboard\nnew\nst 20\ne4\n");
    usleep(1000000);
    size_t from = e.out.size();
    engine_send(e, "?\n");
    int waited = engine_wait_for(e, "move ", 5000, from);
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 500);
    ASSERT_GE(engine_wait_for(e, "Hint: ", 5000, from), 0);
    usleep(300000);
    from = e.out.size();
    engine_send(e, "force\n");  // stops the ponder search; nothing else is printed
    usleep(300000);
    engine_send(e, "ping 3\n");
    waited = engine_wait_for(e, "pong 3\n", 5000, from);
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 500);
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
}

// Analysis searches again after every line and never plays its move.
TEST(Analysis, ConsoleAndXboard) {
    ENGINE e = engine_start();
    engine_send(e, "analyze\n");
    usleep(500000);
    size_t from = e.out.size();
    engine_send(e, "e4\n");
    ASSERT_GE(engine_wait_for(e, "(vek.analyze)1. e4\n", 5000, from), 0) << e.out;
    usleep(300000);
    from = e.out.size();
    engine_send(e, ".\n");
    ASSERT_GE(engine_wait_for(e, "stat01: ", 5000, from), 0);
    EXPECT_TRUE(std::regex_search(e.out.substr(from), std::regex("stat01: [0-9]+ [0-9]+ 0 [0-9]+ 20 [a-hNBRQKO]")));
    from = e.out.size();
    engine_send(e, "exit\n");
    ASSERT_GE(engine_wait_for(e, "(vek.analyze)1... exit\n", 5000, from), 0) << e.out.substr(from);
    engine_send(e, "display\nexit\n");
    EXPECT_EQ(engine_finish(e), 0);
    // Back in the console, with the analysed move on the board and no engine move after it.
    EXPECT_NE(e.out.find("4 |   .   . P .   . |"), std::string::npos);
    EXPECT_EQ(e.out.find("(pondering)"), std::string::npos);

    TRANSCRIPT t = run_engine("xboard\nanalyze\nexit\nforce\nping 4\n");
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("pong 4\n"), std::string::npos);
    EXPECT_EQ(t.out.find("(vek"), t.out.find("(vek)1. "));  // no analysis prompt in xboard mode
}
