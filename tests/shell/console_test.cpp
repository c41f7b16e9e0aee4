// Console sessions through the real engine: games in the three notations,
// the end of the game, the console commands and bad input.
//
// Every session types both sides' moves after a setboard, when the engine
// plays neither side, so no search ever runs in them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "transcript.h"

// Scripts of typed lines go to the engine whole through run_engine, and the text after the banner
// is compared character for character, prompts included. Each session is a run of its own, so a
// position, notation or setting made in one does not reach the next. Ordinary sessions sit in one
// table, while the setfen test first writes the position file it reads into a scratch directory.
// The noise test cannot predict its output, so it checks the exit status and the sanitizer
// reports, then ends with overlong lines whose replies are known exactly. START ends in a newline
// so that moves can be appended to it directly.
static const char START[] = "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";

// The whole list is compared as one text, so adding, renaming, moving or rewording a command in
// the engine's table needs the same edit here. The order is the table's own and not alphabetical:
// flip follows history, and quit comes last.
TEST(Console, HelpListsTheTableInOrder) {
    // The extra words show that help ignores its arguments and still prints the full list.
    TRANSCRIPT t = run_engine("help extra words\nexit\n");
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(after_banner(t.out),
              "(vek)1. "
              "analyze       enter analysis mode\n"
              "bench         benchmark chess search speed\n"
              "book          show or set the book settings: on, off, best, weighted, depth, seed\n"
              "bookc         create a book from a pgn file\n"
              "bookl         load an opening book (VEK or Polyglot format)\n"
              "bookp         probe the current position in the opening book for a move\n"
              "display       display the current board position\n"
              "divide        display perft counts to depth - 1 for each root move\n"
              "easy          turn pondering off\n"
              "elo           play at a set strength (1400 to 2600 Elo), at full strength (off), or show it\n"
              "eval          display the static evaluation for the current position\n"
              "evalparam     set an evaluation function parameter\n"
              "evalfile      load an evaluation network from a file (no file: the built-in evaluation)\n"
              "exit          exit VEK\n"
              "find          find the games of the PGN database by player, result, event, year or ECO\n"
              "first         go to the start of the loaded game\n"
              "go            set VEK to move\n"
              "goto          go to the position after move N of the loaded game\n"
              "hard          turn pondering on\n"
              "hash          set the hash table size for the various hash tables\n"
              "hashprobe     display hash information for the current position\n"
              "help          display a list of commands\n"
              "history       display the move history of the current game\n"
              "flip          flip the board position from rank 1 to 8, reversing colors to create a symmetric "
              "position\n"
              "force         set VEK to move for neither side\n"
              "level         set the time control\n"
              "last          go to the end of the loaded game\n"
              "list          list games of the PGN database, a range at a time\n"
              "load          load a specific game from the internal PGN database\n"
              "log           set the file and the cap of the log, or show them\n"
              "mate          search for a mate in N moves or fewer, without playing\n"
        "moves         display all legal moves\n"
        "multipv       set how many best lines each search shows (1 to 256), or show it\n"
              "new           start a new game\n"
              "next          go forward one move (or N plies) in the loaded game\n"
              "notation      set the notation for displaying moves in coordinate, SAN, and LSAN.\n\n"
              "omin          (output minimum) set the minimum output limit in nodes\n"
              "nopost        turn search output off\n"
              "open          open a PGN file into the internal database\n"
              "post          turn search output on\n"
              "prev          go back one move (or N plies) in the loaded game\n"
              "save          save the current game into a PGN file\n"
              "sd            set VEK to think for a certain depth each move\n"
        "searchmoves    search only these moves in this position (none: all moves)\n"
              "setboard      sets up a new FEN position\n"
              "setfen        sets up a FEN position from a file, given a line number\n"
              "sort          displays all moves for this position in a sorted order along with their scores\n"
              "source        read the contents of a file as if they were commands, then return to standard "
              "input\n"
              "st            set VEK to think for a certain time each move\n"
              "syzygy        use the Syzygy endgame tables of folders separated by ':', or show those in use\n"
              "test          run VEK on an EPD test suite\n"
              "testeval      test the symmetry of VEK's eval\n"
              "threads       search on this many threads (1 to 256), or show how many\n"
              "tune          Given a pgn file of good quality games, tune the evaluation function to best match "
              "the moves\n"
              "undo          undoes a move\n"
              "variant       show or set the variant: normal or chess960\n"
              "wdl           show the win, draw and loss rates with every score: on or off\n"
              "quit          exit VEK\n"
              "(vek)1. ");
}

