// Tag sections as files have them after editing by hand or a bad join:
// repeated names, broken tag lines, zero bytes. open, load, list, find and
// save at the console of the real engine agree on what each header holds,
// and a game saved from it reads back with the same tags.
#include <gtest/gtest.h>

#include <string>

#include "transcript.h"

static const std::string MOVES = "\n1. e4 e5 *\n";
// A text with a zero byte in it, all of the literal but its end.
#define WITH_ZERO(literal) std::string(literal, sizeof(literal) - 1)

static const std::string ROSTER_UNKNOWN = "[Site \"?\"]\n[Date \"????.??.??\"]\n";

TEST(PgnHeaders, OneReadingOfEachHeader) {
    struct {
        const char *name;
        std::string header;  // the tag section of h.pgn, before MOVES
        std::string notes;   // what open says after its count
        std::string loaded;  // the header load prints
        std::string saved;   // the header of the saved file, and what load prints of it
    } cases[] = {
        {"a repeated roster tag keeps its last value",
         "[Event \"E\"]\n[Round \"8\"]\n[White \"stockfish-3\"]\n[Black \"B\"]\n[Round \"7\"]\n[White \"phalanx\"]\n"
         "[Result \"*\"]\n",
         "h.pgn: 2 tags repeat a name met before in the same header (the first on line 5): each name keeps its last "
         "value.\n",
         "[Event \"E\"]\n[Round \"7\"]\n[White \"phalanx\"]\n[Black \"B\"]\n[Result \"*\"]\n",
         "[Event \"E\"]\n" + ROSTER_UNKNOWN + "[Round \"7\"]\n[White \"phalanx\"]\n[Black \"B\"]\n[Result \"*\"]\n"},
        {"a repeated other tag keeps its first place and its last value",
         "[Event \"E\"]\n[ECO \"A00\"]\n[Annotator \"x\"]\n[ECO \"B01\"]\n[Result \"*\"]\n",
         "h.pgn: 1 tag repeats a name met before in the same header (the first on line 4): each name keeps its last "
         "value.\n",
         "[Event \"E\"]\n[ECO \"B01\"]\n[Annotator \"x\"]\n[Result \"*\"]\n",
         "[Event \"E\"]\n" + ROSTER_UNKNOWN +
             "[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n[ECO \"B01\"]\n[Annotator \"x\"]\n"},
        {"no opening quote", "[Event \"E\"]\n[Round &7\"]\n[Round 8]\n[Result \"*\"]\n",
         "h.pgn: 2 tag lines hold text that is no [Name \"value\"] tag, left out (the first on line 2).\n",
         "[Event \"E\"]\n[Result \"*\"]\n",
         "[Event \"E\"]\n" + ROSTER_UNKNOWN + "[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n"},
        {"a value running into the next line", "[Event \"E\"]\n[Site \"VEK mat\n[White \"W\"]\n[Result \"*\"]\n",
         "h.pgn: 1 tag line holds text that is no [Name \"value\"] tag, left out (the first on line 2).\n",
         "[Event \"E\"]\n[White \"W\"]\n[Result \"*\"]\n",
         "[Event \"E\"]\n" + ROSTER_UNKNOWN + "[Round \"?\"]\n[White \"W\"]\n[Black \"?\"]\n[Result \"*\"]\n"},
        {"no closing bracket", "[Event \"E\"]\n[Site \"S\"\n[Black \"B\"]\n[Result \"*\"]\n",
         "h.pgn: 1 tag line holds text that is no [Name \"value\"] tag, left out (the first on line 2).\n",
         "[Event \"E\"]\n[Black \"B\"]\n[Result \"*\"]\n",
         "[Event \"E\"]\n" + ROSTER_UNKNOWN + "[Round \"?\"]\n[White \"?\"]\n[Black \"B\"]\n[Result \"*\"]\n"},
        {"two tags on a line, and text after a tag", "[Event \"E\"] [Site \"S\"]\n[White \"W\"] junk\n[Result \"*\"]\n",
         "h.pgn: 1 tag line holds text that is no [Name \"value\"] tag, left out (the first on line 2).\n",
         "[Event \"E\"]\n[Site \"S\"]\n[White \"W\"]\n[Result \"*\"]\n",
         "[Event \"E\"]\n[Site \"S\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"W\"]\n[Black \"?\"]\n"
         "[Result \"*\"]\n"},
        {"a zero byte in a tag value", WITH_ZERO("[Event \"E\"]\n[Site \"S\0x\"]\n[Result \"*\"]\n"),
         "h.pgn is opened despite 1 zero byte (binary data; the first on line 2): it is read as blanks.\n"
         "h.pgn: 1 tag line holds text that is no [Name \"value\"] tag, left out (the first on line 2).\n",
         "[Event \"E\"]\n[Result \"*\"]\n",
         "[Event \"E\"]\n" + ROSTER_UNKNOWN + "[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n"},
        {"escaped quotes and backslashes", "[Event \"a \\\"b\\\" c\\\\\"]\n[Result \"*\"]\n", "",
         "[Event \"a \\\"b\\\" c\\\\\"]\n[Result \"*\"]\n",
         "[Event \"a \\\"b\\\" c\\\\\"]\n" + ROSTER_UNKNOWN + "[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n"
                                                          "[Result \"*\"]\n"},
    };
    for (const auto &c : cases) {
        std::string dir = scratch_dir();
        write_file(dir, "h.pgn", c.header + MOVES);
        TRANSCRIPT t = run_engine("open h.pgn\nload 1\nsave s.pgn\nopen s.pgn\nload 1\nexit\n", dir);
        EXPECT_EQ(t.status, 0) << c.name;
        EXPECT_EQ(after_banner(t.out), "(vek)1. 1 games loaded.\n" + c.notes + "(vek)1. " + c.loaded +
                                           "(vek)2. (vek)2. 1 games loaded.\n(vek)2. " + c.saved + "(vek)2. ")
            << c.name;
        EXPECT_EQ(read_file(dir + "/s.pgn"), c.saved + "\n1.e4 e5 *\n\n") << c.name;
    }
}

