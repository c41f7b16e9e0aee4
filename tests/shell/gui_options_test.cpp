// What GUIs and match runners set and send: the engine options under UCI and
// xboard, the xboard commands for a game in progress (remove, hint, bk,
// memory, ...), mate scores, pings, and the console as people and scripts
// type at it. Through the real binary, with a few in-process checks of what
// an option changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/session.h"
#include "board/board.h"
#include "eval/params.h"
#include "book/choice.h"
#include "search/hash.h"
#include "search/timectl.h"
#include "shell/shell.h"
#include "transcript.h"

// Two short games: the start position's book moves are e4 (2 games, won
// once, drawn once) and d4 (1 game, lost).
static const char BOOK_PGN[] =
    "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n"
    "[Event \"b\"]\n[Result \"1/2-1/2\"]\n\n1. e4 c5 2. Nf3 d6 1/2-1/2\n\n"
    "[Event \"c\"]\n[Result \"0-1\"]\n\n1. d4 d5 2. c4 e6 0-1\n\n";

// A scratch directory with book.bin built from BOOK_PGN by the engine itself.
static std::string dir_with_book() {
    std::string dir = scratch_dir();
    write_file(dir, "t.pgn", BOOK_PGN);
    TRANSCRIPT t = run_engine("bookc t.pgn book.bin 1 10 -1\nexit\n", dir);
    EXPECT_NE(t.out.find(" positions written."), std::string::npos) << t.out;
    return dir;
}

// The search lines of a UCI session without their time fields, which differ
// from run to run.
static std::vector<std::string> uci_info_lines(const std::string &out) {
    std::vector<std::string> lines;
    std::regex time_field(" (time|nps) [0-9]+");
    size_t at = 0;
    while ((at = out.find("info depth", at)) != std::string::npos) {
        size_t end = out.find('\n', at);
        lines.push_back(std::regex_replace(out.substr(at, end - at), time_field, ""));
        at = end;
    }
    return lines;
}

// Virtual memory of a process in kB, from /proc.
static long virtual_kb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return atol(line.c_str() + 7);
    return -1;
}

// Sets shell.mode for in-process dispatching, and back to the console.
static void use_mode(int mode) {
    shell.mode = mode;
    install_commands();
}

TEST(UciOptions, HashSizesTheTranspositionTable) {
    use_mode(MODE_UCI);
    EXPECT_EQ(dispatch("setoption name Hash value 64"), 1);
    EXPECT_EQ(trans_table.bucket_count, 64u * 1048576 / 32);
    dispatch("setoption name hash value 2");  // names in any case
    EXPECT_EQ(trans_table.bucket_count, 2u * 1048576 / 32);
    dispatch("setoption name Hash value 0");  // out of range: as it was
    dispatch("setoption name Hash value 1X");
    EXPECT_EQ(trans_table.bucket_count, 2u * 1048576 / 32);
    dispatch("setoption name Hash value 1");
    EXPECT_EQ(trans_table.bucket_count, TRANS_DEFAULT_BUCKETS);
    use_mode(MODE_CONSOLE);

    // The real binary takes the memory when the GUI says so (from the
    // smallest table, below the GUI's default).
    ENGINE e = engine_start();
    engine_send(e, "uci\nsetoption name Hash value 1\nisready\n");
    ASSERT_GE(engine_wait_for(e, "readyok\n", 10000), 0);
    long before = virtual_kb(e.pid);
    size_t from = e.out.size();
    engine_send(e, "setoption name Hash value 256\nisready\n");
    ASSERT_GE(engine_wait_for(e, "readyok\n", 10000, from), 0);
    long after = virtual_kb(e.pid);
    EXPECT_GE(after - before, 250L * 1024) << before << " -> " << after;
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
    // No complaint about a size (the line before uciok says what the defaults loaded).
    EXPECT_EQ(e.out.find("info string", e.out.find("uciok")), std::string::npos) << e.out;
}

