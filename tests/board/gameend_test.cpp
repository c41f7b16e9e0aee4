// The game end test: every result, its precedence and the repetition window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "shell/shell.h"

// Sets up positions on the shared board, plays short move lists and checks the verdict of game_end
// in the three places where it shows: the return value, game_result and shell.game_over. Moves are
// coordinate text, which gameend_coord turns into move words for make_move, so a case must consist
// of moves that are legal when they are played. The result and the flag outlive a single call,
// which is why the tests begin with set_position and leave the start position behind for the next
// one.
static MOVE gameend_coord(const char *text) {
    // The word 0 is the null move. It is picked out first because the arithmetic below would read
    // the letters of "null" as squares.
    if (!strcmp(text, "null")) return 0;
    // Squares count from a1 = 0 along the rank and then upwards: g1f3 gives 6 + 8 * 0 = 6 and 5 +
    // 8 * 2 = 21.
    SQUARE from = (text[0] - 'a') + 8 * (text[1] - '1');
    SQUARE to = (text[2] - 'a') + 8 * (text[3] - '1');
    return make_move_word(from, to);
}

// Many rows meet two rules at once or stop just short of one. Mate with the counter at 120 must
// still be mate, so the counter is not consulted first. A counter of 98 plus one quiet move is 99
// and no result, while 99 plus one is 100 and a draw.
TEST(GameEnd, ResultsAndPrecedence) {
    struct {
        const char *name;
        const char *fen;  // nullptr: the start position
        // Played in order before the verdict; an empty list judges the position as set up.
        std::vector<const char *> moves;
        int want;
    } cases[] = {
        {"fool's mate", nullptr, {"f2f3", "e7e5", "g2g4", "d8h4"}, RESULT_BLACK_MATES},
        {"scholar's mate", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", {"h5f7"},
         RESULT_WHITE_MATES},
        {"running game", nullptr, {"e2e4", "e7e5"}, RESULT_NONE},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}, RESULT_STALEMATE},
        {"fifty moves from the FEN", "4k3/8/8/8/8/8/8/R3K3 w - - 100 80", {}, RESULT_FIFTY_MOVES},
        {"hundredth half-move played", "4k3/8/8/8/8/8/8/R3K3 w - - 99 80", {"a1a2"}, RESULT_FIFTY_MOVES},
        {"ninety-nine half-moves", "4k3/8/8/8/8/8/8/R3K3 w - - 98 80", {"a1a2"}, RESULT_NONE},
        {"mate on the hundredth half-move", "k7/8/1K6/8/8/8/8/7R w - - 99 80", {"h1h8"}, RESULT_WHITE_MATES},
        {"mate with the counter past 100", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 120 3", {},
         RESULT_BLACK_MATES},
        {"stalemate with the counter past 100", "7k/5Q2/6K1/8/8/8/8/8 b - - 100 90", {}, RESULT_STALEMATE},
        {"position twice", nullptr, {"g1f3", "g8f6", "f3g1", "f6g8"}, RESULT_NONE},
        {"position three times", nullptr,
         {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, RESULT_REPETITION},
        {"three times, not all at the start", nullptr,
         {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, RESULT_REPETITION},
        // Null moves reset the fifty-move counter without changing the position:
        // the occurrences before them lie outside the window.
        {"occurrences before the counter reset", nullptr,
         {"g1f3", "g8f6", "f3g1", "f6g8", "null", "null", "g1f3", "g8f6", "f3g1", "f6g8"}, RESULT_NONE},
        {"three times after the counter reset", nullptr,
         {"null", "null", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, RESULT_REPETITION},
        {"king against king", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", {}, RESULT_NO_MATERIAL},
        {"king and bishop against king", "4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", {}, RESULT_NO_MATERIAL},
        {"king and knight against king", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", {}, RESULT_NO_MATERIAL},
        // Mate is still possible here, so claiming a draw would be false.
        {"bishop against bishop, opposite colours", "2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", {}, RESULT_NONE},
        {"bishop against bishop, same colours", "3bk3/8/8/8/8/8/8/2B1K3 w - - 0 1", {}, RESULT_NO_MATERIAL},
        {"knight against bishop", "3bk3/8/8/8/8/8/8/1N2K3 w - - 0 1", {}, RESULT_NONE},
        {"knight against knight", "1n2k3/8/8/8/8/8/8/1N2K3 w - - 0 1", {}, RESULT_NONE},
        {"a capture leaving bare kings", "4k3/8/8/8/8/8/8/3qK3 w - - 0 1", {"e1d1"}, RESULT_NO_MATERIAL},
        {"two knights", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", {}, RESULT_NONE},
        {"two bishops", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", {}, RESULT_NONE},
        {"king and pawn", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", {}, RESULT_NONE},
        {"king and rook", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {}, RESULT_NONE},
        {"king and queen", "4k3/8/8/8/8/8/8/3QK3 b - - 0 1", {}, RESULT_NONE},
    };
    for (auto &c : cases) {
        set_position(c.fen);
        // A refused move ends the whole test, since the verdicts after it would concern a
        // different position.
        for (const char *m : c.moves) ASSERT_TRUE(make_move(gameend_coord(m))) << c.name << ": " << m;
        // Taken after the moves and before the verdict: whatever game_end tries while looking for
        // mate or stalemate, it must hand back the same position and the same number of moves.
        HASHKEY key = board.hashkey;
        int moves = game_moves_made();
        EXPECT_EQ(game_end(0), c.want != RESULT_NONE) << c.name;
        EXPECT_EQ(game_result, c.want) << c.name;
        // The right side is a bool, so the flag has to be exactly 0 or 1, not merely nonzero.
        EXPECT_EQ(shell.game_over, c.want != RESULT_NONE) << c.name;
        EXPECT_EQ(board.hashkey, key) << c.name;
        EXPECT_EQ(game_moves_made(), moves) << c.name;
    }
    set_position(nullptr);
}

TEST(GameEnd, ReportingAndTexts) {
    struct {
        int result;
        const char *text;
    } texts[] = {
        {RESULT_NONE, "*"},
        {RESULT_WHITE_MATES, "1-0 {White mates}"},
        {RESULT_BLACK_MATES, "0-1 {Black mates}"},
        {RESULT_STALEMATE, "1/2-1/2 {Stalemate}"},
        {RESULT_FIFTY_MOVES, "1/2-1/2 {Fifty move rule}"},
        {RESULT_REPETITION, "1/2-1/2 {Three repetitions}"},
        {RESULT_NO_MATERIAL, "1/2-1/2 {Draw by insufficient material}"},
        {3, "*"},
        {-1, "*"},
        {100, "*"},
    };
    // Numbers outside the named results, such as -1 or 100, must fall back to the text of a
    // running game.
    for (auto &t : texts) EXPECT_STREQ(game_result_text(t.result), t.text) << t.result;

    set_position("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(game_end(1), 1);
    EXPECT_EQ(game_end(0), 1);
    EXPECT_EQ(game_end(1), 1);
    // Three calls give two lines: an argument of 1 prints and 0 stays silent. The last call prints
    // again although the result was already known.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1/2-1/2 {Stalemate}\n1/2-1/2 {Stalemate}\n");

    // A running game prints nothing.
    set_position(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(game_end(1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(GameEnd, ResultStaysUntilANewPosition) {
    set_position("4k3/8/8/8/8/8/8/R3K3 w - - 100 80");
    EXPECT_EQ(game_end(0), 1);
    // A move after the draw does not reopen the game; the stored result answers.
    ASSERT_TRUE(make_move(gameend_coord("a1a2")));
    // Cleared by hand to show that game_end raises the flag again from the stored result.
    shell.game_over = 0;
    EXPECT_EQ(game_end(0), 1);
    EXPECT_EQ(game_result, RESULT_FIFTY_MOVES);
    EXPECT_EQ(shell.game_over, 1);
    // game_over set from outside (xboard's result) is never cleared by the test.
    set_position(nullptr);
    EXPECT_EQ(game_result, RESULT_NONE);
    shell.game_over = 1;
    // With no result found the call returns 0, yet the flag stays at 1; the set_position below is
    // what clears it.
    EXPECT_EQ(game_end(0), 0);
    EXPECT_EQ(shell.game_over, 1);
    set_position(nullptr);
    EXPECT_EQ(shell.game_over, 0);
}

TEST(GameEnd, OccurrenceCount) {
    set_position(nullptr);
    // The position on the board counts itself, so a fresh game starts at one.
    EXPECT_EQ(gameend_occurrences(), 1);
    static const char *cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int round = 1; round <= 3; round++) {
        for (const char *m : cycle) ASSERT_TRUE(make_move(gameend_coord(m)));
        // Both knights go out and back in four plies, so rounds 1, 2 and 3 end with counts of 2, 3
        // and 4. The count does not stop at the three that make a draw.
        EXPECT_EQ(gameend_occurrences(), round + 1);
    }
    // One ply on, the position after g1f3 has been seen three times before.
    ASSERT_TRUE(make_move(gameend_coord("g1f3")));
    EXPECT_EQ(gameend_occurrences(), 4);
    set_position(nullptr);
}
