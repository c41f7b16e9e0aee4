// Bit utilities, the fixed Zobrist keys and setting positions from FEN.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "shell/shell.h"

TEST(Bits, FirstLastCount) {
    EXPECT_EQ(first_bit(0), 63);
    EXPECT_EQ(first_bit(1ULL << 63), 63);
    EXPECT_EQ(last_bit(0), 0);
    EXPECT_EQ(last_bit(1), 0);
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(first_bit(1ULL << s), s);
        EXPECT_EQ(last_bit(1ULL << s), s);
        EXPECT_EQ(first_bit((1ULL << s) | (1ULL << 63)), s);
        EXPECT_EQ(last_bit((1ULL << s) | 1), s);
    }
    uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 1000; i++) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        BITBOARD b = x & (x >> 3);
        EXPECT_EQ(bit_count(b), bit_count_parallel(b));
        EXPECT_EQ(first_bit(b), b ? __builtin_ctzll(b) : 63);
        EXPECT_EQ(last_bit(b), b ? 63 - __builtin_clzll(b) : 0);
    }
    EXPECT_EQ(bit_count_parallel(~0ULL), 64);
}

// Opening books depend on these: the keys must never drift.
TEST(Keys, FixedValues) {
    EXPECT_EQ(zobrist_piece[WHITE][PAWN][0], 0x5106b7386e5d92f8ULL);
    EXPECT_EQ(zobrist_piece[WHITE][PAWN][8], 0xd5482af42effeee8ULL);
    EXPECT_EQ(zobrist_piece[BLACK][KING][63], 0xdec046bdc8ef1c52ULL);
    EXPECT_EQ(zobrist_ep[20], 0x36f900fe1086d54dULL);
    EXPECT_EQ(zobrist_ep[OFF_BOARD], 0ULL);
    EXPECT_EQ(zobrist_castle[0], 0x19366e8a03981cc7ULL);
    EXPECT_EQ(zobrist_castle[15], 0xc1dc81d4810b0fddULL);
    EXPECT_EQ(zobrist_side, 0x211acf107903c3a3ULL);
    set_position(nullptr);
    EXPECT_EQ(board.hashkey, 0xc7b0ff0a99bf4581ULL);
    EXPECT_EQ(board.pawn_hashkey, 0xffdc7c5133c2d534ULL);
}

TEST(Fen, StartPositionFields) {
    set_position(nullptr);
    EXPECT_EQ(board.piece_count[WHITE], 8);
    EXPECT_EQ(board.piece_count[BLACK], 8);
    EXPECT_EQ(board.king_square[WHITE], 4);
    EXPECT_EQ(board.king_square[BLACK], 60);
    EXPECT_EQ(board.castle_status, 15);
    EXPECT_EQ(board.ep_square, OFF_BOARD);
    EXPECT_EQ(board.fifty_move_count, 0);
    EXPECT_EQ(board.move_count, 1);
    EXPECT_EQ(board.side_to_move, WHITE);
    EXPECT_EQ(board.opponent, BLACK);
    EXPECT_EQ(board.occupied_bb, 0xFFFF00000000FFFFULL);
    EXPECT_EQ(board.piece_bb[PAWN], 0x00FF00000000FF00ULL);
    EXPECT_EQ(board.color_bb[BLACK], 0xFFFF000000000000ULL);
    EXPECT_EQ(board.piece[3], QUEEN);
    EXPECT_EQ(board.color[35], NO_SIDE);
    EXPECT_EQ(board.game_top, board.game_stack);
    EXPECT_EQ(shell.engine_side, BLACK);
}

static std::string set_and_capture(const char *fen) {
    testing::internal::CaptureStdout();
    set_position(fen);
    return testing::internal::GetCapturedStdout();
}