TEST(UciOptions, ButtonsChecksSpinsAndUnknownNames) {
    use_mode(MODE_UCI);
    dispatch("setoption name Ponder value false");
    EXPECT_EQ(shell.ponder_on, 0);
    dispatch("setoption name Ponder value true");
    EXPECT_EQ(shell.ponder_on, 1);
    dispatch("setoption name OwnBook value false");
    EXPECT_EQ(book_on, 0);
    dispatch("setoption name OwnBook value maybe");  // no check value: as it was
    EXPECT_EQ(book_on, 0);
    dispatch("setoption name OwnBook value true");
    EXPECT_EQ(book_on, 1);
    // The book's own settings, as `book best|weighted|depth N` sets them.
    dispatch("setoption name Book Best Move value true");
    EXPECT_EQ(book_settings.best, 1);
    dispatch("setoption name Book Depth value 6");
    EXPECT_EQ(book_settings.depth, 6);
    dispatch("setoption name Book Depth value 1001");  // out of range: as it was
    EXPECT_EQ(book_settings.depth, 6);
    dispatch("setoption name Book Best Move value false");
    dispatch("setoption name Book Depth value 0");
    EXPECT_EQ(book_settings.best, 0);
    EXPECT_EQ(book_settings.depth, 0);
    // Move Overhead comes off the clock before the time is shared out.
    dispatch("setoption name Move Overhead value 640");
    EXPECT_EQ(search_limits.move_overhead, 640);
    set_time_control(0, 64640, 0);
    allocate_time();
    EXPECT_EQ(search_limits.soft_limit, 1000);
    dispatch("setoption name Move Overhead value 5001");
    EXPECT_EQ(search_limits.move_overhead, 640);
    dispatch("setoption name Move Overhead value 0");
    EXPECT_EQ(search_limits.move_overhead, 0);
    set_time_control(0, 300000, 0);
    use_mode(MODE_CONSOLE);

    TRANSCRIPT t = run_engine(
        "uci\nsetoption name Threads value 1\nsetoption name Threads value 2\nsetoption name Clear Hash\n"
        "setoption name Move Overhead value 100\nsetoption name Nonsense value 3\nsetoption name\nsetoption\n"
        "isready\nquit\n");
    std::string out = after_banner(t.out);
    EXPECT_EQ(out.substr(out.find("uciok\n") + 6),
              "info string No such option: Nonsense\ninfo string No such option: \nreadyok\n");
    EXPECT_EQ(t.status, 0);
}

// The book is used, or not, as the options say: a probe lists its moves.
TEST(UciOptions, BookFileAndOwnBook) {
    std::string dir = dir_with_book();
    struct {
        const char *options;
        bool booked;
    } cases[] = {
        {"setoption name Book File value book.bin\n", true},
        {"setoption name Book File value book.bin\nsetoption name OwnBook value false\n", false},
        {"setoption name Book File value book.bin\nsetoption name Book File value <empty>\n", false},
        {"setoption name Book File value book.bin\nsetoption name Book File value\n", false},
        {"", false},
    };
    for (auto &c : cases) {
        TRANSCRIPT t = run_engine(std::string("uci\n") + c.options + "position startpos\ngo wtime 1000 btime 1000\nquit\n",
                                  dir);
        bool listed = t.out.find("info string e2e4: games=2 winp=75.0%\n") != std::string::npos &&
                      t.out.find("info string d2d4: games=1 winp=0.0%\n") != std::string::npos;
        EXPECT_EQ(listed, c.booked) << c.options << t.out;
        EXPECT_NE(t.out.find("bestmove "), std::string::npos) << t.out;
    }
    TRANSCRIPT t = run_engine("uci\nsetoption name Book File value no such.bin\nisready\nquit\n", dir);
    EXPECT_NE(t.out.find("info string cannot open the book file no such.bin: the open book stays\nreadyok\n"),
              std::string::npos)
        << t.out;
}

