// The game database at the console: list, find, the header and the faults of
// load, stepping through a loaded game, and what save keeps of it.
#include <gtest/gtest.h>

#include <string>

#include "transcript.h"

static std::string fixture(const char *name) { return std::string(VEK_SOURCE_DIR) + "/tests/data/" + name; }

// Commands arrive through a pipe and are not echoed, so each answer follows directly on the
// prompt. The prompt carries the move number, with "..." when Black is to move.
static const std::string OPENED = "(vek)1. 7 games loaded.\n";
static const std::string HEADING =
    "  Game  White                    Black                    Result  Date       Event                            "
    "Moves\n";
// The games of tests/data/database.pgn as `list` shows them.
static const std::string GAME[] = {
    "",
    "     1  Karpov, Anatoly          Kasparov, Garry          1-0     1985.11.09 World Championship                "
    "   4\n",
    "     2  Anatoly Karpov           Short, Nigel             1/2-1/2 1992.??.?? Candidates                        "
    "   2\n",
    "     3  Kasparov, Garry          Karpovich, Ivan          0-1     2019.05.01 Open                              "
    "   3\n",
    "     4  Short, Nigel             Kasparov, Garry          1-0     2020.03.03 Rapid \"Blitz\"                     "
    "   3\n",
    "     5  Anand                    Kasparov, Garry          *       2021.01.01 Endgame study                     "
    "   2\n",
    "     6  Anand                    ?                        *       2021.06.01 Knights                           "
    "   1\n",
    "     7  Short, Nigel             Anand                    0-1     2022.02.02 Garbled                           "
    "   1\n",
};

// The games `numbers` listed as entries from..to of `count`.
static std::string listed(const char *what, int from, int to, int count, std::initializer_list<int> numbers) {
    // `count` is the size of the whole list gone through, not the number of rows: listed("Games",
    // 2, 3, 7, {2, 3}) starts with "Games 2-3 of 7:" and has two rows.
    std::string s = std::string(what) + " " + std::to_string(from) + "-" + std::to_string(to) + " of " +
                    std::to_string(count) + ":\n" + HEADING;
    // GAME has an empty entry at index 0, so a game's number is its index.
    for (int n : numbers) s += GAME[n];
    return s;
}
static std::string found(int count, std::initializer_list<int> numbers) {
    // A search without a hit prints neither title nor heading, just "0 games found."
    std::string s = count ? listed("Found games", 1, (int)numbers.size(), count, numbers) : "";
    return s + std::to_string(count) + " games found.\n";
}

// Runs the commands on the opened database; the output after the count line.
static std::string on_database(const std::string &commands, std::string dir = "") {
    // "exit" is appended directly, so `commands` must end with a newline. `dir` matters to tests
    // whose commands name files without a path.
    TRANSCRIPT t = run_engine("open " + fixture("database.pgn") + "\n" + commands + "exit\n", dir);
    std::string out = after_banner(t.out);
    // A failed open returns marked text rather than an empty string, so the caller's comparison
    // fails and shows what the engine said.
    if (out.compare(0, OPENED.size(), OPENED) != 0) return "not opened: " + out;
    return out.substr(OPENED.size());
}

