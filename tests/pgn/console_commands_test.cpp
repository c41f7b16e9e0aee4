// open, load and save at the console of the real engine, with bad input of every kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transcript.h"

static std::string fixture(const char *name) { return std::string(VEK_SOURCE_DIR) + "/tests/data/" + name; }

// Random bytes, zero bytes among them.
static std::string binary_junk(size_t size) {
    std::string junk;
    uint32_t x = 4711;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        junk.push_back((char)(x >> 24));
    }
    return junk;
}

TEST(PgnConsole, OpenAndLoadMessages) {
    struct {
        const char *name;
        std::string file;  // written to games.pgn in the scratch directory
        std::string input;
        std::string want;  // the output after the banner
    } cases[] = {
        {"usage", "", "open\nopen a b\nload\nload 1 2\nexit\n",
         "(vek)1. Usage: open pgn_file_name\n(vek)1. Usage: open pgn_file_name\n"
         "(vek)1. Usage: load game_number\n(vek)1. Usage: load game_number\n(vek)1. "},
        {"no database yet", "", "load 1\nexit\n", "(vek)1. No database loaded.\n(vek)1. "},
        {"a missing file", "", "open missing.pgn\nload 1\nexit\n",
         "(vek)1. missing.pgn: file not found.\n(vek)1. No database loaded.\n(vek)1. "},
        {"an empty file", "", "open games.pgn\nload 1\nexit\n",
         "(vek)1. 0 games loaded.\n(vek)1. No database loaded.\n(vek)1. "},
        {"a file name in quotes", "1. e4 *\n", "open \"games.pgn\"\nload 1\nexit\n",
         "(vek)1. 1 games loaded.\n(vek)1. (vek)1... "},
        {"game numbers out of range and not numbers", "1. e4 *\n\n1. d4 *\n",
         "open games.pgn\nload 3\nload 0\nload -1\nload x\nload 99999999999\nload 2\nexit\n",
         "(vek)1. 2 games loaded.\n"
         "(vek)1. Invalid game number: 3. Valid numbers are 1-2\n"
         "(vek)1. Invalid game number: 0. Valid numbers are 1-2\n"
         "(vek)1. Invalid game number: -1. Valid numbers are 1-2\n"
         "(vek)1. Invalid game number: 0. Valid numbers are 1-2\n"
         "(vek)1. Invalid game number: 2147483647. Valid numbers are 1-2\n"
         "(vek)1. (vek)1... "},
        {"a truncated last game", "[Event \"a\"]\n\n1. e4 e5 *\n\n[Event \"b\"]\n\n1. d4 d5 2. c4 e",
         "open games.pgn\nload 2\nload 1\nhistory\nexit\n",
         "(vek)1. 1 games loaded.\n(vek)1. Invalid game number: 2. Valid numbers are 1-1\n"
         "(vek)1. [Event \"a\"]\n(vek)2. 1. e4\te5\n(vek)2. "},
        {"annotations, move numbers and a lone novelty mark are no moves",
         "1. e4 $1 e5 !? 2. Nf3 +- Nc6 N 3. Bb5 = *\n", "open games.pgn\nload 1\nhistory\nexit\n",
         "(vek)1. 1 games loaded.\n(vek)1. (vek)3... 1. e4\te5\n2. Nf3\tNc6\n3. Bb5\n(vek)3... "},
        {"a tag without quotes and a huge tag", "[Event nothing quoted]\n[White \"" + std::string(200000, 'w') +
                                                  "\"]\n[Black \"B\"]\n\n1. e4 *\n",
         "open games.pgn\nload 1\nexit\n",
         "(vek)1. 1 games loaded.\n"
         "games.pgn: 1 tag line holds text that is no [Name \"value\"] tag, left out (the first on line 1).\n"
         "(vek)1. [White \"" + std::string(398, 'w') + "\"]\n[Black \"B\"]\n(vek)1... "},
        // Its moves belong to no position the engine can set up: the game is
        // skipped, and the board keeps what it held.
        {"a bad FEN tag", "[FEN \"8/8/8 x\"]\n\n1. e4 *\n", "open games.pgn\nload 1\nhistory\nexit\n",
         "(vek)1. 1 games loaded.\nFEN parse error: bad side to move char 'x'\n"
         "(vek)1. FEN parse error: bad side to move char 'x'\nGame 1 skipped: its FEN tag is refused.\n"
         "(vek)1. (vek)1. "},
    };
    for (const auto &c : cases) {
        std::string dir = scratch_dir();
        if (!c.file.empty() || std::string(c.name) == "an empty file") write_file(dir, "games.pgn", c.file);
        TRANSCRIPT t = run_engine(c.input, dir);
        EXPECT_EQ(t.status, 0) << c.name;
        EXPECT_EQ(after_banner(t.out), c.want) << c.name;
    }
}

