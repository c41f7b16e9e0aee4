// The opening book: the record bytes, the key, the building table, the dump's
// filters, the probe's output and draw, its guards against bad files, and
// when the search asks the book.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/print.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "search/book.h"
#include "search/root.h"
#include "search/search.h"
#include "search/testsuite.h"
#include "search/timectl.h"
#include "shell/shell.h"
#include "transcript.h"

static const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

static int sq(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
static MOVE mv(const char *text) { return make_move_word(sq(text), sq(text + 2)); }

// The bytes of a record, laid out by hand.
static std::string record_bytes(uint64_t key, int wins, int losses, int draws) {
    std::string s;
    for (int i = 0; i < 8; i++) s += (char)(unsigned char)(key >> (8 * i));
    for (int v : {wins, losses, draws, 0}) {
        s += (char)(unsigned char)((uint16_t)v & 0xff);
        s += (char)(unsigned char)((uint16_t)v >> 8);
    }
    return s;
}

// The key of the position after `move` from the current one, formed from
// FEN keys rather than by the probe's code.
static uint64_t child_key(MOVE move) {
    uint64_t parent = board.hashkey;
    make_move(move);
    uint64_t child = board.hashkey;
    unmake_move();
    return (child & 0x0000ffffffffffffULL) | (parent & 0xffff000000000000ULL);
}

class Book : public testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        dir = scratch_dir();
        shell.mode = MODE_CONSOLE;
        install_commands();
        set_position(START_FEN);
        build_root_list();
    }
    void TearDown() override {
        if (book_file) fclose(book_file);
        book_file = nullptr;
        book_on = 1;
        book_settings.best = book_settings.depth = 0;
        shell.mode = MODE_CONSOLE;
        shell.engine_state = ENGINE_IDLE;
        install_commands();
        set_position(nullptr);
    }
    // Writes the bytes to a file in the scratch directory and opens it as the book.
    void open_book(const std::string &bytes) {
        write_file(dir, "b.bin", bytes);
        FILE *f = fopen((dir + "/b.bin").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // Records in no order: the probe reads them all.
        book_use_file(f, BOOK_KIND_VEK_LIST, (long long)(bytes.size() / BOOK_RECORD_SIZE));
    }
    static std::string probe_output(int *answer = nullptr) {
        testing::internal::CaptureStdout();
        int a = book_probe();
        if (answer) *answer = a;
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(Book, RecordBytesAreLittleEndianWhateverTheMachine) {
    BOOK_RECORD r = {0x0102030405060708ULL, 3, 1, 2, 0x5555};
    unsigned char bytes[BOOK_RECORD_SIZE];
    book_record_encode(&r, bytes);
    const unsigned char expected[BOOK_RECORD_SIZE] = {8, 7, 6, 5, 4, 3, 2, 1, 3, 0, 1, 0, 2, 0, 0, 0};
    EXPECT_EQ(0, memcmp(bytes, expected, sizeof bytes));
    // The full counter range, and the sign, survive the round trip.
    r = {0xfedcba9876543210ULL, 32767, 256, -1, 0};
    book_record_encode(&r, bytes);
    EXPECT_EQ(bytes[8], 0xff);
    EXPECT_EQ(bytes[9], 0x7f);
    EXPECT_EQ(bytes[10], 0x00);
    EXPECT_EQ(bytes[11], 0x01);
    BOOK_RECORD back = book_record_decode(bytes);
    EXPECT_EQ(back.key, r.key);
    EXPECT_EQ(back.wins, 32767);
    EXPECT_EQ(back.losses, 256);
    EXPECT_EQ(back.draws, -1);
    EXPECT_EQ(back.unused, 0);
}

TEST_F(Book, KeyTakesLowBitsOfThePositionAndHighBitsOfItsParent) {
    EXPECT_EQ(book_key(0x1111222233334444ULL, 0xaaaabbbbccccddddULL), 0xaaaa222233334444ULL);
}

TEST_F(Book, BufferProbesOnwardAndNeverWraps) {
    BOOK_RECORD slots[4] = {};
    BOOK_CONTEXT c = {slots, 4, 10, 0, 0};
    book_add(&c, 7, 1);   // 7 mod 4 = 3: the last slot
    book_add(&c, 11, 0);  // also slot 3, taken, and no slot after it: dropped
    book_add(&c, 6, -1);  // slot 2
    book_add(&c, 10, 1);  // slot 2 is taken, 3 as well: dropped
    book_add(&c, 5, 1);   // slot 1
    book_add(&c, 7, -1);  // found again in slot 3
    book_add(&c, 0, 1);   // key 0 would look like an empty slot: left out
    EXPECT_EQ(slots[0].key, 0u);
    EXPECT_EQ(slots[1].key, 5u);
    EXPECT_EQ(slots[2].key, 6u);
    EXPECT_EQ(slots[2].losses, 1);
    EXPECT_EQ(slots[3].key, 7u);
    EXPECT_EQ(slots[3].wins, 1);
    EXPECT_EQ(slots[3].losses, 1);
    EXPECT_EQ(slots[3].draws, 0);
}

TEST_F(Book, CountersStopAt32767) {
    BOOK_RECORD slots[1] = {};
    BOOK_CONTEXT c = {slots, 1, 10, 0, 0};
    for (int i = 0; i < 40000; i++) {
        book_add(&c, 99, 1);
        book_add(&c, 99, 0);
    }
    book_add(&c, 99, -1);
    EXPECT_EQ(slots[0].wins, 32767);
    EXPECT_EQ(slots[0].draws, 32767);
    EXPECT_EQ(slots[0].losses, 1);
}

TEST_F(Book, ResultTags) {
    EXPECT_EQ(book_game_winner("1-0"), WHITE);
    EXPECT_EQ(book_game_winner("0-1"), BLACK);
    EXPECT_EQ(book_game_winner("1/2-1/2"), BOOK_DRAW);
    EXPECT_EQ(book_game_winner("*"), BOOK_NO_RESULT);
    EXPECT_EQ(book_game_winner(""), BOOK_NO_RESULT);
    EXPECT_EQ(book_game_winner("1/2"), BOOK_NO_RESULT);
}

// Every position after a move gets a record, White's and Black's alike, keyed
// by its parent, counted for the side that made the move, up to max_depth.
TEST_F(Book, HistoryGivesEveryPlyUpToTheDepthBothSides) {
    const char *moves[] = {"e2e4", "e7e5", "g1f3", "b8c6"};
    std::vector<uint64_t> keys;  // keys[i]: after ply i
    keys.push_back(board.hashkey);
    for (const char *m : moves) {
        ASSERT_TRUE(make_move(mv(m)));
        keys.push_back(board.hashkey);
    }
    std::vector<BOOK_RECORD> slots(64);
    BOOK_CONTEXT c = {slots.data(), slots.size(), 3, 0, 0};
    // As the replay calls back: once after two plies, then at the end.
    unmake_move();
    unmake_move();
    book_record_history(&c, WHITE);
    EXPECT_EQ(c.recorded, 2);
    make_move(mv("g1f3"));
    make_move(mv("b8c6"));
    book_record_history(&c, WHITE);
    book_record_history(&c, WHITE);  // a second call adds nothing
    EXPECT_EQ(c.recorded, 3);
    int found = 0;
    for (const BOOK_RECORD &r : slots) {
        if (!r.key) continue;
        found++;
        int ply = 0;
        for (int i = 1; i <= 4; i++)
            if (r.key == book_key(keys[i], keys[i - 1])) ply = i;
        ASSERT_TRUE(ply >= 1 && ply <= 3) << std::hex << r.key;
        // White won: White's moves (plies 1, 3) are wins, Black's losses.
        EXPECT_EQ(r.wins, ply % 2 ? 1 : 0) << ply;
        EXPECT_EQ(r.losses, ply % 2 ? 0 : 1) << ply;
        EXPECT_EQ(r.draws, 0);
    }
    EXPECT_EQ(found, 3);
}

TEST_F(Book, DumpFiltersByGamesAndWinPercent) {
    struct CASE {
        int min_play, win_percent;
        long long written;
    };
    // Slot 0: 3/1/2, 6 games, (3 + 2/2) * 100 / 6 = 66. Slot 2: 0/1/0, 0. Slot 3:
    // 0/0/1, also 0 (half a draw rounds down).
    BOOK_RECORD slots[4] = {{11, 3, 1, 2, 0}, {0, 0, 0, 0, 0}, {12, 0, 1, 0, 0}, {13, 0, 0, 1, 0}};
    const CASE cases[] = {{1, -1, 3}, {1, 0, 1}, {1, 65, 1}, {1, 66, 0}, {6, -1, 1}, {7, -1, 0}, {2, 49, 1}};
    for (const CASE &t : cases) {
        std::string name = dir + "/dump.bin";
        FILE *f = fopen(name.c_str(), "w+b");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(book_dump(slots, 4, f, t.min_play, t.win_percent), t.written) << t.min_play << " " << t.win_percent;
        fclose(f);
        // A table with a quarter of its slots or more empty, one at the least.
        EXPECT_EQ(read_file(name).size(), (t.written + t.written / 3 + 1) * BOOK_RECORD_SIZE);
    }
    // Each record at its key's slot (key mod 5 for three records), byte for byte.
    FILE *f = fopen((dir + "/dump.bin").c_str(), "w+b");
    book_dump(slots, 4, f, 1, -1);
    fclose(f);
    EXPECT_EQ(read_file(dir + "/dump.bin"), record_bytes(0, 0, 0, 0) + record_bytes(11, 3, 1, 2) +
                                                record_bytes(12, 0, 1, 0) + record_bytes(13, 0, 0, 1) +
                                                record_bytes(0, 0, 0, 0));
}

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
        search_root();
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
    search_root();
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

// bookc through the command, on small PGN files written here.
class BookBuild : public Book {
  protected:
    // Runs one command line and returns what it printed.
    static std::string run(const std::string &line) {
        testing::internal::CaptureStdout();
        dispatch(line.c_str());
        return testing::internal::GetCapturedStdout();
    }
    // `count` games of the given move text and result.
    static std::string games(int count, const std::string &moves, const char *result) {
        std::string s;
        for (int i = 0; i < count; i++)
            s += std::string("[Event \"t\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"") + result + "\"]\n\n" + moves +
                 " " + result + "\n\n";
        return s;
    }
    std::string build(const std::string &pgn, const std::string &args) {
        write_file(dir, "t.pgn", pgn);
        return run("bookc " + dir + "/t.pgn " + dir + "/t.bin " + args);
    }
    // bookp after the moves (coordinates), from the start position, without
    // the mark of the move it would play, which must be on exactly one line.
    static std::string probe_after(std::vector<const char *> moves) {
        set_position(START_FEN);
        for (const char *m : moves) EXPECT_TRUE(make_move(mv(m))) << m;
        std::string out = run("bookp");
        EXPECT_EQ(occurrences(out, " (chosen)\n"), out.empty() ? 0 : 1) << out;
        size_t at = out.find(" (chosen)\n");
        if (at != std::string::npos) out.erase(at, 9);
        return out;
    }
};

// Move numbers before White's moves only: Black's moves are in the book too.
TEST_F(BookBuild, BothSidesMovesFromWhiteOnlyMoveNumbers) {
    std::string out = build(games(1, "1. e4 e5 2. Nf3 Nc6 3. Bb5", "1-0"), "1 10 -1");
    EXPECT_EQ(out,
              "1 games loaded.\nAllocating book buffer of 20 positions...\n"
              "Dumping positions to book... 5 positions written.\n");
    EXPECT_EQ(probe_after({}), "e4: games=1 winp=100.0%\n");
    EXPECT_EQ(probe_after({"e2e4"}), "e5: games=1 winp=0.0%\n");
    EXPECT_EQ(probe_after({"e2e4", "e7e5"}), "Nf3: games=1 winp=100.0%\n");
    EXPECT_EQ(probe_after({"e2e4", "e7e5", "g1f3"}), "Nc6: games=1 winp=0.0%\n");
    EXPECT_EQ(probe_after({"e2e4", "e7e5", "g1f3", "b8c6"}), "Bb5: games=1 winp=100.0%\n");
    // max_depth counts plies; numbers before Black's moves as well count each position once.
    out = build(games(1, "1. e4 1... e5 2. Nf3 2... Nc6 3. Bb5", "0-1"), "1 3 -1");
    EXPECT_EQ(out,
              "1 games loaded.\nAllocating book buffer of 6 positions...\n"
              "Dumping positions to book... 3 positions written.\n");
    EXPECT_EQ(probe_after({"e2e4"}), "e5: games=1 winp=100.0%\n");
    EXPECT_EQ(probe_after({"e2e4", "e7e5"}), "Nf3: games=1 winp=0.0%\n");
    EXPECT_EQ(probe_after({"e2e4", "e7e5", "g1f3"}), "");
}

TEST_F(BookBuild, UnfinishedGamesContributeNothing) {
    std::string out = build(games(2, "1. d4 d5", "*") + games(1, "1. e4 e5", "1/2-1/2"), "1 10 -1");
    EXPECT_NE(out.find(" 2 positions written.\n"), std::string::npos) << out;
    EXPECT_EQ(probe_after({}), "e4: games=1 winp=50.0%\n");
    EXPECT_EQ(probe_after({"d2d4"}), "");
    out = build(games(3, "1. d4 d5", "*"), "1 10 -1");
    EXPECT_NE(out.find(" 0 positions written.\n"), std::string::npos) << out;
}

// 3 wins, 1 loss, 2 draws: games 6, winp 66.7, (3 + 2 / 2) * 100 / 6 = 66 passes
// 65 but not 66; Black's reply scored (1 + 1) * 100 / 6 = 33 for Black.
TEST_F(BookBuild, WinPercentAndMinPlay) {
    std::string pgn = games(3, "1. e4 e5", "1-0") + games(1, "1. e4 e5", "0-1") + games(2, "1. e4 e5", "1/2-1/2");
    struct CASE {
        const char *args;
        int written;
    };
    const CASE cases[] = {{"1 2 -1", 2}, {"1 2 33", 1}, {"1 2 32", 2}, {"1 2 65", 1},
                          {"1 2 66", 0}, {"6 2 -1", 2}, {"7 2 -1", 0}, {"-5 2 -1", 2}};
    for (const CASE &t : cases) {
        std::string out = build(pgn, t.args);
        EXPECT_NE(out.find(" " + std::to_string(t.written) + " positions written.\n"), std::string::npos)
            << t.args << ": " << out;
    }
    build(pgn, "1 2 65");
    EXPECT_EQ(probe_after({}), "e4: games=6 winp=66.7%\n");
    EXPECT_EQ(probe_after({"e2e4"}), "");
    // min_play 1 and win_percent -1 keep even a move that lost every game.
    build(games(2, "1. f3 e5 2. g4 Qh4#", "0-1"), "1 10 -1");
    EXPECT_EQ(probe_after({"f2f3", "e7e5"}), "g4: games=2 winp=0.0%\n");
}

TEST_F(BookBuild, ThirtyAndTenGamesWeighTheDraw) {
    build(games(30, "1. e4", "1-0") + games(10, "1. d4", "0-1"), "1 4 -1");
    std::string out = probe_after({});
    EXPECT_NE(out.find("e4: games=30 winp=100.0%\n"), std::string::npos) << out;
    EXPECT_NE(out.find("d4: games=10 winp=0.0%\n"), std::string::npos) << out;
    int e4 = 0;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 1000; i++) {
        book_probe();
        if (pv[0][0] == mv("e2e4")) e4++;
    }
    testing::internal::GetCapturedStdout();
    // The draw r of 0..39 takes the first listed move while r <= its games,
    // so that move gets one value more than its games and the other one less.
    double share = out.find("d4:") < out.find("e4:") ? 29.0 / 40 : 31.0 / 40;
    EXPECT_NEAR(e4 / 1000.0, share, 0.05);
}

TEST_F(BookBuild, MessagesAndWrongArguments) {
    write_file(dir, "empty.pgn", "");
    struct CASE {
        std::string line, out;
    };
    const std::string usage = "Usage: bookc pgn_file book_file min_play max_depth win_percent [polyglot]\n";
    const CASE cases[] = {
        {"bookc", usage},
        {"bookc a.pgn b.bin 1 10", usage},
        {"bookc a.pgn b.bin 1 10 -1 x", usage},
        {"bookc a.pgn b.bin 1 0 -1", usage},
        {"bookc a.pgn b.bin 1 -3 -1", usage},
        {"bookc " + dir + "/empty.pgn " + dir + "/e.bin 1 10 -1",
         "0 games loaded.\n" + dir + "/empty.pgn: no games found.\n"},
        {"bookc " + dir + "/empty.pgn " + dir + "/no/such/dir.bin 1 10 -1",
         dir + "/no/such/dir.bin: file not found.\n"},
    };
    for (const CASE &t : cases) EXPECT_EQ(run(t.line), t.out) << t.line;
}

// The game being played is still on the board after a build, with its clocks.
TEST_F(BookBuild, TheGameIsPutBack) {
    ASSERT_TRUE(make_move(mv("d2d4")));
    uint64_t key = board.hashkey;
    shell.engine_side = WHITE;
    int clock = search_limits.time_control.time_left[0] = 12345;
    build(games(2, "1. e4 e5 2. Nf3", "1-0"), "1 10 -1");
    EXPECT_EQ(board.hashkey, key);
    EXPECT_EQ(game_moves_made(), 1);
    EXPECT_EQ(shell.engine_side, WHITE);
    EXPECT_EQ(search_limits.time_control.time_left[0], clock);
    time_reset_clocks();
    EXPECT_EQ(run("bookp"), "");
}

// Building onto the book in use, onto the PGN read, or failing half-way never
// damages a file: the old book stays whole until the new one is complete.
TEST_F(BookBuild, NoFileIsDamaged) {
    std::string pgn = games(2, "1. e4 e5", "1-0");
    write_file(dir, "t.pgn", pgn);
    // Onto the book that bookl has open: the new book replaces it and is open at once.
    build(games(1, "1. d4", "1-0"), "1 10 -1");
    run("bookl " + dir + "/t.bin");
    EXPECT_EQ(probe_after({}), "d4: games=1 winp=100.0%\n");
    build(pgn, "1 10 -1");
    EXPECT_EQ(probe_after({}), "e4: games=2 winp=100.0%\n");
    std::string book = read_file(dir + "/t.bin");
    EXPECT_EQ(book.size(), book_table_slots(2) * BOOK_RECORD_SIZE);
    // Onto the PGN it reads, also by another name of the same file: refused.
    std::string same = dir + "/./t.pgn";
    EXPECT_EQ(run("bookc " + dir + "/t.pgn " + same + " 1 10 -1"),
              same + ": is the PGN file the book is built from; nothing written.\n");
    EXPECT_EQ(read_file(dir + "/t.pgn"), pgn);
    // A mistyped PGN: the old book is untouched on disk, and still the one in use.
    run("bookc " + dir + "/missing.pgn " + dir + "/t.bin 1 10 -1");
    EXPECT_EQ(read_file(dir + "/t.bin"), book);
    EXPECT_NE(book_file, nullptr);
    EXPECT_EQ(probe_after({}), "e4: games=2 winp=100.0%\n");
    run("bookl " + dir + "/t.bin");
    EXPECT_EQ(probe_after({}), "e4: games=2 winp=100.0%\n");
    // No scratch file is left beside the book.
    FILE *ls = popen(("ls " + dir).c_str(), "r");
    char buf[256];
    std::string files;
    while (fgets(buf, sizeof buf, ls)) files += buf;
    pclose(ls);
    EXPECT_EQ(files, "t.bin\nt.pgn\n");
}

// A link to a book stays a link to the new book; a device is written in place,
// never replaced by a file, and is not opened as the book.
TEST_F(BookBuild, LinksAndDevices) {
    write_file(dir, "t.pgn", games(2, "1. e4 e5", "1-0"));
    write_file(dir, "real.bin", "old");
    ASSERT_EQ(symlink((dir + "/real.bin").c_str(), (dir + "/link.bin").c_str()), 0);
    EXPECT_NE(run("bookc " + dir + "/t.pgn " + dir + "/link.bin 1 10 -1").find(" 2 positions written.\n"),
              std::string::npos);
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(dir + "/real.bin").size(), book_table_slots(2) * BOOK_RECORD_SIZE);
    EXPECT_EQ(probe_after({}), "e4: games=2 winp=100.0%\n");
    EXPECT_NE(run("bookc " + dir + "/t.pgn /dev/null 1 10 -1").find(" 2 positions written.\n"), std::string::npos);
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(book_file, nullptr);
    // Nor does bookl open a device: a probe would read it at every search.
    EXPECT_EQ(run("bookl /dev/null"), "Trying opening book /dev/null... /dev/null: not a regular file.\n");
}

// The real corpus (443 engine games) kept with the tests.
static std::string book_corpus_path() {
    std::string path = std::string(VEK_SOURCE_DIR) + "/tests/data/games.pgn";
    return access(path.c_str(), R_OK) == 0 ? path : "";
}

// The first two plies of every game, read from the text alone: the book built
// from the corpus lists the same moves with the same counts.
TEST_F(BookBuild, CorpusCountsMatchTheGamesText) {
    std::string corpus = book_corpus_path();
    if (corpus.empty()) GTEST_SKIP() << "tests/data/games.pgn not found";
    std::string text = read_file(corpus);
    struct COUNT {
        int wins = 0, losses = 0, draws = 0;
    };
    std::map<std::string, COUNT> first, reply;  // reply: Black's answers to 1.e4
    size_t at = 0;
    int games_seen = 0;
    while ((at = text.find("[Result \"", at)) != std::string::npos) {
        std::string result = text.substr(at + 9, text.find('"', at + 9) - at - 9);
        size_t body = text.find("\n\n", at);
        std::istringstream moves(text.substr(body, 200));
        std::string w, b;
        moves >> w;  // "1." then "e4", or "1.e4"
        if (w == "1.")
            moves >> w;
        else
            w = w.substr(2);
        moves >> b;
        at = body;
        games_seen++;
        int white_won = result == "1-0", drawn = result == "1/2-1/2";
        COUNT &f = first[w];
        drawn ? f.draws++ : white_won ? f.wins++ : f.losses++;
        if (w == "e4") {
            COUNT &r = reply[b];
            drawn ? r.draws++ : white_won ? r.losses++ : r.wins++;
        }
    }
    ASSERT_EQ(games_seen, 443);
    auto expected = [](const std::map<std::string, COUNT> &table) {
        std::set<std::string> lines;
        for (const auto &[move, c] : table) {
            int games = c.wins + c.losses + c.draws;
            char line[80];
            snprintf(line, sizeof line, "%s: games=%i winp=%.1f%%", move.c_str(), games,
                     (2 * c.wins + c.draws) * 100.0 / games * 0.5);
            lines.insert(line);
        }
        return lines;
    };
    auto listed = [](const std::string &out) {
        std::set<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.insert(line);
        return lines;
    };
    write_file(dir, "c.pgn", text);
    std::string out = run("bookc " + dir + "/c.pgn " + dir + "/c.bin 1 16 -1");
    EXPECT_NE(out.find("443 games loaded.\n"), std::string::npos) << out;
    EXPECT_EQ(listed(probe_after({})), expected(first));
    EXPECT_EQ(listed(probe_after({"e2e4"})), expected(reply));
}
