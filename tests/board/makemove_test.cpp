// make_move and unmake_move: every field, the keys, and exact take-backs.
#include <gtest/gtest.h>

#include <cstring>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board_check.h"

// Plays moves on the shared board and checks what make_move leaves behind and what unmake_move
// restores. Two yardsticks recur: a BOARD_CHECK snapshot, which must match again after a take-back
// or a refusal, and the same position set from FEN, whose keys and fields the played one must
// equal. The tests set their position first and return to the start position at the end, because
// the board carries over between them. Square names become indices counted from a1, so f6 is 5 + 8
// * 5 = 45.
static int sqi(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// A move by its coordinates, with an optional promotion letter.
static MOVE mv(const char *text) {
    // A four-character move has its terminator at text[4], so p stays 0, meaning no promotion.
    int p = 0;
    if (text[4]) p = (int)(strchr(" nbrq", text[4]) - " nbrq");
    return make_move_word(sqi(text), sqi(text + 2), p);
}

// Plays coordinate moves from `fen`; each must be legal.
static void play(const char *fen, std::initializer_list<const char *> moves) {
    set_position(fen);
    // A failed assertion leaves only this helper; the calling test carries on with the moves
    // played so far.
    for (const char *m : moves) ASSERT_EQ(make_move(mv(m)), 1) << m;
}

static const char *START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The key after a move equals the key of the same position set from FEN.
TEST(MakeMove, KeysEqualThoseOfTheSamePositionFromFen) {
    struct {
        const char *fen;
        std::initializer_list<const char *> moves;
        // The expected FEN also states the derived fields. After h1h8 the rights are Qq, because
        // the moving rook gives up K and the captured one k. After e2e4 from the start the
        // en-passant field is "-", since no black pawn could use e3.
        const char *after;
    } rows[] = {
        {START, {"e2e4"}, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {START, {"e2e4", "d7d5", "e4e5", "f7f5"}, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
        {START, {"e2e4", "d7d5", "e4e5", "f7f5", "e5f6"}, "rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1g1"}, "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8c8"}, "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 1 2"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h8"}, "r3k2R/8/8/8/8/8/8/R3K3 b Qq - 0 1"},
        {"r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1", {"b7a8q"}, "Q3k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 1", {"b2a1n"}, "4k3/8/8/8/8/8/8/n3K3 w - - 0 2"},
        // A double step next to an enemy pawn sets the square; the reply on it captures.
        {"4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1", {"e2e4"}, "4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1"},
        {"4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1", {"e2e4", "f4e3"}, "4k3/8/8/8/8/4p3/8/4K3 w - - 0 2"},
    };
    for (auto &r : rows) {
        play(r.fen, r.moves);
        BOARD_CHECK played;
        // set_position(r.after) below overwrites the board, so the played state has to be copied
        // first.
        board_check_take(&played);
        EXPECT_TRUE(board_check_fresh()) << r.after;
        set_position(r.after);
        // One key was carried along from move to move, the other belongs to a position set up
        // afresh; a term left in or forgotten for a piece, side, right or en-passant square makes
        // them differ.
        EXPECT_EQ(played.hashkey, board.hashkey) << r.after;
        EXPECT_EQ(played.pawn_hashkey, board.pawn_hashkey) << r.after;
        EXPECT_EQ(played.ep_square, board.ep_square) << r.after;
        EXPECT_EQ(played.castle_status, board.castle_status) << r.after;
        EXPECT_EQ(played.fifty_move_count, board.fifty_move_count) << r.after;
        EXPECT_EQ(played.move_count, board.move_count) << r.after;
        EXPECT_EQ(memcmp(played.piece, board.piece, 64), 0) << r.after;
        EXPECT_EQ(memcmp(played.piece_count, board.piece_count, sizeof board.piece_count), 0) << r.after;
    }
    set_position(nullptr);
}

TEST(MakeMove, CountersAndEnPassantSquare) {
    play(START, {"e2e4"});
    EXPECT_EQ(board.ep_square, OFF_BOARD);  // no black pawn can take on e3
    EXPECT_EQ(board.fifty_move_count, 0);
    // The move number rises only after Black's move: still 1 here, 2 after e7e5.
    EXPECT_EQ(board.move_count, 1);
    ASSERT_TRUE(make_move(mv("e7e5")));
    EXPECT_EQ(board.move_count, 2);
    ASSERT_TRUE(make_move(mv("g1f3")));
    // The knight move counts as one half-move; the pawn moves before it kept the counter at 0.
    EXPECT_EQ(board.fifty_move_count, 1);
    unmake_move();
    unmake_move();
    EXPECT_EQ(board.move_count, 1);

    play(START, {"e2e4", "d7d5", "e4e5", "f7f5"});
    // Unlike e3 above, this square is set, because the white pawn on e5 can capture there.
    EXPECT_EQ(board.ep_square, sqi("f6"));
    BOARD_CHECK before;
    board_check_take(&before);
    ASSERT_TRUE(make_move(mv("e5f6")));
    // The captured pawn is not on the destination: White lands on f6 (45) and the pawn vanishes
    // from f5 (45 - 8 = 37).
    EXPECT_EQ(board.piece[sqi("f5")], EMPTY);
    EXPECT_EQ(board.color[sqi("f5")], NO_SIDE);
    EXPECT_EQ(board.piece[sqi("f6")], PAWN);
    // The count is unchanged by the loss of a pawn, so pawns are not part of piece_count.
    EXPECT_EQ(board.piece_count[BLACK], before.piece_count[BLACK]);
    // game_top points just past the last move played, so [-1] is that move's entry. An en-passant
    // capture records EMPTY, and the take-back must still put the pawn back on f5.
    EXPECT_EQ(board.game_top[-1].capture, EMPTY);
    unmake_move();
    EXPECT_TRUE(board_check_same(&before));
    EXPECT_EQ(board.piece[sqi("f5")], PAWN);
    EXPECT_EQ(board.ep_square, sqi("f6"));
    set_position(nullptr);
}

TEST(MakeMove, CastlingAndRights) {
    set_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    BOARD_CHECK before;
    board_check_take(&before);
    ASSERT_TRUE(make_move(mv("e1g1")));
    EXPECT_EQ(board.piece[sqi("f1")], ROOK);
    EXPECT_EQ(board.piece[sqi("h1")], EMPTY);
    EXPECT_EQ(board.king_square[WHITE], sqi("g1"));
    EXPECT_EQ(board.castle_status, CASTLE_BK | CASTLE_BQ);
    unmake_move();
    EXPECT_TRUE(board_check_same(&before));
    // All four rights are set again, 15 being the four flags together.
    EXPECT_EQ(board.castle_status, 15);
    // A rook taken on its corner loses that right; a rook leaving loses its own.
    struct {
        const char *move;
        int rights;
    } rows[] = {{"h1h8", CASTLE_WQ | CASTLE_BQ}, {"a1a8", CASTLE_WK | CASTLE_BK}, {"a1a2", CASTLE_WK | CASTLE_BK | CASTLE_BQ},
                {"e1e2", CASTLE_BK | CASTLE_BQ}, {"e1c1", CASTLE_BK | CASTLE_BQ}};
    // The rows share one starting position, so each take-back must be exact or the next row would
    // begin from the wrong rights.
    for (auto &r : rows) {
        ASSERT_TRUE(make_move(mv(r.move))) << r.move;
        EXPECT_EQ(board.castle_status, r.rights) << r.move;
        EXPECT_TRUE(board_check_fresh()) << r.move;
        unmake_move();
        EXPECT_TRUE(board_check_same(&before)) << r.move;
    }
    set_position(nullptr);
}

TEST(MakeMove, PromotionWithCapture) {
    set_position("r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1");
    BOARD_CHECK before;
    board_check_take(&before);
    ASSERT_TRUE(make_move(mv("b7a8q")));
    // The new queen adds one for White although the pawn was never counted, and the captured rook
    // takes one from Black.
    EXPECT_EQ(board.piece_count[WHITE], before.piece_count[WHITE] + 1);
    EXPECT_EQ(board.piece_count[BLACK], before.piece_count[BLACK] - 1);
    // Only the pawn leaving b7 changes the pawn key; neither the queen arriving on a8 nor the rook
    // lost there has a term in it.
    EXPECT_EQ(board.pawn_hashkey, before.pawn_hashkey ^ zobrist_piece[WHITE][PAWN][sqi("b7")]);
    // Black's queen-side right was the only one left, and it goes with the rook on a8.
    EXPECT_EQ(board.castle_status, 0);
    EXPECT_EQ(board.piece[sqi("a8")], QUEEN);
    EXPECT_EQ(board.piece_bb[PAWN], 0u);
    EXPECT_EQ(board.game_top[-1].capture, ROOK);
    unmake_move();
    EXPECT_TRUE(board_check_same(&before));
    set_position(nullptr);
}

TEST(MakeMove, RefusedMoveChangesNothing) {
    // The pinned knight may not move; the king may not step into the rook's file.
    set_position("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    MOVE list[MAX_MOVES];
    gen_moves(list);
    BOARD_CHECK before;
    board_check_take(&before);
    // The rook on e7 looks down the file through the knight to the king on e1, so any knight move
    // exposes the king.
    for (const char *m : {"e2c3", "e2g1", "e2f4"}) {
        EXPECT_EQ(make_move(mv(m)), 0) << m;
        EXPECT_TRUE(board_check_same(&before)) << m;
    }
    set_position("4k3/8/8/8/8/8/8/4K2r w - - 0 1");
    board_check_take(&before);
    // The king steps along the rank towards the rook on h1, and f1 is still attacked.
    EXPECT_EQ(make_move(mv("e1f1")), 0);
    EXPECT_TRUE(board_check_same(&before));
    // Black's refused move must not lower move_count either.
    set_position("4k3/8/8/8/8/8/8/4K2R b - - 0 7");
    board_check_take(&before);
    EXPECT_EQ(make_move(mv("e8f8")), 1);
    unmake_move();
    EXPECT_EQ(make_move(mv("e8d7")), 1);
    unmake_move();
    set_position("4k2R/8/8/8/8/8/8/4K3 b - - 0 7");
    board_check_take(&before);
    EXPECT_EQ(make_move(mv("e8f8")), 0);
    EXPECT_TRUE(board_check_same(&before));
    // An accepted black move would make this 8, so a refusal has to leave exactly 7.
    EXPECT_EQ(board.move_count, 7);
    set_position(nullptr);
}

TEST(MakeMove, NullMove) {
    play(START, {"e2e4", "d7d5", "e4e5", "f7f5"});
    ASSERT_EQ(board.ep_square, sqi("f6"));
    BOARD_CHECK before;
    board_check_take(&before);
    EXPECT_EQ(make_move(0), 1);
    EXPECT_EQ(board.fifty_move_count, 0);
    EXPECT_EQ(board.ep_square, OFF_BOARD);
    EXPECT_EQ(board.side_to_move, BLACK);
    // Passing changes two terms of the key: the side to move, and the en-passant square f6, which
    // lapses.
    EXPECT_EQ(board.hashkey, before.hashkey ^ zobrist_side ^ zobrist_ep[sqi("f6")]);
    EXPECT_EQ(board.game_top[-1].capture, EMPTY);
    EXPECT_TRUE(board_check_fresh());
    unmake_move();
    EXPECT_TRUE(board_check_same(&before));
    set_position(nullptr);
}

TEST(MakeMove, UnmakeOnEmptyStackAndReplayFromPoppedEntries) {
    set_position(nullptr);
    BOARD_CHECK before;
    board_check_take(&before);
    // With no move to take back the call must leave the board alone.
    unmake_move();
    EXPECT_TRUE(board_check_same(&before));
    // Popped entries keep their moves, so a game can be replayed from them.
    play(START, {"g1f3", "d7d5", "e2e4"});
    BOARD_CHECK after;
    board_check_take(&after);
    for (int i = 0; i < 3; i++) unmake_move();
    EXPECT_TRUE(board_check_same(&before));
    // unmake_move lowers game_top without wiping the entry, so game_top->move is the move last
    // taken back. Replaying it raises game_top to the next one, which gives g1f3, d7d5, e2e4 in
    // order.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(make_move(board.game_top->move));
    EXPECT_TRUE(board_check_same(&after));
    // The whole word is stored; only bits 0-14 are played.
    set_position(nullptr);
    ASSERT_TRUE(make_move(mv("e2e4") | (1234u << 15)));
    EXPECT_EQ(board.game_top[-1].move, mv("e2e4") | (1234u << 15));
    EXPECT_EQ(board.piece[sqi("e4")], PAWN);
    set_position(nullptr);
}
