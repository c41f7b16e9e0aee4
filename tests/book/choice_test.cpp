// The choice of a book move: the draw by games, the probe's output at the
// console and under xboard, its guards against bad files, the settings and
// the seed, when a game's searches ask the book, and the book commands
// through the real binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "book/choice.h"
#include "book/vek.h"
#include "search/root.h"
#include "search/search.h"
#include "search/testsuite.h"
#include "search/timectl.h"
#include "shell/shell.h"
#include "book_fixture.h"
#include "transcript.h"

TEST_F(Book, PickGivesTheFirstMoveOneValueMoreThanItsGames) {
    const BOOK_CHOICE choices[] = {{mv("e2e4"), 30, 0, 0, 0}, {mv("d2d4"), 10, 0, 0, 0}};
    int first = 0, second = 0;
    for (int r = 0; r < 40; r++) {
        int i = book_pick(choices, 2, r);
        ASSERT_GE(i, 0);
        (i == 0 ? first : second)++;
    }
    EXPECT_EQ(first, 31);
    EXPECT_EQ(second, 9);
}

TEST_F(Book, ProbeListsRootMovesInListOrderWithTheirStatistics) {
    // d4 is written first, but the listing follows the root list; a record of
    // another position (wrong parent bits) is not listed.
    uint64_t e4 = child_key(mv("e2e4")), d4 = child_key(mv("d2d4"));
    open_book(record_bytes(d4, 1, 0, 0) + record_bytes(e4 ^ 0x0001000000000000ULL, 5, 5, 5) +
              record_bytes(e4, 3, 1, 2));
    int first_e4 = -1, first_d4 = -1;
    for (int i = 0; i < root_count; i++) {
        if ((root_moves[i].move & MOVE_MASK) == mv("e2e4")) first_e4 = i;
        if ((root_moves[i].move & MOVE_MASK) == mv("d2d4")) first_d4 = i;
    }
    std::string e4_line = std::string(move_text(mv("e2e4"))) + ": games=6 winp=66.7%\n";
    std::string d4_line = std::string(move_text(mv("d2d4"))) + ": games=1 winp=100.0%\n";
    pv[0][0] = 0;
    int answer = 0;
    std::string out = probe_output(&answer);
    EXPECT_EQ(out, first_e4 < first_d4 ? e4_line + d4_line : d4_line + e4_line);
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(pv[0][0] == mv("e2e4") || pv[0][0] == mv("d2d4"));
    // The probe played nothing.
    EXPECT_EQ(game_moves_made(), 0);
}

TEST_F(Book, ProbeInXboardModeIsOneThinkingLine) {
    uint64_t e4 = child_key(mv("e2e4")), nf3 = child_key(mv("g1f3"));
    open_book(record_bytes(nf3, 2, 2, 2) + record_bytes(e4, 30, 0, 0));
    shell.mode = MODE_XBOARD;
    std::string out = probe_output();
    int ie4 = -1, inf3 = -1;
    for (int i = 0; i < root_count; i++) {
        if ((root_moves[i].move & MOVE_MASK) == mv("e2e4")) ie4 = i;
        if ((root_moves[i].move & MOVE_MASK) == mv("g1f3")) inf3 = i;
    }
    std::string a = std::string(move_text(mv("e2e4"))) + "=30", b = std::string(move_text(mv("g1f3"))) + "=6";
    EXPECT_EQ(out, "0 0 0 0 (" + (ie4 < inf3 ? a + " " + b : b + " " + a) + ")\n");
}

// The draw follows the games: over many probes each move is chosen about as
// often as its share.
TEST_F(Book, ProbeDrawIsWeightedByGames) {
    uint64_t e4 = child_key(mv("e2e4")), d4 = child_key(mv("d2d4"));
    open_book(record_bytes(e4, 10, 10, 10) + record_bytes(d4, 5, 5, 0));
    int e4_count = 0, n = 2000;
    testing::internal::CaptureStdout();
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(book_probe(), 1);
        if (pv[0][0] == mv("e2e4")) e4_count++;
    }
    std::string out = testing::internal::GetCapturedStdout();
    // The first listed move takes one value more than its games (r <= games):
    // 31 of 40 when e4 is listed first, 29 of 40 when d4 is.
    std::string e4_name = move_text(mv("e2e4")), d4_name = move_text(mv("d2d4"));
    ASSERT_NE(out.find(e4_name), std::string::npos) << out.substr(0, 200);
    ASSERT_NE(out.find(d4_name), std::string::npos) << out.substr(0, 200);
    double share = out.find(d4_name) < out.find(e4_name) ? 29.0 / 40 : 31.0 / 40;
    EXPECT_NEAR((double)e4_count / n, share, 0.05);
}

