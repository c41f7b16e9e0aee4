// What an analysis client reads: several best lines, and a scored line
// before every best move however short the search.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "transcript.h"

struct UCI_LINE {
    int depth, multipv, score;
    std::string first_move;
};

// The scored info lines of a UCI transcript (mate scores as +-100000 - N).
static std::vector<UCI_LINE> scored_lines(const std::string &out) {
    std::vector<UCI_LINE> found;
    std::regex line("^info depth ([0-9]+) seldepth [0-9]+( multipv ([0-9]+))? score (cp|mate) (-?[0-9]+) .* pv ([a-h][1-8][a-h][1-8][qrbn]?)");
    std::smatch m;
    for (const std::string &l : lines_of(out)) {
        if (!std::regex_search(l, m, line)) continue;
        int v = std::stoi(m[5]);
        if (m[4] == "mate") v = v > 0 ? 100000 - v : -100000 - v;
        found.push_back({std::stoi(m[1]), m[3].matched ? std::stoi(m[3]) : 1, v, m[6]});
    }
    return found;
}

TEST(MultiPv, ThreeLinesAtEveryDepthBestFirst) {
    TRANSCRIPT t = run_engine(
        "uci\nsetoption name MultiPV value 3\n"
        "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\ngo depth 7\n");
    std::map<int, std::vector<UCI_LINE>> by_depth;
    for (const UCI_LINE &l : scored_lines(t.out)) by_depth[l.depth].push_back(l);
    ASSERT_EQ(by_depth.size(), 7u) << t.out;
    for (auto &[depth, lines] : by_depth) {
        ASSERT_EQ(lines.size(), 3u) << "depth " << depth << "\n" << t.out;
        std::set<std::string> moves;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(lines[k].multipv, k + 1) << "depth " << depth;
            moves.insert(lines[k].first_move);
            if (k > 0) {
                EXPECT_LE(lines[k].score, lines[k - 1].score) << "depth " << depth << "\n" << t.out;
            }
        }
        EXPECT_EQ(moves.size(), 3u) << "depth " << depth << "\n" << t.out;
    }
    // The move played is the first line's of the last depth.
    EXPECT_NE(t.out.find("bestmove " + by_depth[7][0].first_move), std::string::npos) << t.out;
}

// More lines than moves: one line a move. Here the king has three.
TEST(MultiPv, MoreLinesThanLegalMoves) {
    TRANSCRIPT t = run_engine("uci\nsetoption name MultiPV value 5\nposition fen 7k/p7/P7/8/8/2r5/8/K7 w - - 0 1\n"
                              "go depth 4\n");
    std::vector<UCI_LINE> lines = scored_lines(t.out);
    ASSERT_EQ(lines.size(), 12u) << t.out;
    for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i].multipv, (int)(i % 3) + 1) << t.out;
    EXPECT_EQ(std::set<std::string>({lines[9].first_move, lines[10].first_move, lines[11].first_move}).size(), 3u);
    EXPECT_EQ(occurrences(t.out, "multipv 4"), 0) << t.out;
}