TEST(PgnDatabase, ListShowsGamesARangeAtATime) {
    // A bare "list" goes on after the last row shown. After "list 6" has shown games 6 and 7
    // nothing is left, so two bare lists report the end; "list 1 1" moves the place back, and the
    // next one shows 2-7. An end past the last game is cut to 7, but a start outside 1-7 is
    // refused, and "x" counts as 0. A reversed range or a third argument gets the usage line.
    struct {
        const char *name;
        std::string commands;
        std::string want;
    } cases[] = {
        {"a range", "list 2 3\n", "(vek)1. " + listed("Games", 2, 3, 7, {2, 3})},
        {"from a game on, and on from there", "list 6\nlist\nlist\nlist 1 1\nlist\n",
         "(vek)1. " + listed("Games", 6, 7, 7, {6, 7}) + "(vek)1. No more games: 7 listed. \"list 1\" starts again.\n" +
             "(vek)1. No more games: 7 listed. \"list 1\" starts again.\n(vek)1. " + listed("Games", 1, 1, 7, {1}) +
             "(vek)1. " + listed("Games", 2, 7, 7, {2, 3, 4, 5, 6, 7})},
        {"an end past the last game", "list 7 1000000\n", "(vek)1. " + listed("Games", 7, 7, 7, {7})},
        {"bad ranges", "list 0\nlist 8\nlist x\nlist 3 2\nlist 1 2 3\n",
         "(vek)1. Invalid game number: 0. Valid numbers are 1-7\n"
         "(vek)1. Invalid game number: 8. Valid numbers are 1-7\n"
         "(vek)1. Invalid game number: 0. Valid numbers are 1-7\n"
         "(vek)1. Usage: list [from [to]]\n(vek)1. Usage: list [from [to]]\n"},
    };
    // The prompt added at the end is the one at which the engine reads "exit".
    for (const auto &c : cases) EXPECT_EQ(on_database(c.commands), c.want + "(vek)1. ") << c.name;

    // Without an open database both commands must answer with the same refusal, whatever their
    // arguments.
    TRANSCRIPT t = run_engine("list\nfind player x\nexit\n");
    EXPECT_EQ(after_banner(t.out), "(vek)1. No database loaded.\n(vek)1. No database loaded.\n(vek)1. ");
}

