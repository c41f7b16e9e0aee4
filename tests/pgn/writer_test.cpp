// save: the header, the move text in the current notation with its line
// breaks, the result, and the board left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/gameend.h"
#include "board/notation.h"
#include "pgn/pgn.h"
#include "shell/shell.h"
#include "transcript.h"

// Drives the save command through the shell's dispatcher and compares the written file with the
// expected text, character for character in most tests. A test sets up a game with set_position
// and play, or with open_pgn and load_game, then saves it and reads the file back. The board,
// game_tags and notation are globals shared with the shell, so tests that build their own game
// clear the tags and set the position before playing. Saving also writes to game_tags, since it
// stores the result it found there, and a later save depends on that.
static std::string run_command(const std::string &line) {
    testing::internal::CaptureStdout();
    dispatch(line.c_str());
    return testing::internal::GetCapturedStdout();
}

// Plays moves given in SAN.
static void play(const std::vector<const char *> &moves) {
    // The table cases give their moves in SAN whatever notation the file is to be saved in, so the
    // setting is switched for the parsing and put back after the last move.
    int kept = notation;
    notation = NOTATION_SAN;
    for (const char *m : moves) {
        // parse_move gets a writable copy, and with the closing zero a move can have at most 15
        // characters.
        char text[16];
        strcpy(text, m);
        ASSERT_EQ(parse_move(text, 1), 1) << m;
    }
    notation = kept;
}

// Saves into a fresh file and returns what it holds.
static std::string saved_text(std::string *said = nullptr) {
    // Save appends to a file that exists, so a new path is needed for the text to hold just this
    // one game.
    std::string path = scratch_dir() + "/saved.pgn";
    std::string out = run_command("save " + path);
    if (said) *said = out;
    return read_file(path);
}

// Unknown roster values are written as PGN has them: "?", and the date "????.??.??".
static const char EMPTY_HEADER[] =
    "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n";

// Each case plays its moves and compares the entire file. SetUp and FEN appear only for games that
// do not begin at the start position, and move numbers follow the FEN: Black to move at move 20
// gives 20...Kd7 and then 21.O-O-O. When a rule has ended the game, its reason stands in braces
// before the result.
TEST(PgnSave, HeaderMovesAndResult) {
    struct {
        const char *name;
        const char *fen;  // nullptr: the start position
        std::vector<const char *> moves;
        int notation;
        std::string want;  // after the empty tags Event .. Black
    } cases[] = {
        {"unfinished game", nullptr, {"e4", "e5", "Nf3"}, NOTATION_SAN, "[Result \"*\"]\n\n1.e4 e5 2.Nf3 *\n\n"},
        {"Black to move at move 20", "4k3/8/8/8/8/8/8/R3K2R b KQ - 0 20", {"Kd7", "O-O-O"}, NOTATION_SAN,
         "[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K2R b KQ - 0 20\"]\n\n20...Kd7 21.O-O-O *\n\n"},
        {"a mate", nullptr, {"f3", "e5", "g4", "Qh4#"}, NOTATION_SAN,
         "[Result \"0-1\"]\n\n1.f3 e5 2.g4 Qh4# {Black mates} 0-1\n\n"},
        {"a mate by White", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", {"Qxf7#"},
         NOTATION_SAN,
         "[Result \"1-0\"]\n[SetUp \"1\"]\n[FEN \"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4\"]\n\n"
         "4.Qxf7# {White mates} 1-0\n\n"},
        {"coordinate notation", nullptr, {"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "O-O"}, NOTATION_COORDINATE,
         "[Result \"*\"]\n\n1.e2e4 e7e5 2.g1f3 b8c6 3.f1c4 f8c5 4.e1g1 *\n\n"},
        {"LSAN", nullptr, {"e4", "d5", "exd5"}, NOTATION_LSAN, "[Result \"*\"]\n\n1.e2-e4 d7-d5 2.e4xd5 *\n\n"},
        {"no moves, stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}, NOTATION_SAN,
         "[Result \"1/2-1/2\"]\n[SetUp \"1\"]\n[FEN \"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\"]\n\n{Stalemate} 1/2-1/2\n\n"},
        {"no moves, start position", nullptr, {}, NOTATION_SAN, "[Result \"*\"]\n\n*\n\n"},
        {"en passant square in the FEN", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 31", {"exd6"}, NOTATION_SAN,
         "[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 31\"]\n\n31.exd6 *\n\n"},
    };
    for (auto &c : cases) {
        // Tags left from an earlier case or test would otherwise appear in the header.
        game_tags = GAME_RECORD{};
        set_position(c.fen);
        play(c.moves);
        // Set after play, which reads SAN in any case, so this affects just the saved text.
        notation = c.notation;
        EXPECT_EQ(saved_text(), EMPTY_HEADER + c.want) << c.name;
        notation = NOTATION_SAN;
    }
}

// The second save has to add an identical game after the first, which also shows that the first
// changed nothing that matters to the output.
TEST(PgnSave, TagsTwiceAndTheBoardUnchanged) {
    game_tags = GAME_RECORD{};
    strcpy(game_tags.Event, "Club");
    strcpy(game_tags.White, "Me");
    strcpy(game_tags.Black, "You");
    strcpy(game_tags.Result, "1-0");  // replaced by what the game-end check finds
    set_position(nullptr);
    play({"d4", "d5", "c4"});
    HASHKEY key = board.hashkey;
    std::vector<MOVE> before;
    // The hash key describes just the position, so the moves that led to it are compared as well.
    for (GAME_ENTRY *e = board.game_stack; e < board.game_top; e++) before.push_back(e->move);

    std::string path = scratch_dir() + "/twice.pgn";
    EXPECT_EQ(run_command("save " + path), "");
    EXPECT_EQ(run_command("save " + path), "");
    std::string once = "[Event \"Club\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"Me\"]\n[Black \"You\"]\n"
                       "[Result \"*\"]\n\n1.d4 d5 2.c4 *\n\n";
    EXPECT_EQ(read_file(path), once + once);
    // The game was not loaded and no rule has ended it, so the 1-0 set above gives way to an
    // asterisk, in the global record as well as in the file.
    EXPECT_STREQ(game_tags.Result, "*");
    EXPECT_EQ(board.hashkey, key);
    std::vector<MOVE> after;
    for (GAME_ENTRY *e = board.game_stack; e < board.game_top; e++) after.push_back(e->move);
    EXPECT_EQ(after, before);
    EXPECT_EQ(board.side_to_move, BLACK);
}

// Save takes exactly one file name; with none or two it prints its usage.
TEST(PgnSave, UsageAndFailures) {
    EXPECT_EQ(run_command("save"), "Usage: save file_name\n");
    EXPECT_EQ(run_command("save a b"), "Usage: save file_name\n");
    EXPECT_EQ(run_command("save /nonexistent/dir/x.pgn"), "/nonexistent/dir/x.pgn: file not found.\n");
    std::string dir = scratch_dir();
    EXPECT_EQ(run_command("save " + dir), dir + ": not a regular file.\n");  // a directory
}

// Lines end once they reach 70 characters, never before.
TEST(PgnSave, LinesBreakAtSeventy) {
    game_tags = GAME_RECORD{};
    set_position(nullptr);
    // Knights out and back: 120 plies of short moves, drawn by the fifty-move rule.
    for (int i = 0; i < 30; i++) play({"Nf3", "Nf6", "Ng1", "Ng8"});
    std::string text = saved_text();
    // The first blank line ends the header, and the move text starts two characters after it is
    // found.
    std::string moves = text.substr(text.find("\n\n") + 2);
    std::istringstream lines(moves);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) all.push_back(line);
    ASSERT_GE(all.size(), 3u);
    // The last line is left out, as it ends where the game does and may be short.
    for (size_t i = 0; i + 1 < all.size(); i++) {
        const std::string &line = all[i];
        EXPECT_GE(line.size(), 70u) << line;
        // Without its last move (and that move's number) the line was short of 70.
        std::string shorter = line.substr(0, line.size() - 1);
        // The last character was dropped first so that a blank at the end of the line is not taken
        // for the one before the last move. A number is written against its move, as in 9.Nf3, so
        // cutting at that blank removes both.
        shorter = shorter.substr(0, shorter.rfind(' ') + 1);
        EXPECT_LT(shorter.size(), 70u) << line;
    }
    EXPECT_NE(all.back().find("{Fifty move rule} 1/2-1/2"), std::string::npos) << all.back();
}

