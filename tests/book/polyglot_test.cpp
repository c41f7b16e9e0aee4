// Polyglot books: the key against published values, the move words, books
// made by Debian's polyglot and GNU Chess's book read against a reader of the
// format written here, the books VEK writes, and telling the kinds apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/session.h"
#include "base/tokens.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "book/build.h"
#include "book/choice.h"
#include "book/polyglot.h"
#include "search/root.h"
#include "search/timectl.h"
#include "shell/shell.h"
#include "transcript.h"

static const std::string DATA = std::string(VEK_SOURCE_DIR) + "/tests/data/";
static const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
static const uint64_t START_KEY = 0x463b96181691fc9cULL, E4_KEY = 0x823c9b50fd114196ULL;
static const char GNUCHESS_BOOK[] = "/usr/share/games/gnuchess/book.bin";

static int sq(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
static MOVE mv(const char *text) {
    static const char promotions[] = " nbrq";
    int promotion = text[4] ? (int)(strchr(promotions, text[4]) - promotions) : 0;
    return make_move_word(sq(text), sq(text + 2), promotion);
}

static bool file_exists(const char *path) { return access(path, R_OK) == 0; }

// A reader of the format of its own: big-endian entries, nothing of VEK's.
struct ENTRY {
    uint64_t key;
    uint16_t move, weight;
    bool operator==(const ENTRY &o) const { return key == o.key && move == o.move && weight == o.weight; }
    bool operator<(const ENTRY &o) const {
        return key != o.key ? key < o.key : move != o.move ? move < o.move : weight < o.weight;
    }
};

static std::vector<ENTRY> read_entries(const std::string &path) {
    std::string bytes = read_file(path);
    std::vector<ENTRY> entries;
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        const unsigned char *b = (const unsigned char *)bytes.data() + at;
        ENTRY e = {0, (uint16_t)(b[8] << 8 | b[9]), (uint16_t)(b[10] << 8 | b[11])};
        for (int i = 0; i < 8; i++) e.key = e.key << 8 | b[i];
        entries.push_back(e);
    }
    return entries;
}

// "e2e4: weight=N" lines for the entries of `key`, in file order; a king
// taking its rook is the two-file step VEK prints.
static std::string listing(const std::vector<ENTRY> &entries, uint64_t key) {
    std::string out;
    for (const ENTRY &e : entries) {
        if (e.key != key) continue;
        int from = e.move >> 6 & 63, to = e.move & 63, promotion = e.move >> 12 & 7;
        if ((from == 4 || from == 60) && (to == from + 3 || to == from - 4)) to = to > from ? from + 2 : from - 2;
        char text[64];
        snprintf(text, sizeof text, "%c%c%c%c%s: weight=%d\n", 'a' + (from & 7), '1' + (from >> 3), 'a' + (to & 7),
                 '1' + (to >> 3), promotion ? std::string(1, " nbrq"[promotion]).c_str() : "", e.weight);
        out += text;
    }
    return out;
}

// The engine's output with the one mark of each listing taken out; `marks`
// gets their number.
static std::string unmarked(std::string out, int *marks) {
    *marks = 0;
    for (size_t at; (at = out.find(" (chosen)\n")) != std::string::npos; (*marks)++) out.erase(at, 9);
    return out;
}

TEST(PolyglotKey, PublishedKeys) {
    struct CASE {
        const char *moves;
        uint64_t key;
    };
    // The format's own examples: castling rights lost by king moves, an
    // en-passant file that counts (c4 beside b4) and its capture.
    const CASE cases[] = {
        {"", START_KEY},
        {"e2e4", E4_KEY},
        {"e2e4 d7d5", 0x0756b94461c50fb0ULL},
        {"e2e4 d7d5 e4e5", 0x662fafb965db29d4ULL},
        {"e2e4 d7d5 e4e5 f7f5", 0x22a48b5a8e47ff78ULL},
        {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652a607ca3f242c1ULL},
        {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00fdd303c946bdd9ULL},
        {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3c8123ea7b067637ULL},
        {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5c3f9b829b279560ULL},
    };
    for (const CASE &t : cases) {
        set_position(START_FEN);
        char text[128];
        snprintf(text, sizeof text, "%s", t.moves);
        for (char *m = strtok(text, " "); m; m = strtok(nullptr, " ")) ASSERT_TRUE(make_move(mv(m))) << m;
        EXPECT_EQ(polyglot_key(), t.key) << t.moves;
    }
    EXPECT_EQ(polyglot_random[0], 0x9D39247E33776D41ULL);
    set_position(nullptr);
}

