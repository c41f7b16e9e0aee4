// Win, draw and loss rates in the output: UCI_ShowWDL puts "wdl W D L" after
// the score of every info line, and the console's `wdl on` puts them into
// `eval` and its search lines; off, nothing of them shows.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "transcript.h"

struct RATES {
    std::string score;  // "cp 23", "mate -1"
    int win, draw, loss;
};

// The rates of every scored info line; `unrated` counts scored lines without them.
static std::vector<RATES> rated_lines(const std::string &out, int *unrated) {
    std::vector<RATES> found;
    std::regex rated(" score ((cp|mate) -?[0-9]+) wdl ([0-9]+) ([0-9]+) ([0-9]+) time [0-9]+ ");
    std::smatch m;
    *unrated = 0;
    for (const std::string &l : lines_of(out)) {
        if (l.rfind("info ", 0) != 0 || l.find(" score ") == std::string::npos) continue;
        if (!std::regex_search(l, m, rated)) {
            ++*unrated;
            continue;
        }
        found.push_back({m[1], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])});
    }
    return found;
}

TEST(ShowWdl, EveryInfoLineCarriesRatesSummingToAThousand) {
    for (const char *lines : {"1", "3"}) {
        SCOPED_TRACE(std::string("MultiPV ") + lines);
        TRANSCRIPT t = run_engine(std::string("uci\nsetoption name UCI_ShowWDL value true\nsetoption name MultiPV value ") +
                                  lines +
                                  "\nposition fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n"
                                  "go depth 6\n");
        int unrated = 0;
        std::vector<RATES> found = rated_lines(t.out, &unrated);
        EXPECT_EQ(unrated, 0) << t.out;
        ASSERT_GE(found.size(), 6u) << t.out;
        for (const RATES &r : found) {
            EXPECT_EQ(r.win + r.draw + r.loss, 1000) << r.score << "\n" << t.out;
            // A middle-game score of a few centipawns is far from certain.
            EXPECT_GT(r.draw, 0) << r.score;
            EXPECT_GT(r.win, 100) << r.score;
            EXPECT_GT(r.loss, 100) << r.score;
        }
        EXPECT_NE(t.out.find("bestmove "), std::string::npos) << t.out;
    }
}

TEST(ShowWdl, OffByDefaultAndWhenSetOff) {
    const std::string position = "position startpos moves e2e4 e7e5\ngo depth 5\n";
    for (const std::string &input : {"uci\n" + position,
                                     "uci\nsetoption name UCI_ShowWDL value true\nsetoption name UCI_ShowWDL value false\n" +
                                         position,
                                     // The console's switch does not carry over to a GUI, which is told the default.
                                     "wdl on\nuci\n" + position}) {
        TRANSCRIPT t = run_engine(input);
        int unrated = 0;
        EXPECT_TRUE(rated_lines(t.out, &unrated).empty()) << t.out;
        EXPECT_GE(unrated, 5) << t.out;
        EXPECT_EQ(t.out.find(" wdl ", t.out.find("uciok")), std::string::npos) << t.out;
    }
    // A value that is no check value changes nothing, and says so.
    TRANSCRIPT t = run_engine("uci\nsetoption name UCI_ShowWDL value sometimes\n" + position);
    EXPECT_NE(t.out.find("info string UCI_ShowWDL: sometimes is neither true nor false"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find(" wdl "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("option name UCI_ShowWDL type check default false\n"), std::string::npos) << t.out;
}

// A mate is certain: 1000 0 0 for the side that mates, 0 0 1000 for the side mated.
TEST(ShowWdl, MateScoresAreCertain) {
    struct {
        const char *fen, *want;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", " score mate 1 wdl 1000 0 0 "},
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", " score mate -1 wdl 0 0 1000 "},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", " score mate 1 wdl 1000 0 0 "},
    };
    for (auto &c : cases) {
        TRANSCRIPT t = run_engine(std::string("uci\nsetoption name UCI_ShowWDL value true\nposition fen ") + c.fen +
                                  "\ngo depth 5\n");
        EXPECT_NE(t.out.find(c.want), std::string::npos) << c.fen << "\n" << t.out;
        int unrated = 0;
        for (const RATES &r : rated_lines(t.out, &unrated)) {
            if (r.score.rfind("mate", 0) == 0) {
                EXPECT_TRUE(r.win == 1000 || r.loss == 1000) << r.score;
            }
        }
        EXPECT_EQ(unrated, 0) << t.out;
    }
}

// The console: `eval` gains a line after its score, the search lines the
// rates after theirs; `wdl off` (or a wrong word) brings back the plain lines.
TEST(ShowWdl, ConsoleEvalAndSearchLines) {
    TRANSCRIPT t = run_engine("wdl\neval\nwdl on\neval\nwdl maybe\nwdl\nwdl off\neval\nexit\n");
    EXPECT_NE(after_banner(t.out).find("(vek)1. wdl off\n(vek)1. +0.10\n(vek)1. wdl on\n(vek)1. +0.10\nWDL "),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("Usage: wdl [on | off]\n(vek)1. wdl on\n(vek)1. wdl off\n(vek)1. +0.10\n(vek)1. "),
              std::string::npos)
        << t.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t.out, m, std::regex("\nWDL ([0-9]+) ([0-9]+) ([0-9]+)\n"))) << t.out;
    EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[2]) + std::stoi(m[3]), 1000);
    EXPECT_EQ(occurrences(t.out, "WDL "), 1) << t.out;

    TRANSCRIPT search = run_engine("omin 0\nwdl on\nsd 4\ngo\n");
    int lines = 0;
    std::regex line("^(\\s|\\[)\\s?[0-9]+/\\s?[0-9]+\\]? +[0-9.:]+ +[-+][0-9.]+  WDL ([0-9]+) ([0-9]+) ([0-9]+)   1\\. ");
    for (const std::string &l : lines_of(search.out)) {
        if (!std::regex_search(l, m, line)) continue;
        lines++;
        EXPECT_EQ(std::stoi(m[2]) + std::stoi(m[3]) + std::stoi(m[4]), 1000) << l;
    }
    EXPECT_GE(lines, 4) << search.out;
    // Off, the lines are as they always were.
    TRANSCRIPT plain = run_engine("omin 0\nsd 4\ngo\n");
    EXPECT_EQ(plain.out.find("WDL"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("   1. "), std::string::npos) << plain.out;
    // xboard's thinking lines keep their fields, whatever the console set.
    TRANSCRIPT xboard = run_engine("omin 0\nwdl on\nxboard\npost\nsd 4\ngo\n");
    EXPECT_NE(xboard.out.find("\n4 "), std::string::npos) << xboard.out;
    EXPECT_EQ(xboard.out.find("WDL"), std::string::npos) << xboard.out;
}