// Damaged or foreign files: nothing crashes, and whatever is offered is a legal move.
TEST_F(Book, ProbeSurvivesBadFilesAndOffersOnlyLegalMoves) {
    uint64_t e4 = child_key(mv("e2e4"));
    std::string good = record_bytes(e4, 3, 0, 0);
    std::string garbage;
    uint64_t x = 0x9e3779b97f4a7c15ULL;
    for (int i = 0; i < 16 * 5000 + 7; i++) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        garbage += (char)(x >> 24);
    }
    // Records of the right parent with every counter sign and size.
    std::string odd_counts = record_bytes(child_key(mv("d2d4")), -5, 1, 1) +
                             record_bytes(child_key(mv("c2c4")), 0, 0, 0) +
                             record_bytes(child_key(mv("g1f3")), -32768, -32768, -32768);
    std::string many;
    for (int i = 0; i < 5000; i++) many += good;
    struct CASE {
        const char *name;
        std::string bytes;
        int answer;  // -1: either
    };
    const CASE cases[] = {
        {"empty", "", 0},
        {"shorter than a record", good.substr(0, 9), 0},
        {"a record and a piece", good + good.substr(0, 5), 1},
        {"garbage", garbage, -1},
        {"garbage then a record", garbage.substr(0, 16 * 300) + good, 1},
        {"counters no bookc writes", odd_counts, 0},
        {"the same record 5000 times", many, 1},
    };
    for (const CASE &t : cases) {
        open_book(t.bytes);
        pv[0][0] = 0;
        int answer = 0;
        probe_output(&answer);
        if (t.answer >= 0) {
            EXPECT_EQ(answer, t.answer) << t.name;
        }
        if (answer) {
            EXPECT_TRUE(is_valid_move(pv[0][0]) && is_legal(pv[0][0])) << t.name;
        } else {
            EXPECT_EQ(pv[0][0], 0u) << t.name;
        }
    }
}