// The same key whether a position comes from a FEN or from the moves; a
// double step nobody can take en passant adds no file.
TEST(PolyglotKey, FenAndMovesAgree) {
    set_position(START_FEN);
    make_move(mv("e2e4"));
    make_move(mv("d7d5"));
    make_move(mv("e4e5"));
    make_move(mv("f7f5"));
    uint64_t played = polyglot_key();
    set_position("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    EXPECT_EQ(polyglot_key(), played);
    set_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(polyglot_key(), E4_KEY);
    set_position(nullptr);
}

// The table in the source is the one in Debian's polyglot binary.
TEST(PolyglotKey, TableIsTheOneInThePolyglotBinary) {
    if (!have_packages("polyglot")) GTEST_SKIP() << "Debian's polyglot is not installed and cannot be";
    std::string dir = scratch_dir();
    std::string command = std::string(VEK_SOURCE_DIR) + "/tools/polyglot-randoms.sh /usr/games/polyglot " + dir +
                          "/random.cpp >/dev/null";
    ASSERT_EQ(system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir + "/random.cpp"), read_file(std::string(VEK_SOURCE_DIR) + "/book/polyglot_random.cpp"));
}

TEST(PolyglotMoves, CastlingIsTheKingTakingItsRook) {
    struct CASE {
        const char *fen, *move;
        uint16_t word;
    };
    const CASE cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0x0107},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", 0x0100},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", 0x0f3f},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 0x0f38},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", 0x0105},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1f1", 0x01c5},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8q", 0x4d3c},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8n", 0x1d3c},
    };
    for (const CASE &t : cases) {
        set_position(t.fen);
        EXPECT_EQ(polyglot_move_encode(mv(t.move)), t.word) << t.move;
        EXPECT_EQ(polyglot_move_decode(t.word), mv(t.move)) << t.move;
    }
    set_position(nullptr);
}

// Made by `polyglot make-book -pgn games.pgn -bin games-polyglot.bin` from the
// corpus: bookp lists at the start and after 1.e4 what the entries say.
TEST(PolyglotBook, CorpusBookListsWhatItsEntriesSay) {
    std::vector<ENTRY> entries = read_entries(DATA + "games-polyglot.bin");
    std::string start = listing(entries, START_KEY), e4 = listing(entries, E4_KEY);
    ASSERT_NE(start.find("e2e4: weight="), std::string::npos);
    ASSERT_NE(e4.find("e7e5: weight="), std::string::npos);
    TRANSCRIPT t = run_engine("notation coord\nbookl " + DATA + "games-polyglot.bin\nbookp\nforce\ne2e4\nbookp\nexit\n");
    int marks = 0;
    std::string out = unmarked(after_banner(t.out), &marks);
    EXPECT_NE(out.find("... successful.\n(vek)1. " + start + "(vek)1. "), std::string::npos) << out;
    EXPECT_NE(out.find("(vek)1... " + e4 + "(vek)1... "), std::string::npos) << out;
    EXPECT_EQ(marks, 2) << t.out;
}

// The fixture is what Debian's polyglot makes of the corpus today.
TEST(PolyglotBook, FixtureIsWhatPolyglotMakes) {
    if (!have_packages("polyglot")) GTEST_SKIP() << "Debian's polyglot is not installed and cannot be";
    std::string dir = scratch_dir();
    std::string command = "cd " + dir + " && /usr/games/polyglot make-book -pgn " + DATA +
                          "games.pgn -bin made.bin >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir + "/made.bin"), read_file(DATA + "games-polyglot.bin"));
}