// Some rows turn on a count. With 99 half-moves on the clock, Ra2 makes it 100 and draws, while
// Rh8 also makes it 100 but mates, and the mate takes precedence. In the repetition row the
// position given to setboard counts as the first occurrence, the first Ng8 brings the second and
// the second Ng8 the third, so the draw is printed just before the prompt for move 5.
TEST(Console, Sessions) {
    // Once a game is over, its result line follows the output of each further command, even a
    // refused move or history, until undo or new reopens play. That is why the fool's mate row
    // repeats 0-1 after e4 and after history but not after new. Under xboard the prompts disappear
    // while the result lines stay, and the display after quit prints nothing because the session
    // has already ended.
    struct {
        const char *name;
        // A std::string and not a literal, because START is joined to the moves with +, which two
        // character arrays do not support.
        std::string input;
        // Typed lines are not echoed, so prompts run together. A prompt shows the move number,
        // with one dot when White is to move and three when Black is. For START and e4 the text is
        // "(vek)1. (vek)1. (vek)1... ": before setboard, after it, and after the move.
        const char *want;  // the output after the banner
    } cases[] = {
        {"a game in SAN", std::string(START) + "e4\ne5\nNf3\nNc6\nBb5\nhistory\nundo\nhistory\nexit\n",
         "(vek)1. (vek)1. (vek)1... (vek)2. (vek)2... (vek)3. (vek)3... "
         "1. e4\te5\n2. Nf3\tNc6\n3. Bb5\n"
         "(vek)3... (vek)3. 1. e4\te5\n2. Nf3\tNc6\n(vek)3. "},
        {"a game in coordinate notation",
         "notation coord\n" + std::string(START) + "e2e4\ne7e5\ng1f3\nb8c6\nf1b5\nhistory\nundo\nundo\nhistory\nexit\n",
         "(vek)1. (vek)1. (vek)1. (vek)1... (vek)2. (vek)2... (vek)3. (vek)3... "
         "1. e2e4\te7e5\n2. g1f3\tb8c6\n3. f1b5\n"
         "(vek)3... (vek)3. (vek)2... 1. e2e4\te7e5\n2. g1f3\n(vek)2... "},
        {"a game in LSAN",
         "notation lsan\n" + std::string(START) + "e2-e4\ne7-e5\nNg1-f3\nNb8-d7\nNb8-c6\nBf1-b5\nhistory\nexit\n",
         "(vek)1. (vek)1. (vek)1. (vek)1... (vek)2. (vek)2... Illegal move (unrecognizable): Nb8-d7\n"
         "(vek)2... (vek)3. (vek)3... 1. e2-e4\te7-e5\n2. Ng1-f3\tNb8-c6\n3. Bf1-b5\n(vek)3... "},
        {"history with Black to move first",
         "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\nhistory\ne5\nNf3\nhistory\nexit\n",
         "(vek)1. (vek)1... \n(vek)1... (vek)2. (vek)2... 1. ...\te5\n2. Nf3\n(vek)2... "},
        {"history after new", std::string(START) + "e4\nnew\nhistory\nexit\n",
         "(vek)1. (vek)1. (vek)1... (vek)1. (vek)1. "},
        {"fool's mate, then the result after every command until new",
         std::string(START) + "f3\ne5\ng4\nQh4\ne4\nhistory\nnew\nhistory\nexit\n",
         "(vek)1. (vek)1. (vek)1... (vek)2. (vek)2... 0-1 {Black mates}\n"
         "(vek)3. Illegal move (unrecognizable): e4\n0-1 {Black mates}\n"
         "(vek)3. 1. f3\te5\n2. g4\tQh4#\n0-1 {Black mates}\n"
         "(vek)3. (vek)1. (vek)1. "},
        {"undo reopens a finished game", std::string(START) + "f3\ne5\ng4\nQh4\nundo\nQh4\nundo\nundo\nexit\n",
         "(vek)1. (vek)1. (vek)1... (vek)2. (vek)2... 0-1 {Black mates}\n"
         "(vek)3. (vek)2... 0-1 {Black mates}\n(vek)3. (vek)2... (vek)2. "},
        {"the result in xboard mode",
         "xboard\n" + std::string(START) + "f3\ne5\ng4\nQh4\nhistory\nundo\nquit\ndisplay\n",
         "(vek)1. \n0-1 {Black mates}\nError (unknown command): history\n0-1 {Black mates}\n"},
        {"stalemate", "setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\nmoves\nexit\n",
         "(vek)1. 1/2-1/2 {Stalemate}\n(vek)1... 0 moves: \n1/2-1/2 {Stalemate}\n(vek)1... "},
        {"the fifty-move rule", "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 99 80\nRa2\nexit\n",
         "(vek)1. (vek)80. 1/2-1/2 {Fifty move rule}\n(vek)80... "},
        {"mate on the hundredth half-move", "setboard k7/8/1K6/8/8/8/8/7R w - - 99 80\nRh8\nmoves\nexit\n",
         "(vek)1. (vek)80. 1-0 {White mates}\n(vek)80... 0 moves: \n1-0 {White mates}\n(vek)80... "},
        {"three repetitions", std::string(START) + "Nf3\nNf6\nNg1\nNg8\nNf3\nNf6\nNg1\nNg8\nexit\n",
         "(vek)1. (vek)1. (vek)1... (vek)2. (vek)2... (vek)3. (vek)3... (vek)4. (vek)4... "
         "1/2-1/2 {Three repetitions}\n(vek)5. "},
        {"insufficient material after a capture",
         "setboard 4k3/8/8/8/8/8/8/3qK3 w - - 0 1\nmoves\nKxd1\nexit\n",
         "(vek)1. (vek)1. 2 moves: Kxd1 Kf2 \n(vek)1. 1/2-1/2 {Draw by insufficient material}\n(vek)1... "},
        {"two knights play on", "setboard 4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1\nexit\n", "(vek)1. (vek)1. "},
        {"exactly one move", "setboard k7/8/8/8/8/8/6q1/7K w\nmoves\nexit\n",
         "(vek)1. (vek)1. 1 move: Kxg2 \n(vek)1. "},
        {"setboard usage and errors",
         "setboard\nsetboard 8/8/8/8/8/8/8/8\nsetboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra\n"
         "setboard 8/8/8/8/8/8/8/8 x\nsetboard 4k3/8/8/8/8/8/8/4K3 w KX\nexit\n",
         "(vek)1. Usage: setboard board_position side_to_move [castle_status [ep_square [move_count "
         "[fifty_move_count]]]]\n"
         "(vek)1. Usage: setboard board_position side_to_move [castle_status [ep_square [move_count "
         "[fifty_move_count]]]]\n"
         "(vek)1. Usage: setboard board_position side_to_move [castle_status [ep_square [move_count "
         "[fifty_move_count]]]]\n"
         "(vek)1. FEN parse error: bad side to move char 'x'\n"
         "(vek)1. FEN parse error: bad castle status char 'X'\n(vek)1. "},
        {"setboard after 1. e4",
         "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\nmoves\nexit\n",
         "(vek)1. (vek)1... 20 moves: a6 b6 c6 d6 e6 f6 g6 h6 a5 b5 c5 d5 e5 f5 g5 h5 Na6 Nc6 Nf6 Nh6 \n"
         "(vek)1... "},
        {"omin", "omin\nomin 1 2\nomin 0\nomin -5\nomin 12345678901\nomin 10000\nexit\n",
         "(vek)1. Usage: omin node_count\n(vek)1. Usage: omin node_count\n"
         "(vek)1. Output minimum set at 0 nodes.\n(vek)1. Node count must be >= 0.\n"
         "(vek)1. Output minimum set at 2147483647 nodes.\n(vek)1. Output minimum set at 10000 nodes.\n(vek)1. "},
        {"notation usage", "notation\nnotation foo\nnotation coord\nmoves\nexit\n",
         "(vek)1. Usage: notation coord[inate]|san|lsan\n(vek)1. (vek)1. (vek)1. 20 moves: "
         "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4 "
         "b1a3 b1c3 g1f3 g1h3 \n(vek)1. "},
        // A move in another notation is played when it names one legal move;
        // e1e3 names none in any notation.
        {"typed moves: ambiguous, cut at a blank, another notation",
         "setboard 1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1\nNd7\nNbd7 and the rest\ne1e3\ne1e2\ne8e7\nhistory\nexit\n",
         "(vek)1. (vek)1... Illegal move (ambiguous): Nd7\n(vek)1... (vek)2. Illegal move (unrecognizable): e1e3\n"
         "(vek)2. (vek)2... (vek)3. 1. ...\tNbd7\n2. Ke2\tKe7\n(vek)3. "},
        {"undo with nothing to undo", "undo\nundo\nhistory\nexit\n", "(vek)1. (vek)1. (vek)1. (vek)1. "},
    };
    // The checks are EXPECT and not ASSERT, so a failing row does not hide the ones after it, and
    // the row's name in each message tells which session broke.
    for (auto &c : cases) {
        TRANSCRIPT t = run_engine(c.input);
        EXPECT_EQ(t.status, 0) << c.name;
        // Blanks and line ends count too, such as the space after the last move listed by moves.
        // Values are pinned the same way: omin 12345678901 does not fit an int and must be
        // reported as 2147483647, not as a wrapped number.
        EXPECT_EQ(after_banner(t.out), c.want) << c.name;
        // Refused moves, usage lines and FEN errors belong to standard output, where the expected
        // text holds them, so anything on the error stream fails the row.
        EXPECT_EQ(t.err, "") << c.name;
    }
}