// A loaded game that no rule ended keeps its result while it is still the
// loaded game.
TEST(PgnSave, LoadedResultKept) {
    // The first game has a Result tag that agrees with its marker, the second has just the marker,
    // and the third has a tag that is no valid result and starts from a FEN position.
    std::string dir = scratch_dir();
    write_file(dir, "g.pgn",
               "[Event \"Resigned\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n"
               "[Event \"No result tag\"]\n\n1. d4 d5 0-1\n\n"
               "[Event \"Odd result tag\"]\n[Result \"?\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 9\"]\n\n9. Kf1 *\n");
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_pgn((dir + "/g.pgn").c_str()), 3);
    testing::internal::GetCapturedStdout();
    const std::string header = "[Event \"Resigned\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
                               "[Black \"?\"]\n";

    load_game(1, nullptr, nullptr);
    EXPECT_EQ(saved_text(), header + "[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 1-0\n\n");
    EXPECT_EQ(saved_text(), header + "[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 1-0\n\n");  // and again
    // One more move makes it a different game, so the loaded 1-0 no longer applies.
    play({"Nc6"});
    EXPECT_EQ(saved_text(), header + "[Result \"*\"]\n\n1.e4 e5 2.Nf3 Nc6 *\n\n");
    run_command("undo");
    EXPECT_EQ(saved_text(), header + "[Result \"*\"]\n\n1.e4 e5 2.Nf3 *\n\n");  // the tag was overwritten

    // Loading again brings back the tag from the database, and taking back a move then makes the
    // game shorter than the loaded one, which loses the result too.
    load_game(1, nullptr, nullptr);
    run_command("undo");
    EXPECT_EQ(saved_text(), header + "[Result \"*\"]\n\n1.e4 e5 *\n\n");

    load_game(2, nullptr, nullptr);
    std::string text = saved_text();
    // With no Result tag in the file, the result comes from the marker that ended the game.
    EXPECT_NE(text.find("[Result \"0-1\"]\n\n1.d4 d5 0-1\n\n"), std::string::npos) << text;

    // The FEN tag names the position the moves start from, also after `new`.
    load_game(3, nullptr, nullptr);
    text = saved_text();
    EXPECT_NE(text.find("[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 9\"]\n\n9.Kf1 *\n\n"), std::string::npos)
        << text;
    run_command("new");
    play({"e4"});
    text = saved_text();
    // After new the game begins at the start position, so a FEN tag kept from the loaded game
    // would be wrong here.
    EXPECT_EQ(text.find("[FEN"), std::string::npos) << text;
    EXPECT_NE(text.find("[Result \"*\"]\n\n1.e4 *\n\n"), std::string::npos) << text;
}
