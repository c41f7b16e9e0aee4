// The evaluation treats both colors alike: a position and its color-flipped
// mirror evaluate the same from the side to move's point of view. Checked over
// the perft positions and positions reached from them by random legal moves.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "eval/eval.h"
#include "eval/params.h"

static const char *const SYMMETRY_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    // Passed pawns with rooks behind them, trapped bishops, lone bishops.
    "8/P1p5/1P6/8/8/7k/8/R6K w - - 0 1",
    "7k/B7/1p6/8/8/6p1/8/7K b - - 0 1",
    "8/8/8/8/4K3/8/8/k4B2 w - - 0 1",
};

// Evaluates, flips, evaluates again, flips back; true when both agree.
static bool symmetric(std::string *why) {
    VALUE a = evaluate();
    flip_position();
    VALUE b = evaluate();
    flip_position();
    if (a == b) return true;
    *why = "values " + std::to_string(a) + " and " + std::to_string(b);
    return false;
}

// A small fixed generator, so every run walks the same games.
static uint64_t symmetry_random(uint64_t *state) {
    *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
    return *state >> 33;
}

// Plays random legal moves from the position and checks every position on the way.
static int walk_and_check(uint64_t *seed, int plies) {
    int checked = 0;
    for (int ply = 0; ply < plies; ply++) {
        std::string why;
        EXPECT_TRUE(symmetric(&why)) << why << " after " << ply << " random plies";
        checked++;
        MOVE list[MAX_MOVES];
        MOVE *end = gen_moves(list);
        int n = (int)(end - list);
        if (n == 0) break;
        int start = (int)(symmetry_random(seed) % (uint64_t)n);
        bool moved = false;
        for (int k = 0; k < n && !moved; k++) moved = make_move(list[(start + k) % n]) != 0;
        if (!moved) break;  // mate or stalemate
    }
    return checked;
}

class EvalSymmetry : public testing::Test {
  protected:
    void SetUp() override { eval_cache_clear(); }
    void TearDown() override { set_position(nullptr); }
};

TEST_F(EvalSymmetry, PerftPositionsAndRandomGames) {
    uint64_t seed = 12345;
    int checked = 0;
    for (const char *fen : SYMMETRY_FENS) {
        for (int game = 0; game < 12; game++) {
            set_position(fen);
            SCOPED_TRACE(fen);
            checked += walk_and_check(&seed, 80);
        }
    }
    EXPECT_GT(checked, 2000) << checked;
}

// A changed White piece-square table must reach the Black half too.
TEST_F(EvalSymmetry, HoldsAfterChangingThePieceSquareTable) {
    int16_t saved = piece_square[WHITE][KNIGHT][18];  // c3
    piece_square[WHITE][KNIGHT][18] = 77;
    eval_params_changed();
    EXPECT_EQ(piece_square[BLACK][KNIGHT][18 ^ 56], 77);
    uint64_t seed = 99;
    set_position(SYMMETRY_FENS[0]);
    walk_and_check(&seed, 40);
    piece_square[WHITE][KNIGHT][18] = saved;
    eval_params_changed();
}

// The end-game rows: White's placement tables reach Black's half, the king's
// included, and no split or value breaks the symmetry.
TEST_F(EvalSymmetry, HoldsWithTheEndGameRows) {
    int16_t saved_king = piece_square_eg[WHITE][KING][27], saved_knight = piece_square_eg[WHITE][KNIGHT][18];
    int16_t saved_value = piece_value_eg[ROOK], saved_terms = piece_terms_eg[1], saved_split = eval_split[1];
    piece_square_eg[WHITE][KING][27] = 40;  // d4
    piece_square_eg[WHITE][KNIGHT][18] = -13;
    piece_value_eg[ROOK] = 555;
    piece_terms_eg[1] = 70;
    eval_split[1] = 30;
    eval_params_changed();
    EXPECT_EQ(piece_square_eg[BLACK][KING][27 ^ 56], 40);
    EXPECT_EQ(piece_square_eg[BLACK][KNIGHT][18 ^ 56], -13);
    uint64_t seed = 7;
    for (const char *fen : SYMMETRY_FENS) {
        set_position(fen);
        SCOPED_TRACE(fen);
        walk_and_check(&seed, 40);
    }
    piece_square_eg[WHITE][KING][27] = saved_king;
    piece_square_eg[WHITE][KNIGHT][18] = saved_knight;
    piece_value_eg[ROOK] = saved_value;
    piece_terms_eg[1] = saved_terms;
    eval_split[1] = saved_split;
    eval_params_changed();
}

// The king's end-game table is read: a king on d4 in a pawn ending gains what
// the cell holds, weighted by the phase.
TEST_F(EvalSymmetry, KingEndGameTableIsRead) {
    const char *fen = "8/5k2/8/8/3K4/8/4P3/8 w - - 0 1";
    set_position(fen);
    int before = evaluate();
    int16_t saved = piece_square_eg[WHITE][KING][27];
    piece_square_eg[WHITE][KING][27] = 64;
    eval_params_changed();
    set_position(fen);
    int after = evaluate();
    int phase = eval_phase();
    EXPECT_NEAR(after - before, 64 * phase / 128, 1) << phase;  // the blend rounds
    piece_square_eg[WHITE][KING][27] = saved;
    eval_params_changed();
}

// The king and passed-pawn rows treat both colors alike.
TEST_F(EvalSymmetry, HoldsWithTheKingRows) {
    EVAL_PARAM *saved = eval_param_set_make();
    ASSERT_NE(saved, nullptr);
    eval_param_set_copy(saved, eval_params);
    for (int i = 0; i < 32; i++) king_danger[i] = (int16_t)(-7 * i + 3);
    for (int i = 0; i < 8; i++) {
        king_pawns[0][i] = (int16_t)(11 - 3 * i);
        king_pawns[1][i] = (int16_t)(5 * i - 17);
        passer_kings[0][i] = (int16_t)(2 * i + 1);
        passer_kings[1][i] = (int16_t)(-i);
    }
    king_files[0] = -13;
    king_files[1] = -29;
    eval_params_changed();
    uint64_t seed = 31;
    for (const char *fen : SYMMETRY_FENS) {
        set_position(fen);
        SCOPED_TRACE(fen);
        walk_and_check(&seed, 40);
    }
    eval_param_set_copy(eval_params, saved);
    eval_param_set_free(saved);
}

// The threat row treats both colors alike, the side to move's cell too.
TEST_F(EvalSymmetry, HoldsWithTheThreatRow) {
    EVAL_PARAM *saved = eval_param_set_make();
    ASSERT_NE(saved, nullptr);
    eval_param_set_copy(saved, eval_params);
    for (int side = 0; side < 2; side++)
        for (int t = 0; t < THREAT_TERMS; t++) {
            threats[side][t][0] = (int16_t)(9 * t - 31 + side * 13);
            threats[side][t][1] = (int16_t)(47 - 5 * t - side * 7);
        }
    eval_params_changed();
    uint64_t seed = 57;
    for (const char *fen : SYMMETRY_FENS) {
        set_position(fen);
        SCOPED_TRACE(fen);
        walk_and_check(&seed, 40);
    }
    eval_param_set_copy(eval_params, saved);
    eval_param_set_free(saved);
}