// A record for the position after an illegal move (the pinned knight's) is never offered.
TEST_F(Book, ProbeNeverOffersAnIllegalMove) {
    set_position("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    uint64_t parent = board.hashkey;
    set_position("4k3/4r3/8/8/8/5N2/8/4K3 b - - 1 1");  // the knight gone from the e-file
    uint64_t illegal = (board.hashkey & 0x0000ffffffffffffULL) | (parent & 0xffff000000000000ULL);
    set_position("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    open_book(record_bytes(illegal, 50, 0, 0));
    pv[0][0] = 0;
    int answer = 1;
    EXPECT_EQ(probe_output(&answer), "");
    EXPECT_EQ(answer, 0);
}

TEST_F(Book, BookpWithoutBookMovesPrintsNothingAndChangesNothing) {
    open_book(record_bytes(child_key(mv("e2e4")), 3, 0, 0));
    ASSERT_TRUE(make_move(mv("d2d4")));
    uint64_t key = board.hashkey;
    pv[0][0] = mv("a2a3");
    testing::internal::CaptureStdout();
    dispatch("bookp");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(pv[0][0], mv("a2a3"));
    EXPECT_EQ(board.hashkey, key);
    EXPECT_EQ(game_moves_made(), 1);
    // No book open at all: the same.
    fclose(book_file);
    book_file = nullptr;
    testing::internal::CaptureStdout();
    dispatch("bookp");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The book answers timed searches only, and never while the benchmark runs.
TEST_F(Book, SearchAsksTheBookOnlyWhenItMay) {
    open_book(record_bytes(child_key(mv("e2e4")), 3, 0, 0));
    const SEARCH_LIMITS saved_limits = search_limits;
    int saved_post = shell.post, saved_interval = shell.stop_interval;
    shell.post = 0;
    shell.stop_interval = 1 << 30;
    shell.input_line[0] = 0;
    search_limits.depth_limit = 2 * 4;
    struct CASE {
        int state, on;
        int from_book;
    };
    const CASE cases[] = {
        {ENGINE_THINKING, 1, 1}, {ENGINE_TESTING, 1, 0},  {ENGINE_THINKING, 0, 0},
        {ENGINE_PONDERING, 1, 0}, {ENGINE_ANALYZING, 1, 0}, {ENGINE_INFINITE, 1, 0},
    };
    for (const CASE &t : cases) {
        set_position(START_FEN);
        build_root_list();
        shell.engine_state = t.state;
        book_on = t.on;
        search_limits.soft_limit = search_limits.hard_limit = 0;
        testing::internal::CaptureStdout();
        // Searches without a time limit end only on input: a waiting line
        // stops them before their first node.
        int endless = t.state == ENGINE_PONDERING || t.state == ENGINE_ANALYZING || t.state == ENGINE_INFINITE;
        if (endless) strcpy(shell.input_line, "stop");
        shell_search();
        std::string out = testing::internal::GetCapturedStdout();
        shell.input_line[0] = 0;
        if (t.from_book) {
            EXPECT_EQ((pv[0][0] & MOVE_MASK), mv("e2e4")) << t.state;
            EXPECT_EQ(search_stats.nodes + search_stats.qnodes, 0u) << t.state;
            EXPECT_EQ(pv[0][1], 0u);
            EXPECT_NE(out.find("games=3"), std::string::npos) << t.state;
        } else {
            EXPECT_EQ(out.find("games="), std::string::npos) << t.state << " " << t.on;
            if (endless) {
                EXPECT_EQ(pv[0][0], 0u) << t.state;
            } else {
                EXPECT_GT(search_stats.nodes + search_stats.qnodes, 0u) << t.on;
            }
        }
    }
    // The root search itself never asks the book: only the shell does.
    set_position(START_FEN);
    build_root_list();
    shell.engine_state = ENGINE_THINKING;
    book_on = 1;
    search_limits.soft_limit = search_limits.hard_limit = 0;
    testing::internal::CaptureStdout();
    search_root();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("games="), std::string::npos);
    EXPECT_GT(search_stats.nodes + search_stats.qnodes, 0u);
    // The benchmark searches with the book open, then leaves it on.
    book_on = 1;
    uint64_t with_book = bench_position_nodes(0, 3);
    EXPECT_EQ(book_on, 1);
    fclose(book_file);
    book_file = nullptr;
    EXPECT_EQ(bench_position_nodes(0, 3), with_book);
    EXPECT_GT(with_book, 0u);
    shell.post = saved_post;
    search_limits = saved_limits;
    shell.stop_interval = saved_interval;
    shell.engine_state = ENGINE_IDLE;
}

// An unordered book is read when it is opened, not at every probe: emptied
// on disk afterwards, it still answers, with the same lines.
TEST_F(Book, UnorderedBookIsReadOnceWhenOpened) {
    uint64_t e4 = child_key(mv("e2e4")), d4 = child_key(mv("d2d4"));
    open_book(record_bytes(d4, 1, 0, 0) + record_bytes(e4, 3, 1, 2) + record_bytes(d4, 2, 0, 0));
    std::string before = probe_output();
    EXPECT_EQ(occurrences(before, "\n"), 3) << before;
    FILE *f = fopen((dir + "/b.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(probe_output(), before);
}

// The settings at the console: what `book` prints and what it refuses.
TEST_F(Book, SettingsAtTheConsole) {
    open_book(record_bytes(child_key(mv("e2e4")), 3, 0, 0) + record_bytes(child_key(mv("d2d4")), 1, 0, 0));
    struct CASE {
        const char *line, *out;
    };
    const char *usage = "Usage: book [on|off|best|weighted|depth moves|seed number]\n";
    const CASE cases[] = {
        {"book off", ""},
        {"book best", ""},
        {"book depth 12", ""},
        {"book seed 42", ""},
        {"book", "book off, best move, depth 12 moves, seed 42\nopen book: VEK records, 2 records\n"},
        {"book on", ""},
        {"book weighted", ""},
        {"book depth 0", ""},
        {"book", "book on, weighted draw, depth 0 (no limit), seed 42\nopen book: VEK records, 2 records\n"},
        {"book x", usage},
        {"book on off", usage},
        {"book depth", usage},
        {"book depth -1", usage},
        {"book depth x", usage},
        {"book seed", usage},
        {"book seed -5", usage},
    };
    for (const CASE &t : cases) {
        testing::internal::CaptureStdout();
        dispatch(t.line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), t.out) << t.line;
    }
    // Refused lines changed nothing.
    EXPECT_EQ(book_on, 1);
    EXPECT_EQ(book_settings.best, 0);
    EXPECT_EQ(book_settings.depth, 0);
}

// `book best` plays the move of the most games, every time.
TEST_F(Book, BestPlaysTheMostGames) {
    open_book(record_bytes(child_key(mv("e2e4")), 10, 0, 0) + record_bytes(child_key(mv("d2d4")), 10, 10, 10) +
              record_bytes(child_key(mv("c2c4")), 29, 0, 0));
    book_settings.best = 1;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(book_probe(), 1);
        ASSERT_EQ(pv[0][0], mv("d2d4"));
    }
    testing::internal::GetCapturedStdout();
}

// A fixed seed repeats the draws; another seed draws otherwise.
TEST_F(Book, SeedRepeatsTheDraw) {
    open_book(record_bytes(child_key(mv("e2e4")), 10, 0, 0) + record_bytes(child_key(mv("d2d4")), 10, 0, 0) +
              record_bytes(child_key(mv("c2c4")), 10, 0, 0));
    auto draws = [](uint64_t seed) {
        book_set_seed(seed);
        std::vector<MOVE> moves;
        testing::internal::CaptureStdout();
        for (int i = 0; i < 40; i++) {
            book_probe();
            moves.push_back(pv[0][0]);
        }
        testing::internal::GetCapturedStdout();
        return moves;
    };
    EXPECT_EQ(draws(7), draws(7));
    EXPECT_NE(draws(7), draws(8));
}

// A game's searches: the book off, its depth in moves, and no more probes
// after BOOK_MISSES_MAX misses in a row until the next game.
TEST_F(Book, GameProbesFollowTheSettings) {
    set_position(START_FEN);
    uint64_t e4 = child_key(mv("e2e4"));
    ASSERT_TRUE(make_move(mv("d2d4")));
    ASSERT_TRUE(make_move(mv("d7d5")));
    uint64_t c4 = child_key(mv("c2c4"));
    open_book(record_bytes(e4, 3, 0, 0) + record_bytes(c4, 3, 0, 0));
    struct STEP {
        const char *moves;  // from the start; "new" before them starts a new game
        int on, depth;
        int answer;
    };
    const STEP steps[] = {
        {"", 1, 0, 1},
        {"", 0, 0, 0},            // off
        {"d2d4 d7d5", 1, 1, 0},   // past one move each
        {"d2d4 d7d5", 1, 2, 1},
        {"new d2d4", 1, 0, 0},   // a new game (an earlier ply): three misses...
        {"d2d4", 1, 0, 0},
        {"d2d4", 1, 0, 0},
        {"d2d4 d7d5", 1, 0, 0},  // ...so no probe here, where the book has c4
        {"new", 1, 0, 1},        // a new game asks again
        {"d2d4 d7d5", 1, 0, 1},
    };
    testing::internal::CaptureStdout();
    for (const STEP &t : steps) {
        std::string moves = t.moves;
        // "new" only says so: the earlier ply tells the book.
        if (moves.compare(0, 3, "new") == 0) moves = moves.substr(3);
        set_position(START_FEN);
        std::istringstream in(moves);
        for (std::string m; in >> m;) ASSERT_TRUE(make_move(mv(m.c_str()))) << m;
        book_on = t.on;
        book_settings.depth = t.depth;
        EXPECT_EQ(book_probe_game(), t.answer) << t.moves << " " << t.on << " " << t.depth;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(book_misses, 0);
    // `new` (and UCI's ucinewgame) starts a new game outright, even when the
    // next game's first probe comes at a later ply than the last one.
    book_misses = BOOK_MISSES_MAX;
    dispatch("new");
    EXPECT_EQ(book_misses, 0);
}

// After a book move the next search has no score to compare with: it stops
// at its soft limit instead of running on as if the score had changed.
TEST_F(Book, SearchAfterABookMoveStopsAtItsSoftLimit) {
    open_book(record_bytes(child_key(mv("e2e4")), 3, 0, 0));
    int saved_post = shell.post;
    shell.post = 0;
    shell.engine_state = ENGINE_THINKING;
    last_search_score = 120;
    testing::internal::CaptureStdout();
    shell_search();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pv[0][0], mv("e2e4"));
    EXPECT_EQ(last_search_score, (int)LAST_SCORE_NONE);

    const SEARCH_LIMITS saved_limits = search_limits;
    int saved_start = search_start, saved_iteration = iteration_depth;
    search_limits.depth_limit = 0;
    search_limits.node_limit = 0;
    search_limits.time_control.tc_fixed = 0;
    search_limits.soft_limit = 1000;
    search_limits.hard_limit = 100000;
    iteration_depth = 16;
    iteration_scores[4] = 40;
    iteration_changes[4] = 1;
    shell.input_line[0] = 0;
    struct CASE {
        int last_score, stop;
    };
    // 1100 ms of 1000: a score 40 above the last one would earn a quarter more.
    const CASE cases[] = {{LAST_SCORE_NONE, 1}, {0, 0}, {40, 1}};
    for (const CASE &t : cases) {
        last_search_score = t.last_score;
        search_start = clock_ms() - 1100;
        EXPECT_EQ(stop_test(), t.stop) << t.last_score;
    }
    search_limits = saved_limits;
    search_start = saved_start;
    iteration_depth = saved_iteration;
    last_search_score = 0;
    shell.post = saved_post;
}

TEST(BookCommands, LoadAndProbeAtTheConsole) {
    std::string dir = scratch_dir();
    set_position(START_FEN);
    // Positions after 1.e4 and after 1.d4, and after 1.e4 e5 for the second probe.
    uint64_t start = board.hashkey;
    make_move(mv("e2e4"));
    uint64_t after_e4 = board.hashkey;
    make_move(mv("e7e5"));
    uint64_t after_e5 = board.hashkey;
    set_position(START_FEN);
    make_move(mv("d2d4"));
    uint64_t after_d4 = board.hashkey;
    set_position(nullptr);
    write_file(dir, "b.bin",
               record_bytes(book_key(after_e4, start), 2, 1, 1) + record_bytes(book_key(after_d4, start), 0, 1, 0) +
                   record_bytes(book_key(after_e5, after_e4), 0, 0, 4));
    // The engine plays Black: after 1.e4 its search takes e5 from the book.
    TRANSCRIPT t = run_engine(
        "bookl\nbookl a b\nbookl missing.bin\nbookp\nbookl .\nbookl b.bin\nbookp\ne4\nbookp\nexit\n", dir);
    EXPECT_EQ(t.status, 0);
    std::string out = after_banner(t.out);
    EXPECT_NE(out.find("(vek)1. Usage: bookl book_file\n(vek)1. Usage: bookl book_file\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Trying opening book missing.bin... missing.bin: file not found.\n(vek)1. (vek)1. "),
              std::string::npos)
        << out;
    // A directory is no book either, and the message says so.
    EXPECT_NE(out.find("Trying opening book .... .: not a regular file.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Trying opening book b.bin... successful.\n"), std::string::npos) << out;
    // In the start position the two first moves, in root-list order; after e4 Black's e5.
    size_t e4 = out.find("e4: games=4 winp=62.5%"), d4 = out.find("d4: games=1 winp=0.0%");
    EXPECT_NE(e4, std::string::npos) << out;
    EXPECT_NE(d4, std::string::npos) << out;
    // bookp marks the one move it would play.
    EXPECT_EQ(occurrences(out.substr(0, out.find("e5: games")), " (chosen)\n"), 1) << out;
    EXPECT_NE(out.find("(vek)1. e5: games=4 winp=50.0%\n(vek)1... e5\n"), std::string::npos) << out;
    // After 1.e4 e5 the book knows nothing: the last bookp prints nothing.
    EXPECT_NE(out.find("(vek)1... e5\n(vek)2. (vek)2. "), std::string::npos) << out;
    // Under xboard the book's line reads as thinking output, then the move is played.
    t = run_engine("bookl b.bin\nxboard\nprotover 2\nnew\ngo\n", dir);
    out = t.out;
    size_t line = out.find("\n0 0 0 0 (d4=1 e4=4)\nmove ");
    EXPECT_NE(line, std::string::npos) << out;
    EXPECT_TRUE(out.find("move d4\n", line) != std::string::npos || out.find("move e4\n", line) != std::string::npos);
    EXPECT_EQ(out.find("Depth", line), std::string::npos) << out;  // no search after the book move
}

// Without a seed each run draws its own moves: two runs of forty draws from
// the corpus book differ.
TEST(BookCommands, EachRunDrawsItsOwnMoves) {
    std::string input = "bookl " + std::string(VEK_SOURCE_DIR) + "/tests/data/games-polyglot.bin\n";
    for (int i = 0; i < 40; i++) input += "bookp\n";
    std::string runs[2];
    for (std::string &chosen : runs) {
        std::istringstream out(run_engine(input + "exit\n").out);
        for (std::string line; std::getline(out, line);)
            if (line.find(" (chosen)") != std::string::npos)
                chosen += (line.compare(0, 5, "(vek)") ? line : line.substr(line.find(". ") + 2)) + "\n";
        EXPECT_EQ(occurrences(chosen, "\n"), 40);
    }
    EXPECT_NE(runs[0], runs[1]);
    // With the seed fixed they are the same.
    std::string fixed[2];
    for (std::string &out : fixed) out = run_engine("book seed 99\n" + input + "exit\n").out;
    EXPECT_EQ(fixed[0], fixed[1]);
}
