// The real corpus: 443 engine games. Every game loads to its end, and every
// game saved by VEK reads back the same.
//
// tests/data/games-final.fen holds the final position of each game in
// order, as Debian's pgn-extract computes it (pgn-extract -s -F --notags):
// a reference that owes nothing to VEK's reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/gameend.h"
#include "pgn/pgn.h"
#include "shell/shell.h"
#include "transcript.h"

// The corpus: 443 real engine games, kept with the tests so that every clone
// runs these checks.
static std::string corpus_path() {
    // VEK_SOURCE_DIR is a string macro supplied by the build, so the path does not depend on the
    // directory the tests run from.
    std::string path = std::string(VEK_SOURCE_DIR) + "/tests/data/games.pgn";
    // An unreadable or missing file gives an empty path, which REQUIRE_CORPUS turns into a skipped
    // test instead of a failure.
    return access(path.c_str(), R_OK) == 0 ? path : "";
}
static const std::string CORPUS = corpus_path();
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would run on.
#define REQUIRE_CORPUS() \
    if (CORPUS.empty()) GTEST_SKIP() << "tests/data/games.pgn not found"

// The FEN of the board without its en-passant field, which writers fill in differently.
static std::string board_fen_without_ep() {
    // Indexed by colour, then by piece code, so the order of the letters must follow the board's
    // numbering: White before Black, pawn first and king last.
    static const char LETTERS[2][7] = {"PNBRQK", "pnbrqk"};
    std::string s;
    // FEN starts with the eighth rank, while square 0 is a1, so ranks run downwards and files
    // upwards.
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int sq = 8 * rank + file;
            if (board.color[sq] == NO_SIDE) {
                empty++;
                continue;
            }
            // A run of empty squares is written as one digit before the next piece: a king on e1
            // and a rook on h1 give "4K2R".
            if (empty) s += (char)('0' + empty);
            empty = 0;
            s += LETTERS[(int)board.color[sq]][board.piece[sq]];
        }
        // A run that reaches the h-file has no piece after it to write it out; an empty rank
        // becomes "8" here.
        if (empty) s += (char)('0' + empty);
        if (rank) s += '/';
    }
    s += board.side_to_move == WHITE ? " w " : " b ";
    std::string castle;
    if (board.castle_status & CASTLE_WK) castle += 'K';
    if (board.castle_status & CASTLE_WQ) castle += 'Q';
    if (board.castle_status & CASTLE_BK) castle += 'k';
    if (board.castle_status & CASTLE_BQ) castle += 'q';
    // The letters were added in FEN's fixed order KQkq, and a position without castling rights
    // needs the dash, or the fields would no longer match the reference.
    s += castle.empty() ? "-" : castle;
    s += " " + std::to_string(board.fifty_move_count) + " " + std::to_string(board.move_count);
    return s;
}

static std::string without_ep(const std::string &fen) {
    std::istringstream in(fen);
    // All six fields must be read to reach the two counters behind the en-passant square: "... w
    // KQkq e3 0 1" comes back as "... w KQkq 0 1".
    std::string placement, side, castle, ep, fifty, moves;
    in >> placement >> side >> castle >> ep >> fifty >> moves;
    return placement + " " + side + " " + castle + " " + fifty + " " + moves;
}

// The value of a tag in each game of the file, in order.
static std::vector<std::string> tag_values(const std::string &text, const std::string &tag) {
    std::vector<std::string> values;
    // The space and opening quote belong to the key, so a tag whose name merely begins with the
    // wanted one does not match.
    std::string key = "[" + tag + " \"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        size_t begin = at + key.size();
        values.push_back(text.substr(begin, text.find('"', begin) - begin));
    }
    return values;
}

static int open_quietly(const std::string &path) {
    // Googletest allows one stdout capture at a time, so it must be closed again before a test
    // starts its own.
    testing::internal::CaptureStdout();
    int n = open_pgn(path.c_str());
    testing::internal::GetCapturedStdout();
    return n;
}

static std::vector<MOVE> history() {
    std::vector<MOVE> moves;
    // game_top points one past the last move played. The moves are copied out because the next
    // load reuses the same stack.
    for (GAME_ENTRY *e = board.game_stack; e < board.game_top; e++) moves.push_back(e->move);
    return moves;
}

TEST(PgnCorpus, EveryGameLoadsToItsEnd) {
    REQUIRE_CORPUS();
    std::string text = read_file(CORPUS);
    std::vector<std::string> plies = tag_values(text, "PlyCount"), results = tag_values(text, "Result");
    std::istringstream fens(read_file(std::string(VEK_SOURCE_DIR) + "/tests/data/games-final.fen"));
    // The loop below indexes plies by game number, so a wrong count must stop the test here.
    ASSERT_EQ(plies.size(), 443u);
    ASSERT_EQ(open_quietly(CORPUS), 443);
    for (int i = 1; i <= 443; i++) {
        std::string fen;
        // One line is taken for each game, loaded or not, which keeps the reference in step with
        // the game number.
        std::getline(fens, fen);
        load_game(i, nullptr, nullptr);
        EXPECT_EQ(game_moves_made(), std::stoi(plies[i - 1])) << "game " << i;
        EXPECT_EQ(board_fen_without_ep(), without_ep(fen)) << "game " << i;
        EXPECT_EQ(game_tags.Result, results[i - 1]) << "game " << i;
        // Every decisive game of the corpus ends in mate.
        game_end(0);
        const std::string &r = results[i - 1];
        // Draws and unfinished games give -1: for them it is enough that neither side is reported
        // as mated.
        int want = r == "1-0" ? RESULT_WHITE_MATES : r == "0-1" ? RESULT_BLACK_MATES : -1;
        if (want >= 0) {
            EXPECT_EQ(game_result, want) << "game " << i;
        } else {
            EXPECT_NE(game_result, RESULT_WHITE_MATES) << "game " << i;
            EXPECT_NE(game_result, RESULT_BLACK_MATES) << "game " << i;
        }
    }
}

TEST(PgnCorpus, SavedGamesReadBackTheSame) {
    REQUIRE_CORPUS();
    ASSERT_EQ(open_quietly(CORPUS), 443);
    std::vector<std::vector<MOVE>> moves;
    std::vector<GAME_RECORD> tags;
    // All games are saved to this one file. Each save adds to its end, which the count of 443 on
    // reopening confirms.
    std::string saved = scratch_dir() + "/saved.pgn";
    std::string command = "save " + saved;
    for (int i = 1; i <= 443; i++) {
        load_game(i, nullptr, nullptr);
        // Moves and tags are kept in memory, since opening the saved file replaces the database
        // they came from.
        moves.push_back(history());
        tags.push_back(game_tags);
        testing::internal::CaptureStdout();
        dispatch(command.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "game " << i;
    }
    ASSERT_EQ(open_quietly(saved), 443);
    for (int i = 1; i <= 443; i++) {
        load_game(i, nullptr, nullptr);
        EXPECT_EQ(history(), moves[i - 1]) << "game " << i;
        const GAME_RECORD &t = tags[i - 1];
        // Both sides are C strings, so the text is compared; EXPECT_EQ would compare addresses.
        EXPECT_STREQ(game_tags.Result, t.Result) << "game " << i;
        EXPECT_STREQ(game_tags.Event, t.Event) << "game " << i;
        EXPECT_STREQ(game_tags.Round, t.Round) << "game " << i;
        EXPECT_STREQ(game_tags.White, t.White) << "game " << i;
        EXPECT_STREQ(game_tags.Black, t.Black) << "game " << i;
        EXPECT_STREQ(game_tags.FEN, "") << "game " << i;
    }
}