// list and find go by the value load shows, and a saved game is found by the same.
TEST(PgnHeaders, ListAndFindTakeTheLastValue) {
    std::string dir = scratch_dir();
    write_file(dir, "h.pgn",
               "[Event \"E\"]\n[White \"stockfish-3\"]\n[Black \"B\"]\n[White \"phalanx\"]\n[ECO \"A00\"]\n"
               "[ECO \"B01\"]\n[Result \"*\"]\n" +
                   MOVES);
    std::string queries = "find white phalanx\nfind white stockfish\nfind eco B01\nfind eco A00\n";
    TRANSCRIPT t = run_engine("open h.pgn\n" + queries + "load 1\nsave s.pgn\nopen s.pgn\n" + queries + "exit\n", dir);
    std::string out = after_banner(t.out);
    EXPECT_EQ(occurrences(out, "     1  phalanx                  B                        *       "), 4) << out;
    EXPECT_EQ(occurrences(out, "1 games found.\n"), 4) << out;
    EXPECT_EQ(occurrences(out, "0 games found.\n"), 4) << out;
    EXPECT_EQ(occurrences(out, "stockfish"), 0) << out;
}

// A zero byte in the move text separates moves; a binary file without a
// game is not opened and the database before it stays.
TEST(PgnHeaders, ZeroBytes) {
    std::string dir = scratch_dir();
    write_file(dir, "moves.pgn", WITH_ZERO("[Event \"Z\"]\n\n1. e4\0e5 2. Nf3 *\n"));
    std::string binary;
    for (int i = 0; i < 300; i++) binary += std::string("\x01\x00\x7f* 1-0\n", 8);
    write_file(dir, "binary.pgn", binary);
    TRANSCRIPT t = run_engine("open moves.pgn\nload 1\nhistory\nopen binary.pgn\nlist\nload 1\nexit\n", dir);
    EXPECT_EQ(after_banner(t.out),
              "(vek)1. 1 games loaded.\n"
              "moves.pgn is opened despite 1 zero byte (binary data; the first on line 3): it is read as blanks.\n"
              "(vek)1. [Event \"Z\"]\n(vek)2... 1. e4\te5\n2. Nf3\n"
              "(vek)2... binary.pgn holds binary data and no game: it is not opened, and the database stays as it "
              "was.\n"
              "(vek)2... Games 1-1 of 1:\n"
              "  Game  White                    Black                    Result  Date       Event                   "
              "         Moves\n"
              "     1  ?                        ?                        ?       ?          Z                       "
              "             2\n"
              "(vek)2... [Event \"Z\"]\n(vek)2... ");
}

// A load refused for its FEN tag leaves the game on the board as it was,
// board, moves and tags together: what save writes of it reads back to the
// position the board shows.
TEST(PgnHeaders, ARefusedLoadKeepsTheGameBeforeIt) {
    std::string dir = scratch_dir();
    std::string six;
    for (int i = 1; i <= 6; i++)
        six += "[Event \"Six " + std::to_string(i) + "\"]\n[White \"W" + std::to_string(i) + "\"]\n\n1. e4 e5 2. Nf3 Nc6 " +
               std::string(i == 6 ? "3. Bb5 a6 " : "") + "*\n\n";
    write_file(dir, "six.pgn", six);
    write_file(dir, "refused.pgn",
               "[Event \"First\"]\n[White \"One\"]\n\n1. d4 d5 *\n\n[Event \"Second\"]\n[FEN \"8/8/8 x\"]\n\n1. e4 *\n");
    struct {
        const char *name;
        std::string commands;
        std::string saved;  // the header and move text save writes
    } cases[] = {
        // open sets the board from the file's FEN tags, the refused one
        // included (to the start position): the game loaded before is gone.
        {"another file opened between", "open six.pgn\nload 6\nopen refused.pgn\nload 2\n",
         "[Event \"?\"]\n" + ROSTER_UNKNOWN + "[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n*\n\n"},
        {"the same file", "open refused.pgn\nload 1\nload 2\n",
         "[Event \"First\"]\n" + ROSTER_UNKNOWN +
             "[Round \"?\"]\n[White \"One\"]\n[Black \"?\"]\n[Result \"*\"]\n\n1.d4 d5 *\n\n"},
    };
    for (const auto &c : cases) {
        TRANSCRIPT t = run_engine(c.commands + "display\nhistory\nsave s.pgn\nopen s.pgn\nload 1\ndisplay\nhistory\nexit\n",
                                  dir);
        std::string out = after_banner(t.out);
        EXPECT_EQ(occurrences(out, "Game 2 skipped: its FEN tag is refused.\n"), 1) << c.name << "\n" << out;
        // The board and the moves before the save, and after the saved game is loaded.
        size_t first = out.find("  +---"), second = out.find("  +---", out.find("1 games loaded.\n"));
        ASSERT_NE(first, std::string::npos) << out;
        ASSERT_NE(second, std::string::npos) << out;
        // From the board that display prints to the prompt after the moves history prints.
        auto board_and_moves = [&](size_t at) { return out.substr(at, out.find("(vek)", out.find("(vek)", at) + 1) - at); };
        std::string before = board_and_moves(first), after = board_and_moves(second);
        EXPECT_EQ(before, after) << c.name;
        EXPECT_EQ(read_file(dir + "/s.pgn"), c.saved) << c.name;
        remove((dir + "/s.pgn").c_str());
    }
}