// A parameter file changes the search; an empty name gives the built-in
// weights back, node for node; a file with a line of anything else is refused.
TEST(UciOptions, ParameterFile) {
    std::string dir = scratch_dir();
    write_file(dir, "p.ini", "# a comment\n\nevalparam 24 300\nevalparam 0  100 200 400 600 1200 10000 0\n");
    write_file(dir, "bad.ini", "evalparam 24 300\nhash trans 1M\n");
    write_file(dir, "short.ini", "evalparam 9 5\n");  // parameter 9 has two cells
    ENGINE e = engine_start(dir);
    engine_send(e, "omin 0\nuci\n");
    // One search from clean tables; its lines without their times.
    auto search = [&e](const std::string &option) {
        size_t from = e.out.size();
        engine_send(e, option + "ucinewgame\nposition startpos moves e2e4\ngo depth 6\n");
        EXPECT_GE(engine_wait_for(e, "bestmove ", 60000, from), 0) << e.out;
        return uci_info_lines(e.out.substr(from));
    };
    std::vector<std::vector<std::string>> searches;
    searches.push_back(search(""));
    searches.push_back(search("setoption name Parameter File value p.ini\n"));
    searches.push_back(search("setoption name Parameter File value <empty>\n"));
    searches.push_back(search("setoption name Parameter File value bad.ini\n"));
    searches.push_back(search("setoption name Parameter File value short.ini\n"));
    engine_send(e, "setoption name Parameter File value missing.ini\nisready\n");
    EXPECT_GE(engine_wait_for(e, "readyok\n", 10000), 0);
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
    TRANSCRIPT t{e.out, "", 0, dir};
    ASSERT_FALSE(searches[0].empty()) << t.out;
    EXPECT_NE(searches[1], searches[0]) << "the file's weights";
    EXPECT_EQ(searches[2], searches[0]) << "the built-in weights again";
    EXPECT_EQ(searches[3], searches[0]) << "a refused file changes nothing";
    EXPECT_EQ(searches[4], searches[0]) << "a refused file changes nothing";
    EXPECT_NE(t.out.find("info string bad.ini holds a line that is no evalparam line of the table: the weights are "
                         "left as they were\n"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("info string short.ini holds a line"), std::string::npos);
    EXPECT_NE(t.out.find("info string cannot open the parameter file missing.ini"), std::string::npos);

    // In process: the live table holds the file's values, then the defaults.
    int16_t tempo_before = tempo;
    use_mode(MODE_UCI);
    dispatch(("setoption name Parameter File value " + dir + "/p.ini").c_str());
    EXPECT_EQ(tempo, 300);
    EXPECT_EQ(piece_value[1], 200);
    dispatch("setoption name Parameter File value <empty>");
    EXPECT_EQ(tempo, tempo_before);
    EXPECT_EQ(piece_value[1], 400);
    use_mode(MODE_CONSOLE);
}

TEST(XboardOptions, FeaturesSetTheSameOptions) {
    std::string dir = dir_with_book();
    write_file(dir, "p.ini", "evalparam 24 300\n");
    TRANSCRIPT t = run_engine(
        "xboard\nprotover 2\noption Book File=book.bin\nbk\noption OwnBook=0\nbk\noption Book File=\nbk\n"
        "option Parameter File=p.ini\noption Move Overhead=50\noption Clear Hash\noption Nonsense=1\n"
        "option Book File=missing.bin\nmemory 16\nmemory lots\ncores 4\negtpath syzygy /tmp\nping 9\nquit\n",
        dir);
    std::string out = t.out.substr(t.out.find("feature done=1\n") + 15);
    EXPECT_EQ(out,
              // The book's moves, each on a line of its own, whatever OwnBook says.
              " d4 1 games, score 0.0%\n e4 2 games, score 75.0%\n\n"
              " d4 1 games, score 0.0%\n e4 2 games, score 75.0%\n\n"
              " no book moves\n\n"
              "Error (unknown option): Nonsense\n"
              "tellusererror cannot open the book file missing.bin: the open book stays\n"
              "Error (bad memory size): lots\n"
              // No library in the scratch folder: the path is not read, and the GUI is told.
              "# no endgame-table library (vekegbb.so): the tables of /tmp are not read\n"
              "pong 9\n");
    EXPECT_EQ(t.status, 0);

    use_mode(MODE_XBOARD);
    dispatch("memory 64");
    EXPECT_EQ(trans_table.bucket_count, (64u * 1048576 - 5u * 1048576 / 2) / 32);
    dispatch("memory 2");  // less than the other tables: the smallest transposition table
    EXPECT_EQ(trans_table.bucket_count, 1048576u / 32);
    dispatch("option Move Overhead=70");
    EXPECT_EQ(search_limits.move_overhead, 70);
    dispatch("option Move Overhead=0");
    use_mode(MODE_CONSOLE);
    dispatch("hash trans 1M");
}

// Retract Move: both sides' last moves are taken back and the engine plays on
// for the side it had.
TEST(XboardCommands, RemoveKeepsTheEngineSide) {
    TRANSCRIPT t = run_engine("xboard\nnew\neasy\nst 1\ne4\nremove\nd4\n");
    std::string out = after_banner(t.out);
    EXPECT_EQ(occurrences(out, "\nmove "), 2) << out;
    EXPECT_EQ(out.find("Illegal"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    // With force, remove leaves the engine playing neither side: the moves are
    // taken back and e4 can be played again.
    t = run_engine("xboard\nforce\ne4\ne5\nNf3\nremove\ne5\nNf3\nremove\nremove\ne4\nping 1\n");
    EXPECT_EQ(after_banner(t.out), "(vek)1. \npong 1\n");
}

TEST(XboardCommands, HintAfterTheMoveAndUnknownWordsWhilePondering) {
    ENGINE e = engine_start();
    engine_send(e, "xboard\nprotover 2\nnew\nhard\npost\nst 1\ne4\n");
    ASSERT_GE(engine_wait_for(e, "Hint: ", 20000), 0) << e.out;
    usleep(300000);
    size_t from = e.out.size();
    // Each answered at once; none stops the ponder search (which would print a
    // second Hint line when it starts again).
    engine_send(e, "foo\nhint\ncores 2\negtpath scorpio /nowhere\nbk\nping 3\nping 4\n");
    ASSERT_GE(engine_wait_for(e, "pong 4\n", 10000, from), 0) << e.out;
    usleep(300000);
    std::string during = e.out.substr(from);
    EXPECT_NE(during.find("Error (unknown command): foo\n"), std::string::npos) << during;
    EXPECT_NE(during.find("\n no book moves\n\n"), std::string::npos) << during;
    EXPECT_LT(during.find("pong 3\n"), during.find("pong 4\n"));
    std::smatch hint;
    std::string all = e.out;
    ASSERT_TRUE(std::regex_search(all, hint, std::regex("\nHint: ([^\n]+)\n")));
    EXPECT_NE(during.find("Hint: " + hint[1].str() + "\n"), std::string::npos) << "hint names the expected reply";
    EXPECT_EQ(occurrences(e.out, "Hint: "), 2) << e.out;  // the ponder line and the hint command
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
}

// Pings sent while the engine thinks are all answered, in order, after its move.
TEST(XboardCommands, EveryPingInOrder) {
    ENGINE e = engine_start();
    engine_send(e, "xboard\nprotover 2\nnew\neasy\nst 1\ne4\n");
    ASSERT_GE(engine_wait_for(e, "Depth          Time", 10000), 0) << e.out;
    std::string pings;
    for (int i = 1; i <= 50; i++) pings += "ping " + std::to_string(i) + "\n";
    engine_send(e, pings);
    ASSERT_GE(engine_wait_for(e, "pong 50\n", 20000), 0) << e.out;
    std::string expected = "";
    for (int i = 1; i <= 50; i++) expected += "pong " + std::to_string(i) + "\n";
    size_t move = e.out.find("\nmove ");
    ASSERT_NE(move, std::string::npos);
    std::string after = e.out.substr(e.out.find('\n', move + 1) + 1);
    EXPECT_EQ(after, expected) << e.out;
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
}

// Mate scores in the thinking lines: 100000 + N for a mate in N moves,
// -100000 - N for being mated; UCI keeps "score mate N".
TEST(XboardThinking, MateScores) {
    struct {
        const char *fen;
        const char *xboard, *uci;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", " +100001 ", " score mate 1 "},
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", " -100001 ", " score mate -1 "},
    };
    for (auto &c : cases) {
        // omin 0: lines for every iteration, however few nodes a mate takes.
        TRANSCRIPT t = run_engine(std::string("omin 0\nxboard\npost\nsetboard ") + c.fen + "\nst 1\ngo\n");
        EXPECT_NE(t.out.find(c.xboard), std::string::npos) << t.out;
        // A mate found is settled within a few plies: the search does not run
        // on to its last iteration, 128 plies, to print it there.
        if (c.xboard[1] == '+') {
            EXPECT_EQ(t.out.find("\n20 "), std::string::npos) << t.out;
        }
        EXPECT_EQ(t.out.find(" +32"), std::string::npos) << t.out;
        EXPECT_EQ(t.out.find(" -32"), std::string::npos) << t.out;
        t = run_engine(std::string("omin 0\nuci\nposition fen ") + c.fen + "\ngo movetime 1000\n");
        EXPECT_NE(t.out.find(c.uci), std::string::npos) << t.out;
    }
}

TEST(ConsoleInput, QuitAndMovesInAnyNotation) {
    TRANSCRIPT t = run_engine("quit\ndisplay\n");
    EXPECT_EQ(after_banner(t.out), "(vek)1. ");
    EXPECT_EQ(t.status, 0);
    // In analysis too, at the console and under xboard.
    for (const char *input : {"analyze\nquit\ndisplay\n", "xboard\nanalyze\nquit\nundo\n"}) {
        t = run_engine(input);
        EXPECT_EQ(t.out.find("quit"), std::string::npos) << t.out;
        EXPECT_EQ(t.out.find("+-----"), std::string::npos) << t.out;
        EXPECT_EQ(t.status, 0);
    }
    struct {
        const char *notation, *moves, *history;
    } cases[] = {
        {"san", "g1f3\nNf6\ng2g3\ng7g6\nBg2\nf8g7\ne1g1\nO-O\n", "1. Nf3\tNf6\n2. g3\tg6\n3. Bg2\tBg7\n4. O-O\tO-O\n"},
        {"coord", "Nf3\ng8f6\ng3\ng6\nBg2\nBg7\nO-O\ne8g8\n",
         "1. g1f3\tg8f6\n2. g2g3\tg7g6\n3. f1g2\tf8g7\n4. e1g1\te8g8\n"},
        {"lsan", "g1f3\nNg8-f6\ng3\ng7-g6\nf1g2\nBg7\ne1g1\n0-0\n",
         "1. Ng1-f3\tNg8-f6\n2. g2-g3\tg7-g6\n3. Bf1-g2\tBf8-g7\n4. Ke1-g1\tKe8-g8\n"},
    };
    for (auto &c : cases) {
        t = run_engine(std::string("force\nnotation ") + c.notation + "\n" + c.moves + "history\nexit\n");
        EXPECT_EQ(t.out.find("Illegal"), std::string::npos) << t.out;
        EXPECT_NE(t.out.find(c.history), std::string::npos) << t.out;
    }
}

// A 256 MB table holds a short search with room to spare; read as bytes, the
// same words gave a table of eight buckets, full at once.
TEST(ConsoleInput, HashSizeWordsAsTheManualSays) {
    struct {
        const char *size;
        double low, high;  // the fill after the search, percent
    } cases[] = {{"256m", 0.0, 5.0}, {"256", 100.0, 100.0}};
    for (auto &c : cases) {
        TRANSCRIPT t = run_engine(std::string("hash trans ") + c.size +
                                  "\nsetboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\nst 1\n"
                                  "go\nexit\n");
        EXPECT_NE(t.out.find(std::string("trans hash size set to ") + c.size + "\n"), std::string::npos) << t.out;
        std::smatch full;
        ASSERT_TRUE(std::regex_search(t.out, full, std::regex("full=([0-9.]+)%"))) << t.out;
        EXPECT_GE(std::stod(full[1]), c.low) << t.out;
        EXPECT_LE(std::stod(full[1]), c.high) << t.out;
    }
    dispatch("hash trans 256m");
    EXPECT_EQ(trans_table.bucket_count, 256u * 1048576 / 32);
    dispatch("hash trans 1M");
}

// From a script the next line waits for the command before it: a search and
// a test run go to their end.
TEST(ConsoleInput, ScriptLinesDoNotInterrupt) {
    TRANSCRIPT t = run_engine("st 1\ngo\nfoo\n");
    std::smatch time;
    ASSERT_TRUE(std::regex_search(t.out, time, std::regex("search: nodes=[0-9]+ q=[0-9.]+% time=([0-9.]+)"))) << t.out;
    EXPECT_GE(std::stod(time[1]), 0.5) << t.out;  // interrupted, it would end at once
    EXPECT_LT(t.out.find("search: nodes="), t.out.find("Illegal move (unrecognizable): foo\n"));

    std::string dir = scratch_dir();
    write_file(dir, "suite.epd",
               "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"mate1\";\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - bm Rxd5; id \"queen\";\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - am Kf2; id \"avoid\";\n");
    t = run_engine("test suite.epd 300\nexit\n", dir);
    EXPECT_NE(t.out.find("id=avoid am=Kf2"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("score=3/3 100.0%\n"), std::string::npos) << t.out;
    EXPECT_EQ(t.status, 0);
}
