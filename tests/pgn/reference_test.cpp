// The game database against pgn-extract, when it is installed (Debian's
// pgn-extract; bench/agreement/pgn-database.sh installs it): the same games found by
// tag, and the same tags and moves read back from what save wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "transcript.h"

static const char PGN_EXTRACT[] = "/usr/games/pgn-extract";

// The corpus with a tag VekGame holding each game's number, so that
// pgn-extract's output names its games. Its games are all of one day; with
// `spread_years` game n is dated in the year 2000 + n % 25.
static std::string numbered_corpus(const std::string &dir, int spread_years = 0) {
    std::istringstream in(read_file(std::string(VEK_SOURCE_DIR) + "/tests/data/games.pgn"));
    std::string out;
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        if (spread_years && line.rfind("[Date \"", 0) == 0 && line.size() > 11)
            line = "[Date \"" + std::to_string(2000 + n % 25) + line.substr(11);
        out += line + "\n";
        if (line.rfind("[Event ", 0) == 0) out += "[VekGame \"" + std::to_string(++n) + "\"]\n";
    }
    write_file(dir, "numbered.pgn", out);
    return dir + "/numbered.pgn";
}


static std::set<int> vek_found(const std::string &dir, const std::string &query) {
    TRANSCRIPT t = run_engine("open numbered.pgn\nfind " + query + "\nlist 1 100000\nexit\n", dir);
    std::set<int> games;
    std::istringstream in(t.out);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find_first_not_of(' ');
        if (at == 0 || at == std::string::npos || !isdigit((unsigned char)line[at])) continue;
        games.insert(std::stoi(line.substr(at)));
    }
    return games;
}

static std::set<int> pgn_extract_found(const std::string &dir, const std::string &arguments) {
    std::string out = command_output(std::string(PGN_EXTRACT) + " -s " + arguments + " '" + dir + "/numbered.pgn' 2>/dev/null");
    std::set<int> games;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[VekGame \"", 0) == 0) games.insert(std::stoi(line.substr(10)));
    return games;
}

// VEK's find and pgn-extract's tag matching select the same games, and some.
static void expect_same_games(const std::string &dir, const char *query, const char *arguments) {
    std::set<int> want = pgn_extract_found(dir, arguments);
    EXPECT_EQ(vek_found(dir, query), want) << query << " against " << arguments;
    EXPECT_FALSE(want.empty()) << arguments;
}

TEST(PgnReference, FindSelectsWhatPgnExtractSelects) {
    if (access(PGN_EXTRACT, X_OK) != 0) GTEST_SKIP() << "pgn-extract is not installed";
    std::string dir = scratch_dir();
    numbered_corpus(dir);
    struct {
        const char *query;
        const char *arguments;
    } cases[] = {
        {"player phalanx", "-Tpphalanx"},
        {"white fairymax", "-Twfairymax"},
        {"black stockfish-3", "-Tbstockfish-3"},
        {"result 1-0", "-Tr1-0"},
        {"result black", "-Tr0-1"},
        {"result draw", "-Tr1/2"},
        {"player gnuchess-uci result 1-0", "-Tpgnuchess-uci -Tr1-0"},
        {"year 2026", "-Td2026"},
    };
    for (const auto &c : cases) expect_same_games(dir, c.query, c.arguments);

    numbered_corpus(dir, 1);
    const struct {
        const char *query;
        const char *arguments;
    } years[] = {
        {"year 2003", "-Td2003"},
        {"year 2010-2012", "-Td2010 -Td2011 -Td2012"},
        {"year 0-2004", "-Tdb2005"},
        {"year 2021-9999", "-Tda2020"},
        {"year 2019 player phalanx", "-Td2019 -Tpphalanx"},
    };
    for (const auto &c : years) expect_same_games(dir, c.query, c.arguments);
}

TEST(PgnReference, SavedGamesKeepTheirTagsAndMoves) {
    if (access(PGN_EXTRACT, X_OK) != 0) GTEST_SKIP() << "pgn-extract is not installed";
    std::string dir = scratch_dir();
    std::string numbered = numbered_corpus(dir);
    std::string input = "open numbered.pgn\n";
    for (int i = 1; i <= 443; i++) input += "load " + std::to_string(i) + "\nsave saved.pgn\n";
    TRANSCRIPT t = run_engine(input + "exit\n", dir, 120);
    ASSERT_EQ(t.status, 0);
    // Tags and moves as pgn-extract reads them, comments, annotations and
    // variations left out.
    std::string original = command_output(std::string(PGN_EXTRACT) + " -s -C -N -V '" + numbered + "' 2>/dev/null");
    std::string saved = command_output(std::string(PGN_EXTRACT) + " -s -C -N -V '" + dir + "/saved.pgn' 2>/dev/null");
    ASSERT_GT(original.size(), 100000u);
    EXPECT_EQ(saved, original);
}