// The number given to setfen is a line number counted from 1, and blank lines count: 3 is the
// empty line and reports too little information, 4 is the board without kings. Numbers outside the
// file (0, 99, -2) print nothing and just bring the next prompt.
TEST(Console, SetfenFromAFile) {
    std::string dir = scratch_dir();
    // The lines differ on purpose. The second ends in a carriage return and newline and has EPD
    // operations where the move counters would stand, so its game starts at move 1. The fifth has
    // counters as well as operations, hence the prompt at move 4, and it has no final newline, so
    // the last line must be read without one.
    write_file(dir, "suite.epd",
               "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
               "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - bm Qxf7#; id \"mate in one\";\r\n"
               "\n"
               "8/8/8/8/8/8/8/8 w\n"
               "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4 am Nxe5; bm Qxf7#;");
    // Passing the directory to the run lets the commands use bare file names.
    TRANSCRIPT t = run_engine(
        "setfen\nsetfen suite.epd\nsetfen missing.epd 1\nsetfen suite.epd 0\nsetfen suite.epd 99\n"
        "setfen suite.epd -2\nsetfen suite.epd 2\nmoves\nsetfen suite.epd 5\nQxf7\n"
        "setfen suite.epd 1\nhistory\nsetfen suite.epd 4\nsetfen suite.epd 3\nexit\n",
        dir);
    EXPECT_EQ(t.status, 0);
    // The missing file is reported on the error stream alone, so in the expected output that
    // command leaves nothing but a prompt.
    EXPECT_EQ(t.err, "missing.epd: No such file or directory\n");
    EXPECT_EQ(after_banner(t.out),
              "(vek)1. Usage: setfen fen_file position_number\n"
              "(vek)1. Usage: setfen fen_file position_number\n"
              "(vek)1. (vek)1. (vek)1. (vek)1. (vek)1. "
              "(vek)1. 43 moves: a3 b3 c3 d3 f3 g3 h3 a4 b4 d4 f4 g4 h4 Na3 Nc3 Ne2 Nf3 Nh3 Bf1 Be2 Bb3 Bd3 "
              "Bb5 Bd5 Ba6 Be6 Bxf7+ Qd1 Qe2 Qf3 Qh3 Qg4 Qh4 Qxe5+ Qf5 Qg5 Qg6 Qh6 Qxf7# Qxh7 Kd1 Kf1 Ke2 \n"
              "(vek)1. (vek)4. 1-0 {White mates}\n"
              "(vek)4... (vek)1... \n"
              "(vek)1... FEN parse error: illegal position: white has no king\n"
              "(vek)1. FEN parse error: not enough information\n(vek)1. ");
}