// The console shows the lines of a depth together, numbered; MultiPV 1 is
// the search of one line, node for node.
TEST(MultiPv, ConsoleCommandAndOneLineUnchanged) {
    TRANSCRIPT t = run_engine("multipv\nmultipv 0\nmultipv 2\nsd 3\nforce\nanalyze\n");
    EXPECT_NE(t.out.find("multipv 1\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Usage: multipv [lines]\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("multipv 2\n"), std::string::npos) << t.out;
    TRANSCRIPT one = run_engine("uci\nposition startpos moves e2e4\ngo depth 7\n");
    TRANSCRIPT set = run_engine("uci\nsetoption name MultiPV value 1\nposition startpos moves e2e4\ngo depth 7\n");
    auto tail = [](const std::string &out) {
        return std::regex_replace(out.substr(out.find("uciok")), std::regex(" (time|nps) [0-9]+"), "");
    };
    EXPECT_EQ(tail(one.out), tail(set.out));
    EXPECT_EQ(occurrences(one.out, "multipv"), 0);
}

// Every UCI search with legal moves sends a scored line before its move,
// however short it is.
TEST(ScoreAlways, UciShortSearches) {
    const char *cases[] = {
        "position startpos\ngo depth 1\n",
        "position fen 8/8/8/8/8/5k2/3p4/1K1R3r b - - 0 1\ngo depth 5\n",  // five pieces
        "position fen 8/5k2/8/8/3KP3/8/5p2/8 w - - 0 1\ngo depth 5\n",
        "position startpos\ngo nodes 1\n",
        "position startpos\ngo infinite\nstop\n",  // stopped at once
    };
    for (const char *c : cases) {
        TRANSCRIPT t = run_engine(std::string("uci\n") + c);
        size_t best = t.out.find("bestmove ");
        ASSERT_NE(best, std::string::npos) << c << t.out;
        std::string before = t.out.substr(0, best);
        EXPECT_TRUE(std::regex_search(before, std::regex("\ninfo depth [0-9]+ seldepth [0-9]+ score (cp|mate) -?[0-9]+ "
                                                         "time [0-9]+ nodes [0-9]+ nps [0-9]+ hashfull [0-9]+ "
                                                         "(tbhits [0-9]+ )?pv [a-h]")))
            << c << t.out;
    }
}

// Without a legal move there is no search: mated and stalemated positions get
// their score at depth 0, a refused position no line at all.
TEST(ScoreAlways, UciWithoutLegalMoves) {
    struct {
        const char *position, *line;
    } cases[] = {
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1\ngo depth 3\n", "info depth 0 score mate 0\n"},
        {"position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1\ngo depth 3\n", "info depth 0 score cp 0\n"},
        {"position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1\ngo infinite\nstop\n", "info depth 0 score cp 0\n"},
        {"position fen 7k/8/8/8/8/8/8/K5RR w - - 0 1\ngo depth 3\n", nullptr},  // Black is in check
    };
    for (const auto &c : cases) {
        TRANSCRIPT t = run_engine(std::string("uci\n") + c.position);
        size_t ok = t.out.find("uciok\n");
        ASSERT_NE(ok, std::string::npos) << t.out;
        std::string after = t.out.substr(ok);
        EXPECT_NE(after.find("\nbestmove (none)\n"), std::string::npos) << c.position << after;
        if (c.line) {
            EXPECT_NE(after.find(std::string("\n") + c.line + "bestmove (none)\n"), std::string::npos) << after;
            EXPECT_EQ(occurrences(after, "info depth"), 1) << after;
        } else {
            EXPECT_EQ(after.find("info depth"), std::string::npos) << after;
        }
    }
}

// go searchmoves: the search chooses among the moves named; words that are
// no legal move are named and left out, and with none legal all are searched.
TEST(ChosenMoves, UciSearchmoves) {
    TRANSCRIPT t = run_engine("uci\nposition startpos\ngo depth 4 searchmoves a2a3\n");
    EXPECT_NE(t.out.find("bestmove a2a3"), std::string::npos) << t.out;
    for (const UCI_LINE &l : scored_lines(t.out)) EXPECT_EQ(l.first_move, "a2a3") << t.out;
    t = run_engine("uci\nposition startpos\ngo depth 3 searchmoves e2e5\n");
    EXPECT_NE(t.out.find("info string searchmoves: e2e5 is no legal move here: left out\n"), std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("info string searchmoves: no legal move named: all moves are searched\n"), std::string::npos);
    EXPECT_EQ(occurrences(t.out, "bestmove "), 1);
    // Two moves named, one of them twice, with a word between; the list ends at a keyword.
    t = run_engine("uci\nsetoption name MultiPV value 3\nposition startpos\n"
                   "go searchmoves g1f3 zz e2e4 g1f3 depth 3\n");
    std::vector<UCI_LINE> lines = scored_lines(t.out);
    ASSERT_EQ(lines.size(), 6u) << t.out;
    for (const UCI_LINE &l : lines) EXPECT_TRUE(l.first_move == "g1f3" || l.first_move == "e2e4") << t.out;
    EXPECT_EQ(occurrences(t.out, "is no legal move here"), 1) << t.out;
    // The next go searches every move again.
    t = run_engine("uci\nposition startpos\ngo depth 2 searchmoves a2a3\ngo depth 2\n");
    EXPECT_EQ(occurrences(t.out, "bestmove a2a3"), 1) << t.out;
    // The console's way, in the analysis of a position where one move wins the queen.
    t = run_engine("setboard 4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1\nsearchmoves Ke2 Kf1 e9\nsd 4\ngo\n");
    EXPECT_NE(t.out.find("e9 is no legal move here: left out\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("searchmoves: Ke2 Kf1\n"), std::string::npos) << t.out;
    EXPECT_TRUE(std::regex_search(t.out, std::regex("\\(vek\\)1\\. K(e2|f1)\n"))) << t.out;
}

// xboard analysis: exclude and include change the moves searched, and the
// analysis starts again with them.
TEST(ChosenMoves, XboardExcludeInclude) {
    ENGINE e = engine_start();
    engine_send(e, "xboard\nprotover 2\npost\nsetboard 4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1\nanalyze\n");
    ASSERT_GE(engine_wait_for(e, "\n6 ", 20000), 0) << e.out;
    ASSERT_GE(engine_wait_for(e, "\n", 2000, e.out.rfind("\n6 ") + 1), 0);
    EXPECT_NE(e.out.find("Qxd5"), std::string::npos) << e.out;
    // Each change starts the analysis again; a ping answered during the new
    // one marks where its lines begin.
    engine_send(e, "exclude Qxd5\nexclude e2e9\nping 4\n");
    ASSERT_GE(engine_wait_for(e, "pong 4\n", 20000), 0) << e.out;
    size_t from = e.out.find("pong 4\n");
    ASSERT_GE(engine_wait_for(e, "\n6 ", 20000, from), 0) << e.out.substr(from);
    EXPECT_NE(e.out.find("Error (no legal move): exclude e2e9\n"), std::string::npos) << e.out;
    std::string excluded = e.out.substr(from);
    EXPECT_EQ(excluded.find("Qxd5"), std::string::npos) << excluded;
    engine_send(e, "exclude all\ninclude Kf2\nping 5\n");
    ASSERT_GE(engine_wait_for(e, "pong 5\n", 20000), 0) << e.out;
    from = e.out.find("pong 5\n");
    ASSERT_GE(engine_wait_for(e, "\n6 ", 20000, from), 0) << e.out.substr(from);
    std::string one = e.out.substr(from);
    for (const std::string &l : lines_of(one))
        if (std::regex_search(l, std::regex("^[0-9]+ [-+][0-9]+ "))) {
            EXPECT_NE(l.find(". Kf2"), std::string::npos) << l;
        }
    engine_send(e, "include all\nping 6\n");
    ASSERT_GE(engine_wait_for(e, "pong 6\n", 20000), 0) << e.out;
    from = e.out.find("pong 6\n");
    ASSERT_GE(engine_wait_for(e, "Qxd5", 20000, from), 0) << e.out.substr(from);
    engine_send(e, "exit\nquit\n");
    EXPECT_EQ(engine_finish(e), 0);
}

// go mate N searches until a mate of that length or shorter is proved; the
// console's mate says what it found.
TEST(MateSearch, UciAndConsole) {
    const std::string fen = "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1";  // 1. Ra6+ mates in three
    ENGINE e = engine_start();
    engine_send(e, "uci\nposition fen " + fen + "\ngo mate 3\n");
    ASSERT_GE(engine_wait_for(e, "bestmove ", 30000), 0) << e.out;
    EXPECT_NE(e.out.find("bestmove f6a6"), std::string::npos) << e.out;
    std::vector<UCI_LINE> lines = scored_lines(e.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().score, 100000 - 3) << e.out;
    EXPECT_EQ(lines.back().first_move, "f6a6");
    // A depth bounds it, and ends it where there is no mate.
    size_t from = e.out.size();
    engine_send(e, "position startpos\ngo mate 2 depth 4\n");
    ASSERT_GE(engine_wait_for(e, "bestmove ", 30000, from), 0) << e.out;
    EXPECT_NE(e.out.find("info depth 4 ", from), std::string::npos) << e.out.substr(from);
    EXPECT_EQ(e.out.find("info depth 5 ", from), std::string::npos) << e.out.substr(from);
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);

    TRANSCRIPT t = run_engine("setboard " + fen + "\nsd 12\nmate 3\nmate 2\nmate\nmate 0\nforce\n");
    EXPECT_NE(t.out.find("mate in 3: 1. Ra6+"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("no mate in 2 found\n"), std::string::npos) << t.out;
    EXPECT_EQ(occurrences(t.out, "Usage: mate moves\n"), 2) << t.out;
    EXPECT_EQ(t.out.find("(vek)1... "), std::string::npos) << "nothing is played";
}

// Past three seconds the GUI is told which root move is searched; hashfull
// is a per mille figure that grows with the search.
TEST(ScoreAlways, CurrmoveAndHashfull) {
    ENGINE e = engine_start();
    // An open search, so that a slow (sanitized, loaded) build still reaches a
    // root move begun after the first three seconds.
    engine_send(e, "uci\nposition startpos\ngo infinite\n");
    ASSERT_GE(engine_wait_for(e, " currmovenumber ", 30000), 0) << e.out;
    engine_send(e, "stop\n");
    ASSERT_GE(engine_wait_for(e, "bestmove ", 20000), 0) << e.out;
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
    EXPECT_TRUE(std::regex_search(e.out, std::regex("\ninfo depth [0-9]+ currmove [a-h][1-8][a-h][1-8] currmovenumber "
                                                    "([1-9]|1[0-9]|20)\n")))
        << e.out;
    std::smatch m;
    std::string last;
    for (const std::string &l : lines_of(e.out))
        if (std::regex_search(l, m, std::regex(" hashfull ([0-9]+) "))) last = m[1];
    ASSERT_FALSE(last.empty());
    EXPECT_GT(std::stoi(last), 0);
    EXPECT_LE(std::stoi(last), 1000);
}

// A mate search with no other limit goes on through whatever the GUI sends
// meanwhile (isready answered at once, lines that are no command passed
// over) until stop or quit.
TEST(MateSearch, OnlyStopOrQuitEndsAnOpenOne) {
    for (const char *end : {"stop\n", "quit\n"}) {
        ENGINE e = engine_start();
        engine_send(e, "uci\nposition startpos\ngo mate 3\n");
        ASSERT_GE(engine_wait_for(e, "info depth 5 ", 30000), 0) << e.out;
        size_t from = e.out.size();
        engine_send(e, "isready\n");
        ASSERT_GE(engine_wait_for(e, "readyok\n", 5000, from), 0) << e.out;
        engine_send(e, "debug on\nnosuchword 1 2\n\nregister later\nisready\n");
        ASSERT_GE(engine_wait_for(e, "readyok\n", 5000, e.out.find("readyok\n", from) + 1), 0) << e.out;
        EXPECT_LT(engine_wait_for(e, "bestmove", 1500, from), 0) << e.out.substr(from);
        engine_send(e, end);
        EXPECT_GE(engine_wait_for(e, "bestmove ", 20000, from), 0) << e.out.substr(from);
        EXPECT_EQ(engine_finish(e), 0);
        EXPECT_EQ(occurrences(e.out, "bestmove "), 1) << e.out;
    }
}

// The output minimum still holds at the console and under xboard (UCI is
// shown every line): a line is printed once the search has passed it, and a
// search that never does shows its last line once, to a GUI only.
TEST(OutputMinimum, ConsoleAndXboardKeepIt) {
    auto nodes_of_lines = [](const std::string &out, const std::regex &line) {
        std::vector<long> nodes;
        std::smatch m;
        for (const std::string &l : lines_of(out))
            if (std::regex_search(l, m, line)) nodes.push_back(std::stol(m[1]));
        return nodes;
    };
    const std::regex xboard_line("^[0-9]+ [-+][0-9]+ [0-9]+ ([0-9]+) ");
    const std::regex console_line("^[ \\[] *[0-9]+/ *[0-9]+\\]? .*\\(([0-9]+)\\)$");
    const std::regex uci_line("^info depth .* nodes ([0-9]+) ");
    auto until = [](const std::string &out, const std::string &mark) { return out.substr(0, out.find(mark)); };
    // UCI: every line, from the first node on.
    std::vector<long> uci = nodes_of_lines(run_engine("uci\nposition startpos\ngo depth 3\n").out, uci_line);
    ASSERT_GE(uci.size(), 3u);
    EXPECT_LE(uci.front(), 100);
    for (int omin : {0, 100, 10000}) {
        std::string set = "omin " + std::to_string(omin) + "\n";
        std::vector<long> xb = nodes_of_lines(
            until(run_engine(set + "xboard\nprotover 2\npost\nsd 3\ngo\n").out, "\nmove "), xboard_line);
        std::vector<long> con = nodes_of_lines(until(run_engine(set + "sd 3\ngo\n").out, "(pondering)"), console_line);
        if (omin == 0) {
            EXPECT_EQ(xb.size(), uci.size());
            EXPECT_GE(con.size(), 3u);
        }
        if (omin == 100) {
            ASSERT_FALSE(xb.empty());
            ASSERT_FALSE(con.empty());
            EXPECT_LT(xb.size(), uci.size());
            for (long n : xb) EXPECT_GT(n, 100);
            for (long n : con) EXPECT_GT(n, 100);
        }
        if (omin == 10000) {
            // The search ends below it: xboard gets its last line once, the console none.
            ASSERT_EQ(xb.size(), 1u);
            EXPECT_EQ(xb[0], uci.back());
            EXPECT_TRUE(con.empty());
        }
    }
}