// bookc ... polyglot writes the entries Debian's polyglot writes from the same
// games (its defaults: 3 games at least, every ply), sorted by key, the
// heavier move first; the book is open at once and answers.
TEST(PolyglotBook, VekWritesWhatPolyglotWrites) {
    std::string dir = scratch_dir();
    TRANSCRIPT t = run_engine("notation coord\nbookc " + DATA + "games.pgn vek.bin 3 1024 -1 polyglot\nbookp\nexit\n",
                              dir);
    EXPECT_NE(t.out.find("Dumping positions to book... 295 entries written.\n"), std::string::npos) << t.out;
    std::vector<ENTRY> written = read_entries(dir + "/vek.bin"), made = read_entries(DATA + "games-polyglot.bin");
    for (size_t i = 1; i < written.size(); i++) {
        ASSERT_LE(written[i - 1].key, written[i].key) << i;
        if (written[i - 1].key == written[i].key) {
            ASSERT_GE(written[i - 1].weight, written[i].weight) << i;
        }
    }
    // Moves of equal weight may come in either order.
    std::sort(written.begin(), written.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(written, made);
    int marks = 0;
    std::string out = unmarked(t.out, &marks);
    EXPECT_NE(out.find(listing(read_entries(dir + "/vek.bin"), START_KEY)), std::string::npos) << out;
    EXPECT_EQ(marks, 1);
}

// A small book of both kinds of move word: castling, and weights summed over
// the games, read back by the reader above.
TEST(PolyglotBook, CastlingAndWeightsReadBack) {
    std::string dir = scratch_dir();
    std::string pgn;
    const char *games[][2] = {
        {"1. e4 e5 2. Nf3 Nf6 3. Bc4 Bc5 4. O-O O-O", "1-0"},
        {"1. e4 e5 2. Nf3 Nf6 3. Bc4 Bc5 4. O-O O-O", "1/2-1/2"},
        {"1. e4 e5 2. Nf3 Nf6 3. Bc4 Bc5 4. d3 O-O", "0-1"},
        {"1. d4 d5", "1-0"},
    };
    for (auto &g : games)
        pgn += std::string("[Event \"t\"]\n[Result \"") + g[1] + "\"]\n\n" + g[0] + " " + g[1] + "\n\n";
    write_file(dir, "t.pgn", pgn);
    TRANSCRIPT t = run_engine("bookc t.pgn t.bin 1 20 -1 polyglot\nexit\n", dir);
    std::vector<ENTRY> entries = read_entries(dir + "/t.bin");
    // White: e4 in three games (2 + 1 + 0), d4 one win; Black's e5 scored
    // 0 + 1 + 2; after 3...Bc5 castling (e1h1) 2 + 1, d3 nothing (left out).
    EXPECT_EQ(listing(entries, START_KEY), "e2e4: weight=3\nd2d4: weight=2\n");
    EXPECT_EQ(listing(entries, E4_KEY), "e7e5: weight=3\n");
    set_position("rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    EXPECT_EQ(listing(entries, polyglot_key()), "e1g1: weight=3\n");
    bool raw_castle = false;
    for (const ENTRY &e : entries) raw_castle |= e.key == polyglot_key() && e.move == 0x0107;
    EXPECT_TRUE(raw_castle);
    set_position(nullptr);
}

// Debian's gnuchess-book: a large Polyglot book from elsewhere.
TEST(PolyglotBook, GnuChessBookAnswersAtTheStart) {
    if (!have_packages("gnuchess-book")) GTEST_SKIP() << "Debian's gnuchess-book is not installed and cannot be";
    std::string start = listing(read_entries(GNUCHESS_BOOK), START_KEY);
    ASSERT_FALSE(start.empty());
    TRANSCRIPT t = run_engine(std::string("notation coord\nbookl ") + GNUCHESS_BOOK + "\nbookp\nexit\n");
    int marks = 0;
    std::string out = unmarked(after_banner(t.out), &marks);
    EXPECT_NE(out.find("... successful.\n(vek)1. " + start + "(vek)1. "), std::string::npos) << out;
    EXPECT_EQ(marks, 1);
}

// bookl tells the kinds apart by their content and keeps the open book when
// a file is neither.
TEST(BookKinds, LoadTellsTheKindsApart) {
    std::string dir = scratch_dir();
    shell.mode = MODE_CONSOLE;
    install_commands();
    set_position(START_FEN);
    std::string table(5 * 16, '\0');
    table.replace(16, 16, "\x0b\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0", 16);  // key 11 at slot 11 mod 5
    // Keys falling, which no Polyglot book has.
    std::string list = std::string("\x0c\0\0\0\0\0\0\0\x01\0\x01\0\0\0\0\0", 16) + table.substr(16, 16);
    write_file(dir, "table.bin", table);
    write_file(dir, "list.bin", list);
    write_file(dir, "text.bin", std::string("[Event \"a PGN file, 32 bytes..\"]"));
    write_file(dir, "odd.bin", list + "x");
    write_file(dir, "empty.bin", "");
    struct CASE {
        std::string file;
        int kind;  // -1: refused
    };
    const CASE cases[] = {
        {DATA + "games-polyglot.bin", BOOK_KIND_POLYGLOT},
        {dir + "/table.bin", BOOK_KIND_VEK_TABLE},
        {dir + "/list.bin", BOOK_KIND_VEK_LIST},
        {dir + "/text.bin", -1},
        {dir + "/odd.bin", -1},
        {dir + "/empty.bin", BOOK_KIND_VEK_LIST},
        {GNUCHESS_BOOK, BOOK_KIND_POLYGLOT},
    };
    for (const CASE &t : cases) {
        if (t.file == GNUCHESS_BOOK && !file_exists(GNUCHESS_BOOK)) continue;
        // A known book first, which a refused file leaves open.
        testing::internal::CaptureStdout();
        dispatch(("bookl " + DATA + "games-polyglot.bin").c_str());
        testing::internal::GetCapturedStdout();
        FILE *before = book_file;
        testing::internal::CaptureStdout();
        dispatch(("bookl " + t.file).c_str());
        std::string out = testing::internal::GetCapturedStdout();
        if (t.kind < 0) {
            EXPECT_EQ(out, "Trying opening book " + t.file + "... " + t.file +
                               ": neither a VEK nor a Polyglot book; the open book stays.\n");
            EXPECT_EQ(book_file, before);
            EXPECT_EQ(book_kind, BOOK_KIND_POLYGLOT);
        } else {
            EXPECT_EQ(out, "Trying opening book " + t.file + "... successful.\n");
            EXPECT_EQ(book_kind, t.kind) << t.file;
        }
    }
    fclose(book_file);
    book_file = nullptr;
    set_position(nullptr);
}

// Every start move in a table with a single empty slot: most records sit
// away from their key's slot, some past the end, wrapped to the front.
TEST(BookKinds, TableProbeFollowsTheRunAndWraps) {
    std::string dir = scratch_dir();
    set_position(START_FEN);
    build_root_list();
    uint64_t parent = board.hashkey;
    std::vector<std::pair<uint64_t, MOVE>> records;
    for (int i = 0; i < root_count; i++) {
        make_move(root_moves[i].move);
        records.push_back({(board.hashkey & 0x0000ffffffffffffULL) | (parent & 0xffff000000000000ULL),
                           root_moves[i].move & MOVE_MASK});
        unmake_move();
    }
    size_t slots = records.size() + 1;
    std::string table(slots * 16, '\0');
    for (size_t i = 0; i < records.size(); i++) {
        size_t at = records[i].first % slots;
        while (table[at * 16 + 8] != 0) at = (at + 1) % slots;  // wins (i + 1) mark a used slot
        for (int b = 0; b < 8; b++) table[at * 16 + b] = (char)(records[i].first >> (8 * b));
        table[at * 16 + 8] = (char)(i + 1);
    }
    write_file(dir, "t.bin", table);
    shell.mode = MODE_CONSOLE;
    install_commands();
    testing::internal::CaptureStdout();
    dispatch(("bookl " + dir + "/t.bin").c_str());
    ASSERT_EQ(book_kind, BOOK_KIND_VEK_TABLE);
    dispatch("bookp");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(out, " games="), (int)records.size()) << out;
    for (size_t i = 0; i < records.size(); i++) {
        set_position(START_FEN);
        std::string line = std::string(move_text(records[i].second)) + ": games=" + std::to_string(i + 1) + " ";
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
    fclose(book_file);
    book_file = nullptr;
    set_position(nullptr);
}

// Weights past 16 bits are scaled down together, the heaviest to 65535;
// min_play and win_percent filter as they do for VEK's books.
TEST(PolyglotBook, DumpScalesAndFilters) {
    std::string dir = scratch_dir();
    struct CASE {
        int min_play, win_percent;
        std::vector<ENTRY> expected;
    };
    const CASE cases[] = {
        {1, -1, {{5, 0x0107, 65535}, {5, 0x0100, 16383}, {9, 0x0000 | 12 << 6 | 28, 1}}},
        {2, -1, {{5, 0x0107, 65535}, {5, 0x0100, 16383}}},
        {1, 60, {{5, 0x0107, 65535}, {5, 0x0100, 16383}}},
    };
    for (const CASE &t : cases) {
        std::vector<POLYGLOT_PLY> plies;
        for (int i = 0; i < 10000; i++) plies.push_back({5, 0x0100, 1});
        for (int i = 0; i < 40000; i++) plies.push_back({5, 0x0107, 1});
        for (int i = 0; i < 3; i++) plies.push_back({5, 0x0105, -1});  // never scored: left out
        plies.push_back({9, (uint16_t)(12 << 6 | 28), 0});              // one draw: 50%
        FILE *f = fopen((dir + "/d.bin").c_str(), "w+b");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(polyglot_dump(plies.data(), plies.size(), f, t.min_play, t.win_percent),
                  (long long)t.expected.size());
        fclose(f);
        EXPECT_EQ(read_entries(dir + "/d.bin"), t.expected) << t.min_play << " " << t.win_percent;
    }
}