TEST(Console, BadInputNeverCrashes) {
    // Lines of random bytes, some led by a command word, and some far past the
    // setboard buffer; none may start a shell escape. Each is followed by
    // `force`, since a failed setboard leaves the engine playing Black.
    static const char *words[] = {"setboard ", "setfen ", "moves ", "history", "undo", "notation ",
                                  "omin ", "help ", "display ", "", "", "", ""};
    std::string input;
    // A fixed seed gives the same input in each run, so a failure can be repeated. It must not be
    // zero, because the xorshift step below turns zero into zero for ever.
    uint32_t x = 2463534242u;
    // Each call advances the shared state x, which is why the lambda captures it by reference.
    // Adding, removing or reordering a call changes all the noise after it. The 32-bit unsigned
    // type matters as well, since bits shifted out on the left have to be dropped.
    auto next = [&x]() {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return x;
    };
    for (int line = 0; line < 600; line++) {
        // The divisor comes from the table itself, so words can be added without another change.
        // Entries without a trailing blank, such as history and undo, have the noise run straight
        // on from the word.
        std::string text = words[next() % (sizeof words / sizeof words[0])];
        int length = (int)(next() % 40);
        // Twelve of the 600 lines (0, 50, up to 550) get this length.
        if (line % 50 == 0) length = 3000;
        for (int i = 0; i < length; i++) {
            char c = (char)(next() & 0xFF);
            // A newline would split the text in two, and the second part would start a command
            // line that the check for '!' below never sees.
            if (c == '\n') c = ' ';
            // About one character in five is swapped for one found in moves and FEN fields, so
            // that some lines get further into the parsers than plain noise would. The string
            // holds 13 characters, so the remainder never picks its terminating zero.
            if (next() % 5 == 0) c = "eNxO-=+#18Qq "[next() % 13];
            // The character may be a zero byte, which push_back keeps in the text and which
            // therefore reaches the engine.
            text.push_back(c);
        }
        // Done after the noise is added, since the first character may come from it. Looking at
        // the first character is enough because the text holds no newline.
        if (!text.empty() && text[0] == '!') text[0] = '?';
        input += text + "\nforce\n";
        // Every seventh round also tries moves on whatever position the noise left, legal there or
        // not, so that undo and history also meet games with moves in them. It comes after force,
        // so the engine does not answer them with moves of its own.
        if (line % 7 == 0) input += "e4\nd5\nexd5\nQxd5\nundo\n";
    }
    TRANSCRIPT t = run_engine(input + "exit\n");
    EXPECT_EQ(t.status, 0);
    // UndefinedBehaviorSanitizer by default prints its report and lets the program go on, so the
    // exit status alone would not show it. In a build without sanitizers this check and the next
    // have nothing to find.
    EXPECT_EQ(t.err.find("runtime error"), std::string::npos);
    EXPECT_EQ(t.err.find("AddressSanitizer"), std::string::npos);

    // A setboard text past its 256-character buffer is refused, not cut.
    t = run_engine("setboard " + std::string(300, '8') + " w\nsetboard 4k3/8/8/8/8/8/8/4K3 w - - 0 " +
                   std::string(250, '1') + "\nexit\n");
    EXPECT_EQ(t.status, 0);
    // Both texts have an accepted number of fields, two and six, but are 302 and 278 characters
    // long. The usage line, where a FEN parse error might be expected for 300 eights, shows that
    // they are turned away by length before the parser sees them.
    std::string usage =
        "Usage: setboard board_position side_to_move [castle_status [ep_square [move_count [fifty_move_count]]]]\n";
    EXPECT_EQ(after_banner(t.out), "(vek)1. " + usage + "(vek)1. " + usage + "(vek)1. ");

    // A typed move of any length is answered in one bounded line.
    t = run_engine(std::string(100000, 'e') + "\nexit\n");
    EXPECT_EQ(t.status, 0);
    // The reply repeats the first 400 characters of the move. A single reply also shows that the
    // other 99,600 are discarded and not taken as further commands.
    EXPECT_EQ(after_banner(t.out), "(vek)1. Illegal move (unrecognizable): " + std::string(400, 'e') + "\n(vek)1. ");
}
