// The opening drawer: distinct legal walks of the book, the same lines from
// the same seed, excluded lines left out, and clear refusals.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "transcript.h"

// Runs the opening drawer through the shell and judges it by the text it prints. One test replays
// the drawn lines on the shared global board and compares runs that differ in seed or exclusions;
// the other feeds it bad arguments and looks for the message and a failing status. The replay
// resets the board before each line, so a line that broke off early cannot spoil the next.
static const std::string BOOK = std::string(VEK_SOURCE_DIR) + "/tests/data/games-polyglot.bin";

// Error output is merged in, so a complaint from the tool shows up as a wrong line count and in
// the failure text.
static std::string drawn(const std::string &args) {
    return command_output(std::string(VEK_OPENINGS) + " " + args + " 2>&1");
}

// Each move found is played before the next word is read, so legality is judged in the position
// reached. A line of legal moves still fails if its length is not `plies`.
static bool plays_legally(const std::string &line, int plies) {
    set_position(nullptr);
    std::istringstream in(line);
    int n = 0;
    for (std::string word; in >> word; n++) {
        MOVE list[MAX_MOVES], *end = gen_moves(list);
        legal_moves(list, &end);
        MOVE found = 0;
        for (MOVE *m = list; m < end; m++) {
            MOVE mv = *m & MOVE_MASK;
            // The low three bits of a square are its file, the rest its rank: 12 gives 4 and 1, so
            // "e2".
            std::string c = {(char)('a' + (move_from(mv) & 7)), (char)('1' + (move_from(mv) >> 3)),
                             (char)('a' + (move_to(mv) & 7)), (char)('1' + (move_to(mv) >> 3))};
            if (move_promotion(mv)) c += "nbrq"[move_promotion(mv) - KNIGHT];
            if (c == word) found = mv;
        }
        if (!found || !make_move(found)) return false;
    }
    set_position(nullptr);
    return n == plies;
}

TEST(Openings, DistinctLegalWalksFromTheSeed) {
    std::string first = drawn("--book " + BOOK + " --count 20 --plies 6 --seed 5");
    std::vector<std::string> lines = lines_of(first);
    ASSERT_EQ(lines.size(), 20u) << first;
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 20u) << first;
    for (const std::string &l : lines) EXPECT_TRUE(plays_legally(l, 6)) << l;
    EXPECT_EQ(drawn("--book " + BOOK + " --count 20 --plies 6 --seed 5"), first);
    EXPECT_NE(drawn("--book " + BOOK + " --count 20 --plies 6 --seed 6"), first);

    // Lines of the excluded file, cut to the plies drawn, are never drawn.
    std::string dir = scratch_dir();
    // The first line is two plies longer than those drawn, so it matches only once cut to six.
    write_file(dir, "taken.txt", lines[0] + " e1e2 e8e7\n" + lines[1] + "\n");
    // Seed 5 again, because that seed drew both excluded lines before.
    std::vector<std::string> again =
        lines_of(drawn("--book " + BOOK + " --count 20 --plies 6 --seed 5 --exclude " + dir + "/taken.txt"));
    ASSERT_EQ(again.size(), 20u);
    for (const std::string &l : again) {
        EXPECT_NE(l, lines[0]);
        EXPECT_NE(l, lines[1]);
    }
}

TEST(Openings, RefusalsSayWhy) {
    struct CASE {
        std::string args, says;
    } cases[] = {
        {"--count 5", "--book is needed"},
        {"--book " + BOOK + " --count 0", "--count: not understood"},
        {"--book " + BOOK + " --plies x", "--plies: not understood"},
        {"--book " + std::string(VEK_SOURCE_DIR) + "/tests/data/games.pgn", "neither a VEK nor a Polyglot book"},
        {"--book /nonexistent/book.bin", "not readable"},
        {"--book " + BOOK + " --exclude /nonexistent/lines.txt", "cannot read /nonexistent/lines.txt"},
        // The small book holds a few dozen lines of six plies, not thousands.
        {"--book " + BOOK + " --count 5000 --plies 6", "distinct lines of 6 plies found"},
    };
    for (const CASE &c : cases) {
        // The shell appends the exit status to the captured text, where both checks can read it.
        std::string out = command_output(std::string(VEK_OPENINGS) + " " + c.args + " 2>&1; echo status $?");
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
        EXPECT_EQ(out.find("status 0"), std::string::npos) << c.args << "\n" << out;
    }
}
