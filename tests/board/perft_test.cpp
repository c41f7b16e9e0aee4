// Perft against the published counts, divide against perft, and verify and
// flip after every move of small trees.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board_check.h"
#include "shell/shell.h"
#include "transcript.h"

struct PERFT_CASE {
    const char *name;
    const char *fen;
    uint64_t counts[6];  // by depth from 1; 0 ends the row
};

// The depths here keep the whole table to a few million nodes; bench/agreement/perft-deep.sh runs the rest.
static const PERFT_CASE PERFT_CASES[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281}},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862, 4085603}},
    {"position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624}},
    {"position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
    {"position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379}},
    {"position 6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {46, 2079, 89890}},
    // Mirror of position 4: the same counts with the colours exchanged.
    {"position 4 mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", {6, 264, 9467, 422333}},
};

TEST(Perft, PublishedCounts) {
    for (const PERFT_CASE &c : PERFT_CASES) {
        set_position(c.fen);
        for (int d = 1; d <= 6 && c.counts[d - 1]; d++)
            EXPECT_EQ(perft_count(d, board.move_stack), c.counts[d - 1]) << c.name << " depth " << d;
    }
    set_position(nullptr);
}

// Walks every line to `depth`, checking after each make and unmake that the
// incremental fields equal those recomputed from the squares.
static void expect_consistent(int depth, MOVE *list, const char *name) {
    BOARD_CHECK before;
    board_check_take(&before);
    MOVE *end = gen_moves(list);
    for (MOVE *m = list; m < end; m++) {
        if (!make_move(*m)) {
            ASSERT_TRUE(board_check_same(&before)) << name << " after refused " << board_list_text(m, m + 1);
            continue;
        }
        ASSERT_TRUE(board_check_fresh()) << name << " after " << board_list_text(m, m + 1);
        if (depth > 1) expect_consistent(depth - 1, end, name);
        unmake_move();
        ASSERT_TRUE(board_check_same(&before)) << name << " after taking back " << board_list_text(m, m + 1);
    }
}

TEST(Perft, EveryMakeAndUnmakeKeepsTheBoardConsistent) {
    for (const PERFT_CASE &c : PERFT_CASES) {
        set_position(c.fen);
        expect_consistent(3, board.move_stack, c.name);
    }
    // En passant, promotions with and without capture, castling on both sides
    // with the rook capturable, and a check by discovery through en passant.
    static const char *extra[] = {
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq - 0 1",
        "8/8/8/K2pP2q/8/8/8/7k w - d6 0 1",
        "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    };
    for (const char *fen : extra) {
        set_position(fen);
        expect_consistent(3, board.move_stack, fen);
    }
    set_position(nullptr);
}

// perft_count's own choice between the evasion and the full generator must
// agree with counting over the full generator alone.
static uint64_t perft_plain(int depth, MOVE *list) {
    MOVE *end = gen_moves(list);
    uint64_t n = 0;
    for (MOVE *m = list; m < end; m++)
        if (make_move(*m)) {
            n += depth == 1 ? 1 : perft_plain(depth - 1, end);
            unmake_move();
        }
    return n;
}

TEST(Perft, EvasionsCountLikeTheFullGenerator) {
    static const char *checks[] = {
        "r3k2r/p1pp1pb1/bn2Qnp1/2qPN3/1p2P3/2N5/PPPBBPPP/R3K2R b KQkq - 3 2",  // Qe6+ in Kiwipete
        "8/8/8/2k5/3Pp3/8/8/4K2Q b - d3 0 1",                                  // e.p. removes the checker
        "4k3/8/8/8/8/5n2/8/R3K2R w KQ - 0 1",                                  // no castling out of check
        "4k3/4r3/8/8/8/8/3q4/4K3 w - - 0 1",
    };
    for (const char *fen : checks) {
        set_position(fen);
        for (int d = 1; d <= 3; d++) EXPECT_EQ(perft_count(d, board.move_stack), perft_plain(d, board.move_stack)) << fen << " " << d;
    }
    set_position(nullptr);
}

static int count_lines(const std::string &text, const std::string &needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

// Sums the counts of the "move=count" lines of a divide.
static uint64_t divide_sum(const std::string &out, int *lines) {
    uint64_t sum = 0;
    *lines = 0;
    size_t at = 0;
    while ((at = out.find('=', at)) != std::string::npos) {
        size_t line_start = out.rfind('\n', at);
        line_start = line_start == std::string::npos ? 0 : line_start + 1;
        std::string head = out.substr(line_start, at - line_start);
        if (head.find("moves") == std::string::npos && head.find("rate") == std::string::npos) {
            sum += strtoull(out.c_str() + at + 1, nullptr, 10);
            (*lines)++;
        }
        at++;
    }
    return sum;
}

TEST(PerftCommands, CountsAndMessages) {
    TRANSCRIPT t = run_engine("perft 3\nperft 0\nperft 64\nperft abc\nperft\nperft 1 2\ndivide\ndivide 0\nperft 1\nexit\n");
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("moves=8902 time="), std::string::npos) << t.out;
    EXPECT_EQ(count_lines(t.out, "Depth must be between 1 and 63.\n"), 4) << t.out;
    EXPECT_EQ(count_lines(t.out, "Usage: perft depth\n"), 2) << t.out;
    EXPECT_EQ(count_lines(t.out, "Usage: divide depth\n"), 1) << t.out;
    EXPECT_NE(t.out.find("moves=20 time="), std::string::npos) << t.out;
}

TEST(PerftCommands, DivideTotalsEqualPerft) {
    struct {
        int depth;
        uint64_t total;
        uint64_t each;  // 0: counts differ by move
    } rows[] = {{1, 20, 1}, {2, 400, 20}, {3, 8902, 0}};
    for (auto &r : rows) {
        TRANSCRIPT t = run_engine("divide " + std::to_string(r.depth) + "\nexit\n");
        int lines = 0;
        EXPECT_EQ(divide_sum(t.out, &lines), r.total) << t.out;
        EXPECT_EQ(lines, 20) << t.out;
        EXPECT_NE(t.out.find("moves=" + std::to_string(r.total) + " time="), std::string::npos) << t.out;
        if (r.each) {
            EXPECT_EQ(count_lines(t.out, "=" + std::to_string(r.each) + "\n"), 20) << t.out;
        }
    }
}

TEST(PerftCommands, DivideLinesInCoordinateNotation) {
    int saved = notation;
    notation = NOTATION_COORDINATE;
    set_position(nullptr);
    testing::internal::CaptureStdout();
    strcpy(command_text, "divide 2");
    tokenize(" ");
    cmd_divide();
    std::string out = testing::internal::GetCapturedStdout();
    notation = saved;
    // Pawn pushes first (single, then double), then the knights, in the generator's order.
    EXPECT_EQ(out.substr(0, 36), " a2a3=20\n b2b3=20\n c2c3=20\n d2d3=20\n") << out;
    EXPECT_NE(out.find(" g1h3=20\nmoves=400 time="), std::string::npos) << out;
}

TEST(PerftCommands, PerfPrintsCountAndRate) {
    TRANSCRIPT t = run_engine("perf 1000\nperf 0\nperf\nperf -5\nexit\n");
    EXPECT_NE(t.out.find("moves=20000 rate="), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("moves=0 rate=0.00\n"), std::string::npos) << t.out;
    EXPECT_EQ(count_lines(t.out, "moves=0 rate=0.00\n"), 2) << t.out;
    EXPECT_EQ(count_lines(t.out, "Usage: perf iterations\n"), 1) << t.out;
    EXPECT_EQ(t.out.find("inf"), std::string::npos) << t.out;
}

TEST(PerftCommands, FlipTwiceAndVerifyPrintNothing) {
    // force: the flipped position has Black, the engine's side, to move.
    TRANSCRIPT t = run_engine("force\nverify\nflip\nverify\nflip\nverify\nperft 2\nexit\n");
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(after_banner(t.out).find("_bb"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("moves=400 time="), std::string::npos) << t.out;
}

TEST(Flip, TwiceGivesBackThePositionAndKey) {
    for (const PERFT_CASE &c : PERFT_CASES) {
        set_position(c.fen);
        BOARD_CHECK before;
        board_check_take(&before);
        flip_position();
        EXPECT_TRUE(board_check_fresh()) << c.name;
        EXPECT_EQ(perft_count(2, board.move_stack), c.counts[1]) << c.name << " flipped";
        flip_position();
        EXPECT_TRUE(board_check_same(&before)) << c.name;
    }
    set_position("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQk f6 0 3");
    flip_position();
    EXPECT_EQ(board.ep_square, 21);  // f3
    EXPECT_EQ(board.castle_status, CASTLE_WK | CASTLE_BK | CASTLE_BQ);
    EXPECT_EQ(board.side_to_move, BLACK);
    EXPECT_EQ(board.piece[36 ^ 56], PAWN);
    EXPECT_EQ(board.color[36 ^ 56], BLACK);
    set_position(nullptr);
    HASHKEY start_key = board.hashkey;
    flip_position();
    EXPECT_EQ(board.hashkey, start_key ^ zobrist_side);
    EXPECT_EQ(board.side_to_move, BLACK);
    EXPECT_EQ(board.castle_status, 15);
    set_position(nullptr);
}

TEST(Flip, CommandEmptiesTheGameStack) {
    set_position(nullptr);
    MOVE list[MAX_MOVES];
    MOVE *end = gen_moves(list);
    ASSERT_TRUE(make_move(list[0]));
    cmd_flip();
    EXPECT_EQ(game_moves_made(), 0);
    unmake_move();  // nothing to take back: the flipped position stays
    EXPECT_TRUE(board_check_fresh());
    EXPECT_EQ(board.side_to_move, WHITE);
    (void)end;
    set_position(nullptr);
}

TEST(Verify, SilentAfterMovesAndTakeBacks) {
    set_position(PERFT_CASES[1].fen);
    testing::internal::CaptureStdout();
    MOVE *list = board.move_stack;
    // A game of first moves, taken back halfway, then continued.
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 12; i++) {
            MOVE *end = gen_moves(list);
            legal_moves(list, &end);
            if (end == list) break;
            make_move(list[(i * 7) % (int)(end - list)]);
            verify_board();
        }
        for (int i = 0; i < 6; i++) {
            unmake_move();
            verify_board();
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    set_position(nullptr);
}

TEST(VerifyDeathTest, DifferenceEndsWithFailureStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    set_position(nullptr);
    MOVE list[MAX_MOVES];
    gen_moves(list);
    make_move(make_move_word(12, 28));  // e2e4
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the dump goes to standard output; let the matcher see it
            board.piece_bb[KNIGHT] ^= 1ULL << 40;  // a knight on a6 only the bitboard knows
            board.hashkey ^= 1;
            verify_board();
        },
        testing::ExitedWithCode(1), "piece_bb\\[knight\\]:.*hashkey:.*cpu 0: 1 E2E4");
    set_position(nullptr);
}