// Binary files are scanned like text and never crash the reader or the replay.
TEST(PgnConsole, BinaryFiles) {
    std::string dir = scratch_dir();
    write_file(dir, "junk.pgn", binary_junk(300000));
    write_file(dir, "junk2.pgn", binary_junk(2500000) + "\n1. e4 *\n");
    std::string input = "open junk.pgn\n";
    for (int i = 1; i <= 5; i++) input += "load " + std::to_string(i) + "\n";
    input += "open junk2.pgn\nload 1\nload 2\nload 3\ndisplay\nexit\n";
    TRANSCRIPT t = run_engine(input, dir);
    EXPECT_EQ(t.status, 0);
    // Each open gets one answer: opened (saying what it skipped) or refused.
    EXPECT_EQ(occurrences(t.out, " games loaded.\n") + occurrences(t.out, "holds binary data and no game: it is not opened"),
              2)
        << t.out;
    EXPECT_EQ(occurrences(t.out, " games loaded.\n"), occurrences(t.out, "is opened despite ")) << t.out;
    EXPECT_EQ(t.err, "");
}

// A count too large for the memory at hand: a message and no database.
TEST(PgnConsole, DatabaseTooLargeForMemory) {
    std::string dir = scratch_dir();
    std::string many;
    for (int i = 0; i < 1100000; i++) many += "e4 *\n";  // 1.1 million games of one move, 1.1 GB of records
    write_file(dir, "many.pgn", many);
    // The sanitizers' allocator fails rather than aborts past this size.
    const char *saved = getenv("ASAN_OPTIONS");
    std::string saved_text = saved ? saved : "";
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=1024", 1);
    TRANSCRIPT t = run_engine("open many.pgn\nload 1\nexit\n", dir);
    if (saved)
        setenv("ASAN_OPTIONS", saved_text.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(after_banner(t.out),
              "(vek)1. Not enough memory for 1100000 games: no database loaded.\n(vek)1. No database loaded.\n(vek)1. ");
}

TEST(PgnConsole, OpenReplacesTheDatabase) {
    TRANSCRIPT t = run_engine("open " + fixture("three-games.pgn") + "\nload 1\nopen " + fixture("comments.pgn") +
                              "\nload 2\nhistory\nopen missing.pgn\nload 1\nexit\n");
    EXPECT_EQ(after_banner(t.out),
              "(vek)1. 2 games loaded.\n"
              "(vek)1. [Event \"First\"]\n[Site \"Here\"]\n[Date \"2026.12.20\"]\n[Round \"1\"]\n"
              "[White \"Alpha\"]\n[Black \"Beta\"]\n[Result \"1-0\"]\n"
              "1-0 {White mates}\n"
              "(vek)4... 2 games loaded.\n"
              "1-0 {White mates}\n"
              "(vek)4... [Event \"After the comment\"]\n[Result \"0-1\"]\n"
              "0-1 {Black mates}\n"
              "(vek)3. 1. f3\te5\n2. g4\tQh4#\n"
              "0-1 {Black mates}\n"
              "(vek)3. missing.pgn: file not found.\n"
              "0-1 {Black mates}\n"
              // The database of the last open that worked is still there.
              "(vek)3. [Event \"Comment\"]\n[Result \"1-0\"]\n"
              "(vek)3... ");
}

// A save typed while the engine thinks waits for the search to end, so the
// file holds the game, never the line the search was looking at.
TEST(PgnConsole, SaveDuringASearchWaitsForItsEnd) {
    ENGINE e = engine_start_terminal();
    engine_send(e, "st 30\ngo\n");
    ASSERT_GE(engine_wait_for(e, "Depth          Time", 10000), 0);
    usleep(300000);
    size_t from = e.out.size();
    engine_send(e, "save during.pgn\nforce\n");
    ASSERT_GE(engine_wait_for(e, "(vek)1... ", 10000, from), 0);
    EXPECT_EQ(engine_finish(e), 0);
    std::string text = read_file(e.dir + "/during.pgn");
    std::string moves = text.substr(text.find("\n\n") + 2);
    // One move, the engine's: "1.e4 *" or the like.
    EXPECT_EQ(moves.substr(0, 2), "1.") << text;
    EXPECT_EQ(std::count(moves.begin(), moves.end(), ' '), 1) << text;
    EXPECT_EQ(moves.substr(moves.size() - 3), "*\n\n") << text;
}
