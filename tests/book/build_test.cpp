// Building a book from PGN: the result tags, the records a game's history
// gives, and `bookc` on small PGN files and on the corpus kept with the
// tests, with its messages and the files it must never damage.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/makemove.h"
#include "book/build.h"
#include "book/choice.h"
#include "book/vek.h"
#include "search/search.h"
#include "search/timectl.h"
#include "shell/shell.h"
#include "book_fixture.h"
#include "transcript.h"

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