TEST(PgnDatabase, FindSelectsByTag) {
    struct {
        const char *name;
        std::string commands;
        std::string want;
    } cases[] = {
        {"a player's word, not part of a word", "find player karpov\n", found(2, {1, 2})},
        {"words in quotes, in any case, and a result", "find player \"KASPAROV, garry\" result 1-0\n",
         found(2, {1, 4})},
        {"white and black together", "find white short black anand\n", found(1, {7})},
        {"a colour takes only that colour", "find black karpov\n", found(0, {})},
        {"results by name", "find result draw\nfind result black\nfind result *\n",
         found(1, {2}) + "(vek)1. " + found(2, {3, 7}) + "(vek)1. " + found(2, {5, 6})},
        {"a year, with unknown month and day", "find year 1992\n", found(1, {2})},
        {"a range of years", "find year 2020-2021\n", found(3, {4, 5, 6})},
        {"an event word with an escaped quote before it", "find event blitz\n", found(1, {4})},
        {"an ECO code and an ECO range", "find eco b44\nfind eco C00-C99\n",
         found(1, {1}) + "(vek)1. " + found(2, {2, 4})},
        {"nothing found", "find player fischer\n", found(0, {})},
        {"every game again", "find player anand\nfind\n",
         found(3, {5, 6, 7}) + "(vek)1. " + listed("Games", 1, 7, 7, {1, 2, 3, 4, 5, 6, 7}) + "7 games found.\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(on_database(c.commands), "(vek)1. " + c.want + "(vek)1. ") << c.name;
}

TEST(PgnDatabase, FindRefusesWhatItCannotRead) {
    // Each search fails in its own way: a key without a value, an unknown key, an unknown result,
    // a year that is no number, a range running backwards, and ECO codes without digits. Every
    // message repeats the refused word, apart from the usage line.
    EXPECT_EQ(on_database("find player\nfind colour white\nfind result win\nfind year 20x\nfind year 2021-2019\n"
                          "find eco A-B\nlist 1 1\n"),
              "(vek)1. Usage: find [key value ...]\n"
              "(vek)1. Unknown search key: colour. Keys are player, white, black, result, event, year and eco.\n"
              "(vek)1. Unknown result: win. Results are 1-0, 0-1, 1/2-1/2 and *, or white, black, draw.\n"
              "(vek)1. Unknown year: 20x. A year is a number such as 2019, or a range such as 2019-2021.\n"
              "(vek)1. Unknown year: 2021-2019. A year is a number such as 2019, or a range such as 2019-2021.\n"
              "(vek)1. Unknown ECO range: A-B. A range is such as B20-B99.\n"
              // The refused searches left no selection behind.
              "(vek)1. " +
                  listed("Games", 1, 1, 7, {1}) + "(vek)1. ");
}

// list goes through the selection, each game with its own number for load.
TEST(PgnDatabase, ListAndLoadWorkFromTheSelection) {
    // The selection holds games 1, 3, 4 and 5. "list" counts places in it, so "list 2 3" shows
    // games 3 and 4, the bare "list" shows game 5, and "list 5" is refused because there are four
    // places. "load" takes the database number instead: "load 3" loads game 3, the Open, and not
    // the third game found.
    std::string out = on_database("find player kasparov\nlist 2 3\nlist\nlist 5\nload 3\nhistory\n");
    std::string want = "(vek)1. " + found(4, {1, 3, 4, 5}) + "(vek)1. " + listed("Found games", 2, 3, 4, {3, 4}) +
                       "(vek)1. " + listed("Found games", 4, 4, 4, {5}) +
                       "(vek)1. Invalid game number: 5. Valid numbers are 1-4\n(vek)1. ";
    // Just the beginning is compared exactly; the header and moves printed by "load 3" and
    // "history" follow it and are looked for separately.
    EXPECT_EQ(out.substr(0, want.size()), want);
    EXPECT_NE(out.find("[Event \"Open\"]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1. a3\te5\n2. g4\td5\n3. f3\tQh4#\n"), std::string::npos) << out;
    // load next and load prev walk the selection, or the database without one.
    out = on_database("load prev\nload next\nfind player kasparov\nload next\nload next\nload prev\nload 5\n"
                      "load next\nfind\nload next\nopen " +
                      fixture("database.pgn") + "\nload next\n");
    // The events printed show which games were loaded. "load prev" has nothing before it, then
    // "load next" takes game 1. Within the selection the two "load next" take 3 and 4, "load prev"
    // returns to 3, and "load 5" jumps to its last game, so the following "load next" finds none.
    // After the bare "find" the next game is 6, and after the new "open" it is game 1 again.
    std::string events;
    // The searched text is 8 characters long, so the value starts at `at + 8`. It is cut at the
    // next quote, even an escaped one, which is why Rapid "Blitz" appears in the expected list as
    // "Rapid \".
    for (size_t at = out.find("[Event \""); at != std::string::npos; at = out.find("[Event \"", at + 1))
        events += out.substr(at + 8, out.find('"', at + 8) - at - 8) + "; ";
    EXPECT_EQ(events, "World Championship; Open; Rapid \\; Open; Endgame study; Knights; World Championship; ")
        << out;
    EXPECT_NE(out.find("(vek)1. No previous game.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("No next game among those found.\n"), std::string::npos) << out;
    // A new open starts without a selection.
    out = on_database("find player anand\nopen " + fixture("database.pgn") + "\nlist 1 2\n");
    // "of 7" is the proof: a selection kept from before would give "of 3" for Anand's games.
    EXPECT_NE(out.find("(vek)1. 7 games loaded.\n(vek)1. " + listed("Games", 1, 2, 7, {1, 2})), std::string::npos)
        << out;
}

TEST(PgnDatabase, LoadShowsTheHeaderAndStopsAtABadMove) {
    // The prompt after each load shows how far it got. Game 1 ends after seven plies, with Black
    // to play move 4. In game 4 the king cannot go from e1 to e3, so 1. e4 e5 stands and move 2 is
    // next. In game 6 the knights on b1 and f3 can both reach d2, so not even the first move is
    // made. In game 7 White's 1. e4 stays, and the faulty move is numbered "1..." as Black's.
    struct {
        const char *name;
        std::string commands;
        std::string want;
    } cases[] = {
        {"every tag in file order, escapes kept", "load 1\n",
         "(vek)1. [Event \"World Championship\"]\n[Site \"Moscow\"]\n[Date \"1985.11.09\"]\n[Round \"16\"]\n"
         "[White \"Karpov, Anatoly\"]\n[Black \"Kasparov, Garry\"]\n[Result \"1-0\"]\n[ECO \"B44\"]\n"
         "[Annotator \"A \\\"quoted\\\" name \\\\ and a backslash\"]\n[PlyCount \"7\"]\n[TimeControl \"40/7200\"]\n"
         "(vek)4... "},
        {"an illegal move", "load 4\nhistory\n",
         "(vek)1. [Event \"Rapid \\\"Blitz\\\"\"]\n[Site \"Online\"]\n[Date \"2020.03.03\"]\n[Round \"2\"]\n"
         "[White \"Short, Nigel\"]\n[Black \"Kasparov, Garry\"]\n[Result \"1-0\"]\n[ECO \"C20\"]\n[PlyCount \"40\"]\n"
         "[Termination \"normal\"]\n"
         "Game 4 partly loaded: move 2. Ke3 is illegal; the game stops before it.\n(vek)2. 1. e4\te5\n(vek)2. "},
        {"an ambiguous move, at the start", "load 6\n",
         "(vek)1. [Event \"Knights\"]\n[Date \"2021.06.01\"]\n[White \"Anand\"]\n[Result \"*\"]\n"
         "[FEN \"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1\"]\n"
         "Game 6 partly loaded: move 1. Nd2 is ambiguous; the game stops before it.\n(vek)1. "},
        {"an unreadable move, Black to play", "load 7\nhistory\n",
         "(vek)1. [Event \"Garbled\"]\n[Date \"2022.02.02\"]\n[White \"Short, Nigel\"]\n[Black \"Anand\"]\n"
         "[Result \"0-1\"]\nGame 7 partly loaded: move 1... xyz is unreadable; the game stops before it.\n"
         "(vek)1... 1. e4\n(vek)1... "},
    };
    for (const auto &c : cases) EXPECT_EQ(on_database(c.commands), c.want) << c.name;
    // The list marks the games whose load stopped early.
    std::string out = on_database("load 4\nload 6\nlist 3 6\n");
    EXPECT_NE(out.find("     4  Short, Nigel             Kasparov, Garry          1-0     2020.03.03 Rapid \"Blitz\"     "
                       "                   3  partly loaded\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("     6  Anand                    ?                        *       2021.06.01 Knights           "
                       "                   1  partly loaded\n"),
              std::string::npos)
        << out;
    // Game 5 was not loaded here, so its row must still end right after the move count.
    EXPECT_NE(out.find(GAME[5]), std::string::npos) << out;
}

// The place lines of the stepping commands, after loading game 1
// (1. e4 c5 2. Nf3 e6 3. d4 cxd4 4. Nxd4) and game 5 (from a FEN at move 20,
// Black to move: 20... Kd7 21. O-O-O Kc7 22. Rd2).
TEST(PgnDatabase, SteppingThroughALoadedGame) {
    // Each case starts where "load 1" leaves the board, at ply 7. "goto 2" means after Black's
    // second move, ply 4, and "goto 4" stops at ply 7 because the game ends with White's fourth.
    // Counts for next and prev are cut at the ends, whereas goto refuses numbers outside 0-4.
    // Typing the move the game has next keeps the remainder; 3. Nc3 in place of 3. d4 drops it,
    // leaving 5 plies, and undo shortens the game to 6.
    struct {
        const char *name;
        std::string commands;
        std::string want;  // after the header
    } cases[] = {
        {"first, next, prev, last", "first\nnext\nnext 2\nprev\nlast\nnext\nfirst\nprev\n",
         "(vek)4... At the start (ply 0 of 7).\n(vek)1. After 1. e4 (ply 1 of 7).\n"
         "(vek)1... After 2. Nf3 (ply 3 of 7).\n(vek)2... After 1... c5 (ply 2 of 7).\n"
         "(vek)2. After 4. Nxd4 (ply 7 of 7).\n(vek)4... At the end of the game: no next move.\n"
         "(vek)4... At the start (ply 0 of 7).\n(vek)1. At the start of the game: no previous move.\n(vek)1. "},
        {"counts beyond the ends stop there", "prev 100\nnext 100\n",
         "(vek)4... At the start (ply 0 of 7).\n(vek)1. After 4. Nxd4 (ply 7 of 7).\n(vek)4... "},
        {"goto: after both sides' move, the start, the end", "goto 2\nhistory\ngoto 0\ngoto 4\ngoto 5\ngoto -1\n",
         "(vek)4... After 2... e6 (ply 4 of 7).\n(vek)3. 1. e4\tc5\n2. Nf3\te6\n(vek)3. At the start (ply 0 of 7).\n"
         "(vek)1. After 4. Nxd4 (ply 7 of 7).\n(vek)4... Invalid move number: 5. Valid numbers are 0-4\n"
         "(vek)4... Invalid move number: -1. Valid numbers are 0-4\n(vek)4... "},
        {"usage", "next x\nnext 0\nprev -2\ngoto\ngoto 1 2\n",
         "(vek)4... Usage: next [plies]\n(vek)4... Usage: next [plies]\n(vek)4... Usage: prev [plies]\n"
         "(vek)4... Usage: goto move_number\n(vek)4... Usage: goto move_number\n(vek)4... "},
        {"the same move typed keeps the rest of the game", "first\ne4\nnext\n",
         "(vek)4... At the start (ply 0 of 7).\n(vek)1. (vek)1... After 1... c5 (ply 2 of 7).\n(vek)2. "},
        {"another move typed cuts it", "goto 2\nNc3\nnext\nlast\n",
         "(vek)4... After 2... e6 (ply 4 of 7).\n(vek)3. (vek)3... At the end of the game: no next move.\n"
         "(vek)3... After 3. Nc3 (ply 5 of 5).\n(vek)3... "},
        {"undo takes its move out of the game", "undo\nnext\nlast\n",
         "(vek)4... (vek)4. At the end of the game: no next move.\n(vek)4. After 3... cxd4 (ply 6 of 6).\n(vek)4. "},
    };
    // This is the last tag line of game 1, so what follows it is the answer to the stepping
    // commands.
    const std::string header_end = "[TimeControl \"40/7200\"]\n";
    for (const auto &c : cases) {
        std::string out = on_database("load 1\n" + c.commands);
        size_t at = out.find(header_end);
        // Without the header the position would be npos, and adding the length to it would wrap
        // round to a meaningless place in the output.
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.substr(at + header_end.size()), c.want) << c.name;
    }

    // Numbering follows the FEN, which starts at move 20 with Black to play. Move 19 therefore
    // stands for the start, "goto 20" is ply 1, "goto 21" is ply 3, and "goto 22" stops at ply 4
    // because White made the last move. The valid range is 19-22 instead of starting at 0.
    std::string out = on_database("load 5\nfirst\ngoto 19\ngoto 20\ngoto 21\ngoto 22\ngoto 23\nprev\n");
    const std::string fen_end = "[FEN \"4k3/8/8/8/8/8/8/R3K2R b KQ - 0 20\"]\n";
    ASSERT_NE(out.find(fen_end), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.find(fen_end) + fen_end.size()),
              "(vek)22... At the start (ply 0 of 4).\n(vek)20... At the start (ply 0 of 4).\n"
              "(vek)20... After 20... Kd7 (ply 1 of 4).\n(vek)21. After 21... Kc7 (ply 3 of 4).\n"
              "(vek)22. After 22. Rd2 (ply 4 of 4).\n"
              "(vek)22... Invalid move number: 23. Valid numbers are 19-22\n"
              "(vek)22... After 21... Kc7 (ply 3 of 4).\n(vek)22. ");
}

// A mate at the end of the game is announced there, and stepping back takes
// the game up again.
TEST(PgnDatabase, SteppingOffAMateReopensTheGame) {
    // Loading runs to the mate, so the result line appears straight after the header. "prev" must
    // work although the game is over, and "last" plays the mating move again and announces it a
    // second time.
    std::string out = on_database("load 3\nprev\nlast\n");
    // The ECO line is the last of the header; 12 is its length with the newline.
    EXPECT_EQ(out.substr(out.find("[ECO \"A00\"]\n") + 12),
              "0-1 {Black mates}\n(vek)4. After 3. f3 (ply 5 of 6).\n(vek)3... After 3... Qh4# (ply 6 of 6).\n"
              "0-1 {Black mates}\n(vek)4. ");
}

// A move of the engine after stepping back cuts the game like a typed one:
// from 2... d5 no engine plays 3. f3, which loses to Qh4 mate.
TEST(PgnDatabase, AnEngineMoveCutsTheGame) {
    // The engine is driven live here, because "next" and "last" may be sent only once its own move
    // is on the board; a fixed script could not wait for that.
    ENGINE e = engine_start();
    // A depth of two plies is enough to see 3. f3 Qh4 mate, so the engine must choose another move
    // and leave the loaded game, while the search stays short.
    engine_send(e, "open " + fixture("database.pgn") + "\nload 3\nnopost\nsd 2\ngoto 2\n");
    ASSERT_GE(engine_wait_for(e, "After 2... d5 (ply 4 of 6).\n(vek)3. ", 10000), 0) << e.out;
    // The length of the output so far is remembered so that the next wait looks at new text and
    // not at an earlier prompt.
    size_t from = e.out.size();
    engine_send(e, "go\n");
    // The prompt with Black to play move 3 appears when the engine has made White's move.
    ASSERT_GE(engine_wait_for(e, "(vek)3... ", 10000, from), 0) << e.out;
    from = e.out.size();
    // "force" comes first so that the engine makes no further moves while the game is stepped
    // through.
    engine_send(e, "force\nnext\nlast\n");
    // Four plies kept plus the engine's move make five; the loaded game had six.
    ASSERT_GE(engine_wait_for(e, "(ply 5 of 5).\n", 10000, from), 0) << e.out;
    EXPECT_NE(e.out.find("At the end of the game: no next move.\n", from), std::string::npos) << e.out;
    // "last" names the move it arrives at, so the old third move would show up here if it had
    // survived.
    EXPECT_EQ(e.out.find("After 3. f3", from), std::string::npos) << e.out;
    EXPECT_EQ(engine_finish(e), 0);
}

TEST(PgnDatabase, SaveKeepsWhatWasRead) {
    // Saved text has the tags in file order, an empty line, the moves without a space after the
    // number, the result and another empty line.
    const std::string game1 =
        "[Event \"World Championship\"]\n[Site \"Moscow\"]\n[Date \"1985.11.09\"]\n[Round \"16\"]\n"
        "[White \"Karpov, Anatoly\"]\n[Black \"Kasparov, Garry\"]\n[Result \"1-0\"]\n[ECO \"B44\"]\n"
        "[Annotator \"A \\\"quoted\\\" name \\\\ and a backslash\"]\n[PlyCount \"7\"]\n[TimeControl \"40/7200\"]\n\n"
        "1.e4 c5 2.Nf3 e6 3.d4 cxd4 4.Nxd4 1-0\n\n";
    // The seven roster tags with their unknown values, as written for a game that takes no tags
    // from a file.
    const std::string unknown = "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
                                "[Black \"?\"]\n[Result \"*\"]\n";
    // Saving covers the whole game, wherever the board stands, and a second save is added behind
    // the first. Once the moves differ from the file, what described them goes: replacing 4. Nxd4
    // by Nc3 turns the result into "*" and drops PlyCount, while TimeControl stays. A partly
    // loaded game is treated likewise, so game 4 loses its 1-0, its PlyCount of 40 and its
    // Termination. A position set up by any command becomes the FEN of a new game without the old
    // tags; after "flip" that is game 1's final position with the colours exchanged.
    struct {
        const char *name;
        std::string commands;
        std::string want;
    } cases[] = {
        {"unchanged, every tag in its order", "load 1\nsave s.pgn\n", game1},
        {"whole, wherever the board stands", "load 1\ngoto 1\nsave s.pgn\nsave s.pgn\n", game1 + game1},
        {"a refused load changes nothing", "load 1\nload 99\nload 0\nsave s.pgn\n", game1},
        {"changed: the result and the tags of the moves go",
         "load 1\nprev\nNc3\nsave s.pgn\n",
         "[Event \"World Championship\"]\n[Site \"Moscow\"]\n[Date \"1985.11.09\"]\n[Round \"16\"]\n"
         "[White \"Karpov, Anatoly\"]\n[Black \"Kasparov, Garry\"]\n[Result \"*\"]\n[ECO \"B44\"]\n"
         "[Annotator \"A \\\"quoted\\\" name \\\\ and a backslash\"]\n[TimeControl \"40/7200\"]\n\n"
         "1.e4 c5 2.Nf3 e6 3.d4 cxd4 4.Nc3 *\n\n"},
        {"partly loaded: what was played", "load 4\nsave s.pgn\n",
         "[Event \"Rapid \\\"Blitz\\\"\"]\n[Site \"Online\"]\n[Date \"2020.03.03\"]\n[Round \"2\"]\n"
         "[White \"Short, Nigel\"]\n[Black \"Kasparov, Garry\"]\n[Result \"*\"]\n[ECO \"C20\"]\n\n1.e4 e5 *\n\n"},
        {"SetUp and FEN once, after the roster", "load 5\nsave s.pgn\n",
         "[Event \"Endgame study\"]\n[Site \"?\"]\n[Date \"2021.01.01\"]\n[Round \"?\"]\n[White \"Anand\"]\n"
         "[Black \"Kasparov, Garry\"]\n[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K2R b KQ - 0 20\"]\n\n"
         "20...Kd7 21.O-O-O Kc7 22.Rd2 *\n\n"},
        {"roster tags missing from the file", "load 6\nsave s.pgn\n",
         "[Event \"Knights\"]\n[Site \"?\"]\n[Date \"2021.06.01\"]\n[Round \"?\"]\n[White \"Anand\"]\n[Black \"?\"]\n"
         "[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1\"]\n\n*\n\n"},
        {"new clears the tags", "load 1\nnew\nforce\ne4\ne5\nsave s.pgn\n", unknown + "\n1.e4 e5 *\n\n"},
        {"setboard clears the tags", "load 1\nsetboard 4k3/8/8/8/8/8/8/4K2R w K - 0 9\nsave s.pgn\n",
         unknown + "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 9\"]\n\n*\n\n"},
        {"setfen clears the tags", "load 1\nsetfen p.fen 1\nsave s.pgn\n",
         unknown + "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 9\"]\n\n*\n\n"},
        {"so does any other new position", "load 1\nflip\nsave s.pgn\n",
         unknown + "[SetUp \"1\"]\n[FEN \"rnbqkb1r/ppp2ppp/8/3np3/8/4P3/PP1P1PPP/RNBQKBNR w KQkq - 0 4\"]\n\n*\n\n"},
    };
    for (const auto &c : cases) {
        // Each case needs its own directory: save appends, so a shared s.pgn would still hold the
        // games of the cases before.
        std::string dir = scratch_dir();
        // Read by the setfen case; the others leave it alone.
        write_file(dir, "p.fen", "4k3/8/8/8/8/8/8/4K2R w K - 0 9\n");
        std::string out = on_database(c.commands, dir);
        // The engine's output is added to the failure message because the file alone does not show
        // which command went wrong.
        EXPECT_EQ(read_file(dir + "/s.pgn"), c.want) << c.name << "\n" << out;
    }
    // The board stays where it stood.
    std::string out = on_database("load 1\ngoto 1\nsave s.pgn\nhistory\nnext\n");
    EXPECT_NE(out.find("(vek)2. (vek)2. 1. e4\tc5\n(vek)2. After 2. Nf3 (ply 3 of 7).\n"), std::string::npos) << out;
}

TEST(PgnDatabase, OpenFaults) {
    // A missing file leaves the database open.
    EXPECT_EQ(on_database("open missing.pgn\nlist 1 1\n"),
              "(vek)1. missing.pgn: file not found.\n(vek)1. " + listed("Games", 1, 1, 7, {1}) + "(vek)1. ");

    std::string dir = scratch_dir();
    std::string binary;
    // The length is given explicitly because the second byte is zero; without it the string would
    // end after the first. The data also contains "*" and "1-0", which read as results but must
    // not make it a game.
    for (int i = 0; i < 3000; i++) binary += std::string("\x01\x00\x7f* 1-0\n", 8);
    write_file(dir, "binary.pgn", binary);
    // Plain text, again with a "1-0" and a "*". With neither a tag line nor a move it holds no
    // game, but unlike the binary file it is opened, as a database of 0 games.
    write_file(dir, "prose.pgn", "No game here, only words: 1-0 to us!\n*\n");
    TRANSCRIPT t = run_engine("open binary.pgn\nopen prose.pgn\nexit\n", dir);
    EXPECT_EQ(after_banner(t.out),
              "(vek)1. binary.pgn holds binary data and no game: it is not opened, and the database stays as it was.\n"
              "(vek)1. 0 games loaded.\nprose.pgn: no game found: no tag line and no move.\n(vek)1. ");
}
