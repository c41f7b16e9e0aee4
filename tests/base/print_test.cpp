// print and sprint: every conversion, the text routines and both error messages.
#include <gtest/gtest.h>

#include <string>

#include "base/print.h"
#include "board/board.h"
#include "board/notation.h"
#include "shell/shell.h"


// Compares the exact text each format gives with a written-out expectation. Most tests go through
// SPRINT, which formats into its own 512-byte buffer and returns a copy, so it works as an
// expression and the result outlives the buffer. The text of a move depends on the global notation
// and that of a score on shell.mode, so tests that change these put them back for the tests that
// follow. The error cases capture standard output instead, where print writes.
#define SPRINT(...)                                  \
    ([&]() {                                         \
        char buffer_[512];                           \
        sprint(buffer_, sizeof buffer_, __VA_ARGS__); \
        return std::string(buffer_);                 \
    }())

TEST(Print, StandardConversions) {
    EXPECT_EQ(SPRINT("%i%%\n", 5), "5%\n");
    EXPECT_EQ(SPRINT("%+i %2i|%02i|%5i", 3, 7, 7, -42), "+3  7|07|  -42");
    EXPECT_EQ(SPRINT("%u %x %c", 42u, 255, 'q'), "42 ff q");
    // 1.25 is exact in binary, so the tie goes to the even digit: 1.2, not 1.3.
    EXPECT_EQ(SPRINT("%.1f %.2f %3.1f", 1.25, 2.0, 3.14159), "1.2 2.00 3.1");
    EXPECT_EQ(SPRINT("[%s] [%*s] [%-4s]", "ab", 5, "cd", "e"), "[ab] [   cd] [e   ]");
    EXPECT_EQ(SPRINT("%L|%-10L|%5L", (uint64_t)18446744073709551615ULL, (uint64_t)42, (uint64_t)7),
              "18446744073709551615|42        |    7");
}

TEST(Print, EngineConversions) {
    EXPECT_EQ(SPRINT("%C %C", WHITE, BLACK), "white black");
    EXPECT_EQ(SPRINT("%P,%P,%P", PAWN, KING, EMPTY), "pawn,king,");
    EXPECT_EQ(SPRINT("%S %S %S", 0, 63, 28), "A1 H8 E4");
    EXPECT_EQ(SPRINT("%X", (uint64_t)0x12345678ULL), "000000000012345678");
    EXPECT_EQ(SPRINT("%X", (uint64_t)0xdeadbeef00000001ULL), "0xdeadbeef00000001");
    EXPECT_EQ(SPRINT("%R|%R", 0, 14), "SEARCH_START|SEARCH_RETURN");
    int saved = notation;
    notation = NOTATION_COORDINATE;
    // Squares count from a1 = 0 along the ranks: 12 is e2, 52 is e7. The four characters of e2e4
    // are padded on the left to 5, the five of e7e8Q on the right to 6.
    EXPECT_EQ(SPRINT("[%5M] [%-6M]", (int)make_move_word(12, 28), (int)make_move_word(52, 60, QUEEN)),
              "[ e2e4] [e7e8Q ]");
    // The 0 ends the list; no count is passed.
    MOVE list[] = {make_move_word(12, 28), make_move_word(52, 36), 0};
    EXPECT_EQ(SPRINT("%lM", list), "e2e4 e7e5");
    notation = saved;
}

TEST(Print, ScoresInBothModes) {
    // Mate scores start at 32639, and the mate distance is (32768 - v) / 2 rounded down: 32764
    // gives 2, 32639 gives 64. One less, 32638, is plain centipawns.
    struct {
        int v;
        const char *console, *uci;
    } cases[] = {
        {32766, "+#1", "mate 1"},    {32764, "+#2", "mate 2"},      {32639, "+#64", "mate 64"},
        {32638, "+326.38", "cp 32638"}, {150, "+1.50", "cp 150"},    {0, "+0.00", "cp 0"},
        {-5, "-0.05", "cp -5"},      {-32765, "-#1", "mate -1"},    {-32767, "-#0", "mate -0"},
        {65536 + 150, "+1.50", "cp 150"},  // only the low 16 bits count
        // Past the mate scores (a parameter set can make the evaluation give
        // them): a mate in one, or mated now; never "+#0" or "mate --1".
        {32767, "+#1", "mate 1"},    {32768, "-#0", "mate -0"},     {-32768, "-#0", "mate -0"},
    };
    int saved = shell.mode;
    for (auto &c : cases) {
        shell.mode = MODE_CONSOLE;
        EXPECT_EQ(SPRINT("%V", c.v), c.console) << c.v;
        shell.mode = MODE_UCI;
        EXPECT_EQ(SPRINT("%V", c.v), c.uci) << c.v;
    }
    // The loop leaves UCI mode set, which would print "cp 150" here.
    shell.mode = MODE_CONSOLE;
    EXPECT_EQ(SPRINT("[%8V]", 150), "[   +1.50]");
    shell.mode = saved;
}

