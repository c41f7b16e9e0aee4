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
            if (k > 0) EXPECT_LE(lines[k].score, lines[k - 1].score) << "depth " << depth << "\n" << t.out;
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