TEST(Fen, ErrorsLeaveTheStartPosition) {
    struct {
        const char *fen;
        const char *message;
    } cases[] = {
        {"8/8/8/8/8/8/8/8 w", "FEN parse error: not enough information\n"},
        {"", "FEN parse error: not enough information\n"},
        {"rnbqkbnr", "FEN parse error: not enough information\n"},
        {"rnbqkbnrp/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "FEN parse error: square off board\n"},
        {"8/8/8/8/8/8/8/8/8 w - - 0 1", "FEN parse error: square off board\n"},
        {"81/8/8/8/8/8/8/8 w - - 0 1", "FEN parse error: square off board\n"},
        {"8/8/8/8/8/8/8/8 x - - 0 1", "FEN parse error: bad side to move char 'x'\n"},
        {"8/8/8/8/8/8/8/8 w KX - 0 1", "FEN parse error: bad castle status char 'X'\n"},
        {"8/8/8/8/8/8/8/8 w - e9 0 1", "FEN parse error: bad ep square 'e9'\n"},
        {"8/8/8/8/8/8/8/8 w - z3 0 1", "FEN parse error: bad ep square 'z3'\n"},
    };
    for (auto &c : cases) {
        set_position("4k3/8/8/8/8/8/8/4K3 b - - 5 9");  // something other than the start
        EXPECT_EQ(set_and_capture(c.fen), c.message) << c.fen;
        EXPECT_EQ(board.hashkey, 0xc7b0ff0a99bf4581ULL) << c.fen;
        EXPECT_EQ(board.move_count, 1) << c.fen;
        EXPECT_EQ(shell.engine_side, BLACK) << c.fen;
    }
}

TEST(Fen, AcceptedForms) {
    EXPECT_EQ(set_and_capture("4k3/8/8/8/8/8/8/4K3 w "), "");
    EXPECT_EQ(board.occupied_bb, 0x1000000000000010ULL);
    EXPECT_EQ(shell.engine_side, NO_SIDE);

    // The en-passant square is taken as given, even with no pawn to use it.
    set_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(board.ep_square, 20);
    HASHKEY with_ep = board.hashkey;
    set_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(with_ep ^ board.hashkey, zobrist_ep[20]);

    // Four fields: the counters keep their defaults; extra fields are ignored.
    set_position("4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(board.fifty_move_count, 0);
    EXPECT_EQ(board.move_count, 1);
    set_position("4k3/8/8/8/8/8/8/4K3 w - - 12 34 bm Ke2; id \"x\";");
    EXPECT_EQ(board.fifty_move_count, 12);
    EXPECT_EQ(board.move_count, 34);

    // Counter fields read their leading digits and never stall.
    struct {
        const char *fen;
        int fifty, moves;
    } counters[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 7x 3", 7, 3},
        {"4k3/8/8/8/8/8/8/4K3 w - - -5 9", 0, 9},
        {"4k3/8/8/8/8/8/8/4K3 w - - abc def", 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 1", 1000000000, 1},
    };
    for (auto &c : counters) {
        EXPECT_EQ(set_and_capture(c.fen), "") << c.fen;
        EXPECT_EQ(board.fifty_move_count, c.fifty) << c.fen;
        EXPECT_EQ(board.move_count, c.moves) << c.fen;
    }

    // Two blanks in a row skip a field: the castling field is empty here.
    EXPECT_EQ(set_and_capture("4k3/8/8/8/8/8/8/4K3 w  - 0 1"), "");
    EXPECT_EQ(board.ep_square, OFF_BOARD);
    set_position(nullptr);
}

// Castling rights without their king and rook at home would let a move shift a
// rook that is not there; such rights are dropped when the position is set.
TEST(Fen, CastlingRightsNeedKingAndRook) {
    set_position("4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1");
    EXPECT_EQ(board.castle_status, CASTLE_WK);
    set_position("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    EXPECT_EQ(board.castle_status, 15);
    set_position("r3k2r/8/8/8/8/8/8/R3K2R b - - 0 1");
    EXPECT_EQ(board.castle_status, 0);
    set_position(nullptr);
}

TEST(Fen, RebuildAgreesWithIncrementalFields) {
    set_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    BOARD copy = board;
    rebuild_bitboards();
    rebuild_hashkeys();
    EXPECT_EQ(memcmp(copy.piece_bb, board.piece_bb, sizeof board.piece_bb), 0);
    EXPECT_EQ(copy.hashkey, board.hashkey);
    EXPECT_EQ(copy.pawn_hashkey, board.pawn_hashkey);
    EXPECT_EQ(board.piece_count[WHITE], 8);
    set_position(nullptr);
}

#include "board/makemove.h"
#include "board/notation.h"

// A game as long as the stack allows refuses the next move with a message
// instead of running the search off the end of the game stack.
TEST(GameStack, FullGameRefusesMoves) {
    set_position(nullptr);
    while (game_moves_made() < GAME_MOVES_MAX) make_move(0);
    char text[] = "e4";
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_move(text, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Game too long: no room for more moves.\n");
    EXPECT_EQ(game_moves_made(), (int)GAME_MOVES_MAX);
    set_position(nullptr);
}
