// tools/spsa.py, the SPSA fit of a set's cells to games: a run writes its
// state and the fitted set after every round, a second run goes on from the
// next round, and a cell list it cannot use is refused before anything is
// written. The games are the real engine's under the real referee, at a
// fixed depth so that they take a fraction of a second.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "transcript.h"

static const std::string SPSA = std::string(VEK_SOURCE_DIR) + "/tools/spsa.py";
static const std::string SET = std::string(VEK_SOURCE_DIR) + "/params/strong.ini";

struct RUN {
    int status;
    std::string out;  // standard output and error
};

// The tool with `args` after the set (SET unless given), the engine and referee under test and
// two openings of DIR/openings.txt.
static RUN spsa(const std::string &dir, const std::string &args, const std::string &set = SET) {
    std::string command = "python3 '" + SPSA + "' --set '" + set + "' --engine '" VEK_BINARY "' --referee '" VEK_REFEREE
                          "' --openings '" + dir + "/openings.txt' --depth 2 --games 2 " + args + " 2>&1; echo \"exit $?\"";
    std::string out = command_output(command);
    size_t at = out.rfind("exit ");
    RUN r{-1, out};
    if (at != std::string::npos) r.status = atoi(out.c_str() + at + 5), r.out = out.substr(0, at);
    return r;
}

static bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static std::string evalparam_line(const std::string &text, int row) {
    std::string want = "evalparam " + std::to_string(row) + " ";
    for (const std::string &line : lines_of(text))
        if (line.compare(0, want.size(), want) == 0) return line;
    return "";
}

static const char *OPENINGS = "e2e4 e7e5 g1f3 b8c6\nd2d4 d7d5 c2c4 e7e6\n";

static bool have_python() {
    return !command_output("command -v python3").empty();
}

TEST(Spsa, WritesEachRoundAndGoesOnFromTheNext) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    std::string dir = scratch_dir(), out = dir + "/run";
    write_file(dir, "openings.txt", OPENINGS);
    // One cell with the set's start, one with its own.
    write_file(dir, "cells.txt", "# row cell start min max c a\n28 1 40 200 25 100\n29 1 4 1 10 2 3  # a comment\n");
    std::string args = "--cells '" + dir + "/cells.txt' --out '" + out + "'";

    RUN first = spsa(dir, args + " --rounds 1");
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("round 1/1: plus "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("budget: 1 round of 2, 2 games to play"), std::string::npos) << first.out;
    std::string state = read_file(out + "/state.json");
    EXPECT_NE(state.find("\"rounds\": 1,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"games\": 2,"), std::string::npos) << state;
    std::string set = read_file(SET), fitted = read_file(out + "/fitted.ini");
    // The fitted set is the set with the fitted cells alone changed.
    ASSERT_EQ(lines_of(fitted).size(), lines_of(set).size()) << fitted;
    for (int row : {0, 1, 25, 26, 27, 30, 48, 49}) EXPECT_EQ(evalparam_line(fitted, row), evalparam_line(set, row)) << row;
    std::vector<std::string> r28 = lines_of(evalparam_line(fitted, 28) + "\n");
    ASSERT_EQ(r28.size(), 1u);
    EXPECT_EQ(r28[0].compare(0, 16, "evalparam 28  6 "), 0) << r28[0];
    EXPECT_NE(read_file(out + "/log.txt").find("round 1/1"), std::string::npos);

    RUN second = spsa(dir, args + " --rounds 2");
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("rounds 2..2 of 2 games at depth 2"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("resumed"), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("round 1/"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("round 2/2: plus "), std::string::npos) << second.out;
    state = read_file(out + "/state.json");
    EXPECT_NE(state.find("\"rounds\": 2,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"games\": 4,"), std::string::npos) << state;

    // Done: a third run plays nothing; another cell list in the same folder is refused.
    RUN third = spsa(dir, args + " --rounds 2");
    EXPECT_EQ(third.status, 0) << third.out;
    EXPECT_NE(third.out.find("2 rounds already played"), std::string::npos) << third.out;
    write_file(dir, "other.txt", "28 1 40 150 25 100\n");
    RUN other = spsa(dir, "--cells '" + dir + "/other.txt' --out '" + out + "' --rounds 3");
    EXPECT_EQ(other.status, 2) << other.out;
    EXPECT_NE(other.out.find("fits other cells or bounds"), std::string::npos) << other.out;
    EXPECT_EQ(read_file(out + "/state.json"), state);
}

TEST(Spsa, RefusesWhatItCannotUseAndWritesNothing) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    std::string dir = scratch_dir();
    write_file(dir, "openings.txt", OPENINGS);
    struct CASE {
        const char *cells;  // nullptr: no cells file
        const char *message;
    } cases[] = {
        {"28 1 200 40 25 100\n", "MIN 200 is above MAX 40"},
        {"28 2 40 200 25 100\n", "row 28 has cells 0..1, not 2"},
        {"3 1 0 10 1 1\n", "row 3 has cells 0..0, not 1"},
        {"70 0 0 10 1 1\n", "row 70 is not in the set"},
        {"28 1 40 200 25\n", "want ROW CELL [START] MIN MAX C A"},
        {"28 one 40 200 25 100\n", "are integers"},
        {"28 1 20 40 200 25 100\n", "the start 20 of row 28 cell 1 is outside 40..200"},
        {"28 1 40 200 0 100\n", "C and A are above 0"},
        {"28 1 40 200 25 100\n28 1 40 200 25 100\n", "cells.txt:2: row 28 cell 1 is named twice"},
        {"# nothing\n", "names no cell"},
        {nullptr, "no cells file"},
    };
    int n = 0;
    for (const CASE &c : cases) {
        std::string out = dir + "/run" + std::to_string(n++);
        if (c.cells) write_file(dir, "cells.txt", c.cells);
        else unlink((dir + "/cells.txt").c_str());
        RUN r = spsa(dir, "--cells '" + dir + "/cells.txt' --out '" + out + "' --rounds 1");
        EXPECT_EQ(r.status, 2) << (c.cells ? c.cells : "(none)") << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << (c.cells ? c.cells : "(none)") << r.out;
        EXPECT_FALSE(exists(out)) << "a refused run made " << out;
    }
    // A missing set, and a folder inside the source tree.
    write_file(dir, "cells.txt", "28 1 40 200 25 100\n");
    RUN r = spsa(dir, "--cells '" + dir + "/cells.txt' --out '" + dir + "/x' --rounds 1", dir + "/none.ini");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("no parameter set"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir + "/x"));
    RUN inside = spsa(dir, "--cells '" + dir + "/cells.txt' --out '" VEK_SOURCE_DIR "/build/spsa-test' --rounds 1");
    EXPECT_EQ(inside.status, 2) << inside.out;
    EXPECT_NE(inside.out.find("inside the source tree"), std::string::npos) << inside.out;
}