TEST(Print, Times) {
    // Milliseconds show only below one minute; above that the fraction is dropped, not rounded, so
    // 3599999 stays 59:59.
    struct {
        int t;
        const char *text;
    } cases[] = {{0, "0.000"},        {1500, "1.500"},      {59999, "59.999"},     {60000, "1:00"},
                 {61234, "1:01"},     {3599999, "59:59"},   {3600000, "1:00:00"},  {3723000, "1:02:03"}};
    for (auto &c : cases) EXPECT_EQ(SPRINT("%T", c.t), c.text) << c.t;
}

TEST(Print, BoardDiagram) {
    set_position(nullptr);
    const char *start =
        "  +-----------------+\n"
        "8 | r n b q k b n r |\n"
        "7 | p p p p p p p p |\n"
        "6 |   .   .   .   . |\n"
        "5 | .   .   .   .   |\n"
        "4 |   .   .   .   . |\n"
        "3 | .   .   .   .   |\n"
        "2 | P P P P P P P P |\n"
        "1 | R N B Q K B N R |\n"
        "  +-----------------+ <-\n"
        "    a b c d e f g h\n";
    EXPECT_EQ(SPRINT("%B", &board), start);
    // The arrow marks the side to move: beside the bottom border for White, the top one for Black.
    set_position("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    std::string black = SPRINT("%B", &board);
    EXPECT_EQ(black.substr(0, 25), "  +-----------------+ <-\n");
    EXPECT_NE(black.find("  +-----------------+\n    a b c d e f g h\n"), std::string::npos);
    set_position(nullptr);
}

TEST(Print, Bitboards) {
    // Bits 63 and 0 are h8 and a1, so a flipped rank or file order would show.
    std::string one = SPRINT("%I", (BITBOARD)0x8000000000000001ULL);
    EXPECT_EQ(one.substr(0, 21), " 8  0 0 0 0 0 0 0 1 \n");
    EXPECT_NE(one.find(" 1  1 0 0 0 0 0 0 0 \n    a b c d e f g h\n"), std::string::npos);
    std::string pair = SPRINT("%lI", (BITBOARD)1, (BITBOARD)0x80);
    EXPECT_NE(pair.find(" 1  1 0 0 0 0 0 0 0 \t0 0 0 0 0 0 0 1 \n"), std::string::npos);
    EXPECT_NE(pair.find("    A B C D E F G H \tA B C D E F G H\n"), std::string::npos);
}

TEST(Print, Errors) {
    testing::internal::CaptureStdout();
    // The message comes out before "abc" although the fault follows it in the format.
    print("abc%");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: invalid format specifier, fmt=%\nabc");

    testing::internal::CaptureStdout();
    print("ab%-5");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: invalid format specifier, fmt=%-5\nab");

    // print never cuts a line: its buffer grows for a longer text, at every
    // length around the first buffer's size and far past it.
    for (size_t n : {510u, 511u, 512u, 513u, 600u, 4095u, 4096u, 70000u, 1u << 20}) {
        std::string long_text(n, 'x');
        testing::internal::CaptureStdout();
        // The conversions after the long text show that later arguments are still read correctly.
        print("head %s|%i %V\n", long_text.c_str(), 42, 150);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "head " + long_text + "|42 +1.50\n") << n;
    }

    char small[8];
    testing::internal::CaptureStdout();
    // Seven characters fit beside the final 0. "abc|" takes four, so "defgh" is left out whole,
    // not cut to "def".
    sprint(small, sizeof small, "%s|%s", "abc", "defgh");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: print consumes too many characters, fmt=%s|%s\n");
    EXPECT_STREQ(small, "abc|");
}
