// The PGN reader: counting and recording games, their tags, and the replay
// with its callback points, over small fixture files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "pgn/pgn.h"
#include "pgn/tags.h"
#include "shell/shell.h"
#include "transcript.h"

// Writes PGN text to scratch files or takes fixtures, opens them with open_pgn, replays games with
// load_game and compares the outcome with expected values. A test that loads a game opens its own
// file first, because the database (game_db, game_count, pgn_file), the board, game_tags and
// notation are globals that outlive a test. Opening yields the count, the tags and the file
// offsets. Loading then plays the moves on the board, where history_text reads them back as one
// string, while record_callback notes how far the replay had come at each call. load_game counts
// games from 1, game_db from 0.
static std::string fixture(const char *name) { return std::string(VEK_SOURCE_DIR) + "/tests/data/" + name; }

// Writes the text to a fresh file and returns its path.
static std::string pgn_text_file(const std::string &text) {
    std::string dir = scratch_dir();
    write_file(dir, "games.pgn", text);
    return dir + "/games.pgn";
}

// open_pgn with its message captured.
static int open_quietly(const std::string &path, std::string *said = nullptr) {
    // The capture takes in nothing but open_pgn's own output, so a test can compare the whole
    // message. The return value is the number of games, or -1 when the file could not be opened.
    testing::internal::CaptureStdout();
    int n = open_pgn(path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    if (said) *said = out;
    return n;
}

// The callback records the number of plies played at each of its calls, and
// stops the replay at the call numbered `stop_at` (from 1; 0: never).
struct CALLBACK_LOG {
    std::vector<int> plies;
    // Compared with the size of plies after the new entry is added, so the call that stops the
    // replay is itself recorded.
    int stop_at;
};

// A nonzero return ends the replay. With stop_at 2 the first call leaves plies at size 1 and
// returns 0, the second makes it 2 and returns 1. The pointer comparison checks that the callback
// is handed the global game_tags itself and not a copy.
static int record_callback(void *context, GAME_RECORD *tags) {
    CALLBACK_LOG *log = (CALLBACK_LOG *)context;
    EXPECT_EQ(tags, &game_tags);
    log->plies.push_back(game_moves_made());
    return log->stop_at != 0 && (int)log->plies.size() == log->stop_at;
}

// The moves of the game history in coordinate notation, joined by blanks.
static std::string history_text() {
    std::string s;
    // game_top points one past the last move played, so an empty history gives an empty string.
    for (GAME_ENTRY *e = board.game_stack; e < board.game_top; e++) {
        MOVE m = e->move;
        if (!s.empty()) s += ' ';
        // The low three bits of a square are its file and the rest its rank, both from 0: square
        // 12 is 1 * 8 + 4, which prints as e2, and 28 prints as e4.
        s += (char)('a' + (move_from(m) & 7));
        s += (char)('1' + (move_from(m) >> 3));
        s += (char)('a' + (move_to(m) & 7));
        s += (char)('1' + (move_to(m) >> 3));
        // Zero stands for no promotion, so the P at index 0 is a placeholder that keeps the other
        // letters at their piece codes.
        if (move_promotion(m)) s += "PNBRQK"[move_promotion(m)];
    }
    return s;
}

// A game counts once its result marker is found as a word of its own in the move text. Tags,
// comments, variations and % lines can hold the same characters without ending a game, and move
// text that reaches the end of the file or a new tag line without a marker is dropped from the
// count.
TEST(PgnOpen, CountsGamesThatEndInAResultMarker) {
    struct {
        const char *name;
        std::string text;
        int want;
    } cases[] = {
        {"empty file", "", 0},
        {"blank lines only", "\n\n   \n\t\n", 0},
        {"tags without move text", "[Event \"x\"]\n[Result \"1-0\"]\n", 0},
        {"one game without tags", "1. e4 e5 *\n", 1},
        {"four markers", "1. e4 1-0\n\n1. e4 0-1\n\n1. e4 1/2-1/2\n\n1. e4 *\n", 4},
        {"marker after a mate sign", "1. f3 e5 2. g4 Qh4#0-1\n", 1},
        {"markers inside words are none", "1. e4 e5 21-0 1-0x x1-0 *a 1/2-1/2- {\n} 2. Nf3\n", 0},
        {"a marker in a comment ends nothing", "1. e4 {1-0 was already in sight} e5 *\n\n1. d4 *\n", 2},
        {"a comment over lines", "1. e4 {a comment\n1-0\nover lines} e5 *\n", 1},
        {"a marker in a variation ends nothing", "1. e4 (1. d4 1-0) (1. c4 (1... c5 *)) e5 *\n", 1},
        {"a marker in a ; comment ends nothing", "1. e4 ; 1-0 said nobody\ne5 0-1\n", 1},
        {"a % line is no game and no marker", "%1-0 escape\n1. e4 e5 *\n% *\n", 1},
        {"the Result tag ends nothing", "[Result \"1-0\"]\n[Event \"1-0\"]\n\n1. e4\n", 0},
        {"a stray brace hides nothing", "1. e4 } e5 *\n\n1. d4 *\n", 2},
        {"CRLF line ends", "[Event \"x\"]\r\n\r\n1. e4 e5 *\r\n\r\n1. d4 *\r\n", 2},
        {"no final line end", "1. e4 *", 1},
        {"a tag line ends an unfinished game", "[Event \"A\"]\n\n1. e4 e5\n[Event \"B\"]\n\n1. d4 *\n", 1},
        {"a tag line in a comment does not", "1. e4 {\n[Event \"B\"]\n} e5 *\n", 1},
    };
    for (const auto &c : cases) {
        std::string said;
        EXPECT_EQ(open_quietly(pgn_text_file(c.text), &said), c.want) << c.name;
        // The return value, the global count and the printed message have to agree, the plural
        // "games" being used for 1 as well.
        EXPECT_EQ(game_count, c.want) << c.name;
        EXPECT_EQ(said, std::to_string(c.want) + " games loaded.\n") << c.name;
    }
}

// Checks the records made at open, then that a refused number changes nothing, then a real load.
TEST(PgnOpen, ThreeGamesTheLastUnfinished) {
    std::string said;
    ASSERT_EQ(open_quietly(fixture("three-games.pgn"), &said), 2);
    EXPECT_EQ(said, "2 games loaded.\n");
    EXPECT_STREQ(game_db[0].Event, "First");
    EXPECT_STREQ(game_db[0].White, "Alpha");
    EXPECT_STREQ(game_db[0].Result, "1-0");
    EXPECT_STREQ(game_db[1].Event, "Second");
    EXPECT_STREQ(game_db[1].Site, "");
    EXPECT_STREQ(game_db[1].Result, "0-1");
    EXPECT_EQ(game_db[0].offset, 0);
    // The second game's offset lies just after the first game's last line.
    std::string text = read_file(fixture("three-games.pgn"));
    // The offset is a byte position in the file, so it is the start of the found text plus its
    // length, the line feed included.
    EXPECT_EQ(game_db[1].offset, (int64_t)(text.find("4. Qxf7# 1-0\n") + strlen("4. Qxf7# 1-0\n")));

    // The file has two counted games, so 3 is just past the end, 0 just before the first, and -1
    // negative.
    for (int number : {3, 0, -1}) {
        set_position(nullptr);
        // One ply, e2e4, makes the position differ from the start position. A load that reset the
        // board before checking the number would show in the hash key and in the count of plies.
        make_move(make_move_word(12, 28));
        HASHKEY before = board.hashkey;
        testing::internal::CaptureStdout();
        load_game(number, nullptr, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Invalid game number: " + std::to_string(number) + ". Valid numbers are 1-2\n");
        EXPECT_EQ(board.hashkey, before) << number;
        EXPECT_EQ(game_moves_made(), 1) << number;
    }
    load_game(2, nullptr, nullptr);
    EXPECT_EQ(history_text(), "f2f3 e7e5 g2g4 d8h4");
    EXPECT_STREQ(game_tags.Event, "Second");
    // Loading a game leaves the engine playing neither side.
    EXPECT_EQ(shell.engine_side, NO_SIDE);
}

// The start position is set first so that what the board shows after open_quietly comes from the
// FEN tag.
TEST(PgnOpen, TagsCaseLengthQuotesAndFen) {
    set_position(nullptr);
    ASSERT_EQ(open_quietly(fixture("tags.pgn")), 1);
    const GAME_RECORD &g = game_db[0];
    EXPECT_STREQ(g.Event, "Tags");  // not the lower-case "event"
    EXPECT_STREQ(g.Site, "A site = with an equals sign");
    EXPECT_STREQ(g.Date, "");  // a tag line without quotes is ignored
    EXPECT_STREQ(g.White, "");  // a value without its closing quote is left out, not guessed
    EXPECT_STREQ(g.Black, "Blank before the name");
    std::string round;
    while (round.size() < 140) round += "1234567890";
    // The text built above has 140 characters, so 13 of them are cut off.
    EXPECT_EQ(std::string(g.Round), round.substr(0, 127));  // a long value keeps its first 127 characters
    EXPECT_STREQ(g.FEN, "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 20");
    // The board follows the FEN tag already during open.
    EXPECT_EQ(board.piece[7], ROOK);
    // The start position has a rook on h1 too, so it is this move number that tells the FEN
    // position from it.
    EXPECT_EQ(board.move_count, 20);
    EXPECT_EQ(game_moves_made(), 0);

    // The replay starts from the FEN position at White's move 20. Three plies later Black is to
    // move, and the number has gone up once, after Black's king move.
    load_game(1, nullptr, nullptr);
    EXPECT_EQ(history_text(), "e1c1 e8f7 d1d7");
    EXPECT_EQ(board.move_count, 21);
    EXPECT_EQ(board.side_to_move, BLACK);
}

// Called once for each tag read. The name is taken by pointer and length, and the value is fetched
// through pgn_tag_value into a buffer of limited size. Each tag adds "name=value;" to the string,
// which keeps the order of the tags visible.
static void collect_tag(void *context, const PGN_TAG *tag) {
    std::string *out = (std::string *)context;
    char value[64];
    pgn_tag_value(tag, value, sizeof value);
    *out += std::string(tag->name, tag->name_length) + "=" + value + ";";
}

// One tag line as open, load and save read it: the tags it holds, and
// whether all of it is tags.
TEST(PgnTags, WhatATagLineHolds) {
    // The line is a std::string because two cases contain a zero byte, which would end a plain C
    // string. Their explicit lengths, 12 and 11, count that byte. A line can yield tags and still
    // not be whole, as with junk after a good tag.
    struct {
        std::string line;
        std::string want;  // name=value; for each tag
        int whole;
    } cases[] = {
        {"[Event \"E\"]", "Event=E;", 1},
        {"[ Black  \"Blank before the name\" ]  ", "Black=Blank before the name;", 1},
        {"[Event=\"x\"]", "Event=x;", 1},
        {"[Event\"x\"]", "Event=x;", 1},
        {"[Site \"a \\\"b\\\" \\\\ c\\d\"]", "Site=a \"b\" \\ c\\d;", 1},
        {"[Event \"\"]", "Event=;", 1},
        {"[Event \"E\"] [Site \"S\"]", "Event=E;Site=S;", 1},
        {"[Event \"E\"] junk", "Event=E;", 0},
        {"[Round &7\"]", "", 0},
        {"[Date no quotes here]", "", 0},
        {"[White \"An unclosed value", "", 0},
        {"[White \"Ends in a bracket]", "", 0},
        {"[White \"A\\\"]", "", 0},  // the last quote is escaped
        {"[Site \"S\"", "", 0},
        {"[Site \"S\" \"T\"]", "", 0},
        {"[]", "", 0},
        {"[ \"x\"]", "", 0},
        {"[R&d \"x\"]", "", 0},
        {std::string("[Site \"S\0x\"]", 12), "", 0},
        {std::string("[Site \"S\"]\0", 11), "Site=S;", 0},
    };
    for (const auto &c : cases) {
        std::string got;
        // Starts at a value that is no valid count, so the check below fails if the reader does
        // not set it.
        int tags = -1;
        EXPECT_EQ(pgn_read_tag_line(c.line.data(), c.line.size(), collect_tag, &got, &tags), c.whole) << c.line;
        EXPECT_EQ(got, c.want) << c.line;
        // The expected number is the number of semicolons in want, as no value in the table
        // contains one: "Event=E;Site=S;" gives 2.
        EXPECT_EQ(tags, (int)std::count(c.want.begin(), c.want.end(), ';')) << c.line;
    }
}

// The expected plies show what calls back: a move number, an annotation, and a word that cannot be
// played as a move. Comments, variations, e.p. and words touching a brace do not. In the ambiguous
// case the calls come at 1. and Nd2 with 0 plies played, then at 2. and Qh5 with 2, which gives
// {0, 0, 2, 2}.
TEST(PgnLoad, CallbackPointsAndWhatIsSkipped) {
    const char *ROOKS = "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1";
    const char *KNIGHTS = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
    const char *EN_PASSANT = "4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 30";
    struct {
        const char *name;
        const char *fen;  // nullptr: the standard start
        std::string moves;
        int stop_at;
        std::vector<int> want_calls;  // plies played at each callback
        const char *want_history;
    } cases[] = {
        {"move numbers", nullptr, "1.e4 e5 2.Nf3 *", 0, {0, 2}, "e2e4 e7e5 g1f3"},
        {"numbers with blanks and marks", nullptr, "1. e4! e5?? 2. Nf3+!? *", 0, {0, 2}, "e2e4 e7e5 g1f3"},
        {"a token that closes a comment is skipped", nullptr, "1. e4} e5 2. Nf3 *", 0, {0, 0, 0}, "g1f3"},
        {"a token that opens a comment is skipped", nullptr, "1. e4{ comment } e5 2. e4 *", 0, {0, 0, 0}, "e2e4"},
        {"a comment over lines", nullptr, "1. e4 {e5 2. d4\nd5} c5 2. Nf3 *", 0, {0, 2}, "e2e4 c7c5 g1f3"},
        {"nested variations", nullptr,
         "1. e4 (1. d4 d5 (1... Nf6 2. c4) 2. c4) e5 2. Nf3 (2. f4 exf4 (2... d5)) Nc6 *", 0, {0, 2},
         "e2e4 e7e5 g1f3 b8c6"},
        {"variations glued to moves", nullptr, "1. e4 e5(1... c5)2. Nf3(2.Nc3) Nc6 *", 0, {0, 2},
         "e2e4 e7e5 g1f3 b8c6"},
        {"a ; comment runs to the line end", nullptr, "1. e4 ; e5 2. Nf3 {\ne5 2. d4 *", 0, {0, 2},
         "e2e4 e7e5 d2d4"},
        {"a % line", nullptr, "1. e4\n%e5 2. Nf3\ne5 *", 0, {0}, "e2e4 e7e5"},
        {"an annotation calls back", nullptr, "1. e4 $1 e5 *", 0, {0, 1}, "e2e4 e7e5"},
        {"castling with zeros", ROOKS, "1. 0-0 Kd7 2. Rfd1+ *", 0, {0, 2}, "e1g1 e8d7 f1d1"},
        {"castling with zeros, queen side", ROOKS, "1. 0-0-0 Kf7 2. Rd7+ *", 0, {0, 2}, "e1c1 e8f7 d1d7"},
        {"castling without the right", ROOKS, "1. Kf1 Kd7 2. Ke1 Ke8 3. 0-0 *", 0, {0, 2, 4, 4},
         "e1f1 e8d7 f1e1 d7e8"},
        {"e.p. after the capture", EN_PASSANT, "30... d5 31. exd6 e.p. Kd7 *", 0, {0, 1}, "d7d5 e5d6 e8d7"},
        {"e.p. glued to the capture", EN_PASSANT, "30... d5 31. exd6e.p.+ Kd7 *", 0, {0, 1}, "d7d5 e5d6 e8d7"},
        {"illegal and ambiguous moves are skipped", KNIGHTS, "1. Nd2 Nbd2 Ke7 2. Qh5 Nb3 *", 0, {0, 0, 2, 2},
         "b1d2 e8e7 d2b3"},
        {"the callback stops the replay", nullptr, "1. e4 e5 2. Nf3 Nc6 3. Bb5 *", 2, {0, 2}, "e2e4 e7e5"},
        {"the replay ends at the marker", nullptr, "1. e4 e5 1-0 2. Nf3 *", 0, {0}, "e2e4 e7e5"},
    };
    for (auto &c : cases) {
        std::string text;
        // The blank line separates the tag from the moves, as in an ordinary PGN file.
        if (c.fen) text += std::string("[FEN \"") + c.fen + "\"]\n\n";
        text += c.moves + "\n";
        // At least one and not exactly one, because the last case has two markers and so counts as
        // two games.
        ASSERT_GE(open_quietly(pgn_text_file(text)), 1) << c.name;
        CALLBACK_LOG log{{}, c.stop_at};
        load_game(1, record_callback, &log);
        EXPECT_EQ(log.plies, c.want_calls) << c.name;
        EXPECT_EQ(history_text(), c.want_history) << c.name;
    }
}

// Opening finds where games end and loading plays their moves, and both have to skip the same
// comments and variations. If they disagreed, the second game would start in the wrong place.
TEST(PgnLoad, CommentsAndVariationsInBothPasses) {
    ASSERT_EQ(open_quietly(fixture("comments.pgn")), 2);
    CALLBACK_LOG log{{}, 0};
    load_game(1, record_callback, &log);
    EXPECT_EQ(history_text(), "e2e4 e7e5 g1f3 b8c6 f1b5");
    EXPECT_EQ(log.plies, (std::vector<int>{0, 2, 4}));
    load_game(2, nullptr, nullptr);
    EXPECT_STREQ(game_tags.Event, "After the comment");
    EXPECT_EQ(history_text(), "f2f3 e7e5 g2g4 d8h4");
}

// A game cut off before its result is not counted, and the game after it
// keeps its own tags and moves.
TEST(PgnLoad, UnfinishedGameBeforeAnother) {
    // A and C lack a marker, so B becomes game 1 and D game 2.
    ASSERT_EQ(open_quietly(pgn_text_file("[Event \"A\"]\n[White \"a\"]\n\n1. e4 e5 2. Nf3\n"
                                         "[Event \"B\"]\n\n1. d4 d5 *\n\n"
                                         "[Event \"C\"]\n\n1. c4 e5\n\n[Event \"D\"]\n\n1. f4 1-0\n")),
              2);
    load_game(1, nullptr, nullptr);
    EXPECT_STREQ(game_tags.Event, "B");
    // A has a White tag and B has none, so an empty value shows that nothing was carried over from
    // A.
    EXPECT_STREQ(game_tags.White, "");
    EXPECT_EQ(history_text(), "d2d4 d7d5");
    load_game(2, nullptr, nullptr);
    EXPECT_STREQ(game_tags.Event, "D");
    EXPECT_EQ(history_text(), "f2f4");
    // Here the tag line lies inside a comment, so it neither ends the game nor starts another, and
    // e5 still belongs to it.
    ASSERT_EQ(open_quietly(pgn_text_file("1. e4 {\n[Event \"B\"]\n} e5 *\n")), 1);
    load_game(1, nullptr, nullptr);
    EXPECT_EQ(history_text(), "e2e4 e7e5");
}

// With CRLF line ends a carriage return left in the text would stick to the last word of a line.
TEST(PgnLoad, CarriageReturnsAreNoPartOfTheText) {
    ASSERT_EQ(open_quietly(fixture("crlf.pgn")), 2);
    EXPECT_STREQ(game_db[0].White, "Carriage");
    load_game(1, nullptr, nullptr);
    EXPECT_EQ(game_moves_made(), 7);
    load_game(2, nullptr, nullptr);
    EXPECT_EQ(history_text(), "d2d4");
}

// The text reader takes SAN whatever notation is in force, and moves in
// coordinate form as well.
TEST(PgnLoad, ReadsInEveryNotation) {
    // The moves mix short SAN, a long form with the origin square (Ng1-f3) and plain coordinates
    // (b8c6).
    ASSERT_EQ(open_quietly(pgn_text_file("1. e4 e5 2. Ng1-f3 b8c6 3. Bb5 a6 *\n")), 1);
    for (int n : {NOTATION_COORDINATE, NOTATION_SAN, NOTATION_LSAN}) {
        notation = n;
        load_game(1, nullptr, nullptr);
        EXPECT_EQ(history_text(), "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6") << n;
        // The global setting has to be the same after the load as before it.
        EXPECT_EQ(notation, n);
    }
    // Later tests share this global, so it is put back to SAN.
    notation = NOTATION_SAN;
}

TEST(PgnLoad, LongLines) {
    // A 3000-character game on one line, the knights going out and back.
    std::string line;
    int full_moves = 0;
    while (line.size() < 3000) {
        full_moves++;
        // Odd moves bring the knights out and even ones take them home, so the moves stay legal
        // however long the line grows. The position repeats many times, which must not stop the
        // replay.
        line += std::to_string(full_moves) + (full_moves % 2 ? ". Nf3 Nf6 " : ". Ng1 Ng8 ");
    }
    line += "*";
    std::string text = "[Event \"one line\"]\n\n" + line + "\n\n[Event \"next\"]\n\n1. d4 *\n";
    ASSERT_EQ(open_quietly(pgn_text_file(text)), 2);
    CALLBACK_LOG log{{}, 0};
    load_game(1, record_callback, &log);
    // Each full move is two plies, and each move number gives one callback, so the two checks
    // together show that nothing on the line was lost or split.
    EXPECT_EQ(game_moves_made(), 2 * full_moves);
    EXPECT_EQ((int)log.plies.size(), full_moves);
    load_game(2, nullptr, nullptr);
    EXPECT_EQ(history_text(), "d2d4");

    // Lines past a mebibyte: a long comment and a long run of annotations,
    // with moves and markers on either side; the game after them still counts.
    std::string comment = "{", nags;
    while (comment.size() < 1500000) comment += "word 1-0 (x) ";
    comment += "}";
    // Three characters each make 1,200,000, which is more than the 1,048,576 of a mebibyte.
    for (int i = 0; i < 400000; i++) nags += "$1 ";
    // The comments contain 1-0 again and again, so a reader that lost its place inside one would
    // count extra games.
    text = "1. e4 " + comment + " e5 " + nags + "2. Nf3 " + comment + " *\n\n1. d4 " + nags + "d5 *\n";
    ASSERT_EQ(open_quietly(pgn_text_file(text)), 2);
    load_game(1, nullptr, nullptr);
    EXPECT_EQ(history_text(), "e2e4 e7e5 g1f3");
    load_game(2, nullptr, nullptr);
    EXPECT_EQ(history_text(), "d2d4 d7d5");
    // A token without any separator for more than a mebibyte.
    text = "1. e4 {" + std::string(1200000, 'x') + "} e5 *\n\n1. d4 *\n";
    // The filler has no blank at which the text could be divided, and the closing brace still has
    // to be found for e5 to be played.
    ASSERT_EQ(open_quietly(pgn_text_file(text)), 2);
    load_game(1, nullptr, nullptr);
    EXPECT_EQ(history_text(), "e2e4 e7e5");
}

// A file that cannot be opened leaves the database open as it was.
TEST(PgnOpen, AFailedOpenKeepsTheDatabase) {
    ASSERT_EQ(open_quietly(fixture("three-games.pgn")), 2);
    std::string said;
    EXPECT_EQ(open_quietly("/nonexistent/games.pgn", &said), -1);
    EXPECT_EQ(said, "/nonexistent/games.pgn: file not found.\n");
    EXPECT_EQ(game_count, 2);
    EXPECT_NE(pgn_file, nullptr);
    EXPECT_STREQ(game_db[1].Event, "Second");
    // Clears the board, so that the moves found below come from this load.
    set_position(nullptr);
    testing::internal::CaptureStdout();
    load_game(2, nullptr, nullptr);
    // No output means that neither the number nor the database was refused.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(history_text(), "f2f3 e7e5 g2g4 d8h4");

    // An empty file does open, so unlike the failed open it replaces the earlier database, leaving
    // no games to load.
    EXPECT_EQ(open_quietly(pgn_text_file("")), 0);
    testing::internal::CaptureStdout();
    load_game(1, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No database loaded.\n");
}
