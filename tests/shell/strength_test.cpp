// Play at a set strength: the options and the console's elo, what a limited
// search plays, and that with the limit off the engine is as strong as ever.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "search/strength.h"
#include "transcript.h"

// The moves of every "bestmove" line, in order.
static std::vector<std::string> best_moves(const std::string &out) {
    std::vector<std::string> moves;
    std::regex best("^bestmove ([a-h][1-8][a-h][1-8][qrbn]?)");
    std::smatch m;
    for (const std::string &l : lines_of(out))
        if (std::regex_search(l, m, best)) moves.push_back(m[1]);
    return moves;
}

// `times` searches of `search` (position and go) after `setup`, each sent
// once the last move is in, as a GUI sends them (a line that waits stops a
// UCI search); the whole output.
static std::string searches(const std::string &setup, const std::string &search, int times) {
    ENGINE e = engine_start();
    engine_send(e, setup);
    for (int i = 0; i < times; i++) {
        size_t from = e.out.size();
        engine_send(e, search);
        if (engine_wait_for(e, "bestmove ", 60000, from) < 0) break;
        engine_wait_for(e, "\n", 2000, e.out.find("bestmove ", from));
    }
    engine_finish(e);
    return e.out;
}

TEST(Strength, AnnouncedToBothProtocolsAndRefusedOutOfRange) {
    TRANSCRIPT uci = run_engine(
        "uci\nsetoption name UCI_Elo value 1399\nsetoption name UCI_Elo value 2601\nsetoption name UCI_Elo value x\n"
        "setoption name UCI_LimitStrength value maybe\n");
    EXPECT_NE(uci.out.find("option name UCI_LimitStrength type check default false\n"), std::string::npos) << uci.out;
    EXPECT_NE(uci.out.find("option name UCI_Elo type spin default 1500 min 1400 max 2600\n"), std::string::npos);
    EXPECT_NE(uci.out.find("info string UCI_Elo: 1399 is no number from 1400 to 2600: the option is left as it was"),
              std::string::npos)
        << uci.out;
    EXPECT_EQ(occurrences(uci.out, "is no number from 1400 to 2600"), 3) << uci.out;
    EXPECT_NE(uci.out.find("UCI_LimitStrength: maybe is neither true nor false"), std::string::npos) << uci.out;

    TRANSCRIPT xb = run_engine("xboard\nprotover 2\noption UCI_Elo=9999\n");
    EXPECT_NE(xb.out.find("feature option=\"UCI_LimitStrength -check 0\"\n"), std::string::npos) << xb.out;
    EXPECT_NE(xb.out.find("feature option=\"UCI_Elo -spin 1500 1400 2600\"\n"), std::string::npos) << xb.out;
    EXPECT_NE(xb.out.find("tellusererror UCI_Elo: 9999 is no number"), std::string::npos) << xb.out;

    // The console: wrong input changes nothing; the options and elo are one setting.
    TRANSCRIPT con = run_engine("elo\nelo 1399\nelo 2601\nelo 15OO\nelo 1600 1700\nelo\nelo 1800\nelo\nelo off\nelo\n");
    const char *usage = "Usage: elo [N | off] (N from 1400 to 2600)\n";
    EXPECT_EQ(occurrences(con.out, usage), 4) << con.out;
    EXPECT_EQ(occurrences(con.out, "elo off (full strength; a limit would play at 1500)\n"), 2) << con.out;
    EXPECT_EQ(occurrences(con.out, "elo 1800\n"), 2) << con.out;
    EXPECT_NE(con.out.find("elo off (full strength; a limit would play at 1800)\n"), std::string::npos) << con.out;
    // Values in range are taken without a word.
    TRANSCRIPT both = run_engine("uci\nsetoption name UCI_Elo value 2100\nsetoption name UCI_LimitStrength value true\n"
                                 "quit\n");
    EXPECT_EQ(both.out.find("info string", both.out.find("uciok")), std::string::npos) << both.out;
}

// Off, whatever the level says, every search is today's, line for line.
TEST(Strength, OffIsFullStrengthLineForLine) {
    auto tail = [](const std::string &out) {
        return std::regex_replace(out.substr(out.find("uciok")), std::regex(" (time|nps) [0-9]+"), "");
    };
    for (const char *search : {"position startpos moves e2e4 e7e5\ngo depth 8\n",
                               "position startpos moves d2d4\ngo wtime 2000 btime 2000 nodes 20000\n"}) {
        TRANSCRIPT plain = run_engine(std::string("uci\n") + search);
        TRANSCRIPT off = run_engine(std::string("uci\nsetoption name UCI_Elo value 1400\n") + search);
        TRANSCRIPT again = run_engine(std::string("uci\nsetoption name UCI_LimitStrength value true\n"
                                                  "setoption name UCI_Elo value 1400\n"
                                                  "setoption name UCI_LimitStrength value false\n") +
                                      search);
        EXPECT_EQ(tail(plain.out), tail(off.out));
        EXPECT_EQ(tail(plain.out), tail(again.out));
        EXPECT_EQ(occurrences(plain.out, "bestmove "), 1) << plain.out;
    }
}

// A limited search stops at its level's budget, shows the lines asked for
// (one, unnumbered), plays a legal move, and draws the same moves from the
// same commands; its moves vary, as a person's do.
TEST(Strength, LowLevelPlaysQuicklyAndDeterministically) {
    const std::string setup = "uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1400\n";
    const std::string search = "position startpos\ngo wtime 600000 btime 600000 winc 0 binc 0\n";
    std::string first = searches(setup, search, 12), second = searches(setup, search, 12);
    std::vector<std::string> moves = best_moves(first);
    ASSERT_EQ(moves.size(), 12u) << first;
    EXPECT_EQ(moves, best_moves(second));
    const std::set<std::string> legal = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                         "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    std::set<std::string> chosen;
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(legal.count(moves[i]), 1u) << moves[i];
        chosen.insert(moves[i]);
    }
    EXPECT_GE(chosen.size(), 2u) << first;
    EXPECT_EQ(occurrences(first, "multipv"), 0) << first;
    // A depth asked for is no more than the level's either.
    TRANSCRIPT deep = run_engine(setup + "position startpos moves e2e4\ngo depth 20\n");
    EXPECT_EQ(occurrences(deep.out, "bestmove "), 1) << deep.out;
    first += deep.out;
    // Far from the depth asked or the minutes on the clock: the budget ended
    // each search, well inside its ceiling.
    uint64_t budget = strength_level(1400).nodes;
    std::regex info("^info depth ([0-9]+) .* nodes ([0-9]+) ");
    std::smatch m;
    int deepest = 0;
    for (const std::string &l : lines_of(first)) {
        if (!std::regex_search(l, m, info)) continue;
        deepest = std::max(deepest, std::stoi(m[1]));
        EXPECT_LE(std::stoull(m[2]), 8 * budget) << l;
    }
    EXPECT_GT(deepest, 0);
    EXPECT_LT(deepest, 10) << first;
}

// Near the top the choice never throws a queen away nor misses one: in each
// position one move wins or saves the queen, and every draw plays it, at the
// strongest limited levels and at 2400 (full strength).
TEST(Strength, StrongLevelsNeverBlunderAQueen) {
    struct CASE {
        const char *fen;
        std::regex good;
    } cases[] = {
        // Nc7+ forks king and queen; nothing else wins anything.
        {"q3k3/5ppp/8/1N6/8/8/PPP5/4K3 w - - 0 1", std::regex("^b5c7$")},
        // The queen, attacked by a pawn, must go, and not where it is taken
        // (c5, f6, g7, d8).
        {"r5k1/5ppp/1p6/2p5/3Q4/8/5PPP/6K1 w - - 0 1", std::regex("^d4(?!c5|f6|g7|d8)[a-h][1-8]$")},
    };
    for (CASE &c : cases)
        for (const char *elo : {"2000", "2200", "2400"}) {
            std::string out = searches(std::string("uci\nsetoption name UCI_LimitStrength value true\n"
                                                   "setoption name UCI_Elo value ") + elo + "\n",
                                       std::string("position fen ") + c.fen + "\ngo wtime 20000 btime 20000\n", 6);
            std::vector<std::string> moves = best_moves(out);
            ASSERT_EQ(moves.size(), 6u) << out;
            for (const std::string &m : moves)
                EXPECT_TRUE(std::regex_match(m, c.good)) << elo << ", " << c.fen << ": " << m << "\n" << out;
        }
}

// Analysis stays at full strength: go infinite searches on past the budget
// of a set level, and so does the console's analyze.
TEST(Strength, AnalysisIsFullStrength) {
    ENGINE e = engine_start();
    engine_send(e, "uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1400\n"
                   "position startpos moves e2e4\ngo infinite\n");
    ASSERT_GE(engine_wait_for(e, "info depth 8 ", 30000), 0) << e.out;
    engine_send(e, "stop\n");
    ASSERT_GE(engine_wait_for(e, "bestmove ", 5000), 0) << e.out;
    // A ponder search at the level waits at its budget for the move; a
    // ponderhit plays at once.
    size_t from = e.out.size();
    engine_send(e, "position startpos moves e2e4 e7e5\ngo ponder wtime 600000 btime 600000\n");
    ASSERT_GE(engine_wait_for(e, "info depth ", 5000, from), 0) << e.out.substr(from);
    usleep(300000);
    EXPECT_EQ(e.out.find("bestmove", from), std::string::npos) << e.out.substr(from);
    engine_send(e, "ponderhit\n");
    EXPECT_GE(engine_wait_for(e, "bestmove ", 2000, from), 0) << e.out.substr(from);
    EXPECT_EQ(e.out.find("info depth 8 ", from), std::string::npos) << e.out.substr(from);
    EXPECT_EQ(engine_finish(e), 0);
}

// Two limited VEKs play a game under the referee, from a quick clock: every
// move legal, no time lost.
TEST(Strength, LimitedGameUnderTheReferee) {
    std::string dir = scratch_dir();
    for (const char *side : {"w", "b"}) {
        mkdir((dir + "/" + side).c_str(), 0755);
        write_file(dir + "/" + side, "VEK.ini", side[0] == 'w' ? "elo 1400\n" : "elo 2000\n");
    }
    std::string command = std::string("'") + VEK_REFEREE + "' --white '" VEK_BINARY "' --black '" VEK_BINARY +
                          "' --bproto uci --wdir " + dir + "/w --bdir " + dir + "/b --tc 20+0.2 --log " + dir +
                          "/traffic.log 2>&1";
    std::string result = command_output(command);
    EXPECT_EQ(result.rfind("result ", 0), 0u) << result;
    EXPECT_NE(result.find(" fault none"), std::string::npos) << result << read_file(dir + "/traffic.log");
}
