// The king and passed-pawn rows: at their defaults the evaluation is the
// design's, value for value; a cell written changes the term it feeds by what
// the rule says, for either color.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/eval.h"
#include "eval/king.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "param_check.h"
#include "walks.h"

static void setup(const char *fen) {
    set_position(fen);
    pawn_evaluate();
}

// The rows' cells are put back at the end of each test.
class EvalKingRows : public SavedParamsTest {
  protected:
    static void zero_row(int row) {
        const EVAL_PARAM &p = eval_params[row];
        int cells = p.dims == 0 ? 1 : p.dims == 1 ? p.size1 : p.size1 * p.size2;
        memset(p.values, 0, sizeof(int16_t) * (size_t)cells);
    }
};

// Every position on fixed random walks from a few positions, set up and with
// the pawn step done, is handed to `visit`.
static void walk_positions(const std::function<void()> &visit) {
    static const char *const fens[] = {
        nullptr,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "8/P1p5/1P6/8/8/7k/8/R6K w - - 0 1",
        // Doubled rooks and a queen with a bishop and a rook behind it, on
        // lines to the kings: sets seen through own pieces.
        "2r3k1/2r2ppp/8/3b4/2Q5/8/2R2PPP/2R1q1K1 w - - 0 1",
        "6k1/5pp1/4q2p/3b4/8/1B3Q2/3R1PPP/3R2K1 b - - 0 1",
    };
    random_walks(fens, (int)std::size(fens), 8, 60, 4242, [&] {
        eval_cache_clear();
        pawn_evaluate();
        visit();
    });
}

static std::vector<VALUE> walk_values() {
    std::vector<VALUE> values;
    walk_positions([&] { values.push_back(evaluate()); });
    return values;
}

TEST_F(EvalKingRows, DefaultsKeepTheDesignInBothInstances) {
    EXPECT_FALSE(eval_derived.rows_beyond_design);
    std::vector<VALUE> design = walk_values();
    // Other attack units alone change nothing, not even the instance.
    king_attack_units[0] = 9;
    eval_params_changed();
    EXPECT_FALSE(eval_derived.rows_beyond_design);
    // A cell no position reads (no pawn stands on its first rank) switches to
    // the second instance, which must then give the design's values.
    passer_kings[0][0] = 50;
    eval_params_changed();
    EXPECT_TRUE(eval_derived.rows_beyond_design);
    std::vector<VALUE> second = walk_values();
    ASSERT_GT(design.size(), 1000u);
    EXPECT_EQ(design, second);
}

// Shield and storm indices by hand, file by file (low file first), and the
// open-file cell that applies (-1 none).
struct KING_PAWNS_CASE {
    int shield[3], storm[3], file;
};

static int king_pawns_sum(const KING_PAWNS_CASE &k) {
    int v = k.file >= 0 ? king_files[k.file] : 0;
    for (int f = 0; f < 3; f++) v += king_pawns[0][k.shield[f]] + king_pawns[1][k.storm[f]];
    return v;
}

TEST_F(EvalKingRows, PawnsAndFilesAroundTheKing) {
    struct {
        const char *fen;
        KING_PAWNS_CASE white, black;
    } cases[] = {
        // Shield f2 g2 h2; for Black they are the storm, on its seventh rank
        // counted from its side (relative rank 6).
        {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", {{1, 1, 1}, {0, 0, 0}, -1}, {{0, 0, 0}, {6, 6, 6}, -1}},
        // A king in the corner has the files f, g and h; no f-pawn.
        {"6k1/8/8/8/8/6P1/7P/7K w - - 0 1", {{0, 2, 1}, {0, 0, 0}, -1}, {{0, 0, 0}, {0, 5, 6}, -1}},
        // A pawn behind the king is no shield.
        {"6k1/8/8/8/8/6K1/6P1/8 w - - 0 1", {{0, 0, 0}, {0, 0, 0}, -1}, {{0, 0, 0}, {0, 6, 0}, -1}},
        // A king on the a-file has the files a, b and c; a Black pawn on b4.
        {"k7/8/8/8/1p6/8/P1P5/K7 w - - 0 1", {{1, 0, 1}, {0, 3, 0}, -1}, {{0, 4, 0}, {6, 0, 6}, -1}},
        // A Black rook and no g-pawn: the open file, then half-open with a
        // Black pawn on g6.
        {"r5k1/8/8/8/8/8/5P1P/6K1 w - - 0 1", {{1, 0, 1}, {0, 0, 0}, 1}, {{0, 0, 0}, {6, 0, 6}, -1}},
        {"r5k1/8/6p1/8/8/8/5P1P/6K1 w - - 0 1", {{1, 0, 1}, {0, 5, 0}, 0}, {{0, 2, 0}, {6, 0, 6}, -1}},
        // The same from Black's side: a White queen, no Black g-pawn.
        {"6k1/5p1p/8/8/8/8/8/Q5K1 b - - 0 1", {{0, 0, 0}, {6, 0, 6}, -1}, {{1, 0, 1}, {0, 0, 0}, 1}},
    };
    zero_row(EVAL_ROW_KING_DANGER);
    for (int i = 0; i < 8; i++) {
        king_pawns[0][i] = (int16_t)((i + 1) * 7);
        king_pawns[1][i] = (int16_t)((i + 1) * 1000);
    }
    king_files[0] = -11;
    king_files[1] = -23;
    eval_params_changed();
    for (auto &c : cases) {
        setup(c.fen);
        EXPECT_EQ(king_attack_terms(WHITE), king_pawns_sum(c.white)) << c.fen;
        EXPECT_EQ(king_attack_terms(BLACK), king_pawns_sum(c.black)) << c.fen;
    }
}

TEST_F(EvalKingRows, DangerFromThePiecesOnTheZone) {
    struct {
        const char *fen;
        int color, per_square, index;  // index -1: too few attackers
    } cases[] = {
        // A queen alone is one attacker: no danger.
        {"6k1/8/8/8/7q/8/8/6K1 w - - 0 1", WHITE, 0, -1},
        // With a knight on e4 (f2, g3): queen 5 + knight 2.
        {"6k1/8/8/8/4n2q/8/8/6K1 w - - 0 1", WHITE, 0, 7},
        // One unit per zone square they attack: h1 h2 h3 g3 f2.
        {"6k1/8/8/8/4n2q/8/8/6K1 w - - 0 1", WHITE, 1, 12},
        // The mirror for Black: the zone reaches the sixth rank.
        {"6k1/8/8/4N2Q/8/8/8/6K1 b - - 0 1", BLACK, 1, 12},
        // A rook on the open f-file and a bishop on the c4-g8 diagonal: 3 + 2.
        {"6k1/8/8/8/2B5/8/8/5RK1 b - - 0 1", BLACK, 0, 5},
        // Own pieces do not count.
        {"6k1/8/8/8/4N2Q/8/8/6K1 w - - 0 1", WHITE, 0, -1},
    };
    zero_row(EVAL_ROW_KING_PAWNS);
    zero_row(EVAL_ROW_KING_FILES);
    for (int i = 0; i < 32; i++) king_danger[i] = (int16_t)(-10 * i - 1);
    for (auto &c : cases) {
        int16_t units[6] = {2, 2, 3, 5, (int16_t)c.per_square, 2};
        memcpy(king_attack_units, units, sizeof units);
        eval_params_changed();
        setup(c.fen);
        EXPECT_EQ(king_attack_terms(c.color), c.index < 0 ? 0 : king_danger[c.index]) << c.fen;
    }
}

TEST_F(EvalKingRows, KingsAgainstPassedPawns) {
    struct {
        const char *fen;
        int color, enemy, own;  // distances to the square ahead of the pawn
    } cases[] = {
        // e5: ahead e6; Black king a8 four squares away, White king e1 five.
        {"k7/8/8/4P3/8/8/8/4K3 w - - 0 1", WHITE, 4, 5},
        {"4k3/8/8/8/4p3/8/8/K7 w - - 0 1", BLACK, 4, 5},
        // A pawn that is not passed counts nothing.
        {"k7/4p3/8/4P3/8/8/8/4K3 w - - 0 1", WHITE, 0, 0},
    };
    zero_row(EVAL_ROW_PASSER_KINGS);
    passer_kings[0][4] = 10;
    passer_kings[1][4] = -3;
    eval_params_changed();
    for (auto &c : cases) {
        setup(c.fen);
        EXPECT_EQ(eval_passer_kings(c.color), 10 * c.enemy - 3 * c.own) << c.fen;
    }
}

// A written row reaches the score: a Black queen and knight on White's king,
// 5 + 2 units and one for each of h2 h3 g3 f2 (the default units).
TEST_F(EvalKingRows, DangerReachesTheScore) {
    const char *fen = "6k1/8/8/8/4n2q/8/5PPP/6K1 w - - 0 1";
    eval_cache_clear();
    set_position(fen);
    int before = evaluate();
    king_danger[11] = -200;
    eval_params_changed();
    set_position(fen);
    int phase = eval_phase();
    EXPECT_NEAR(evaluate() - before, -200 * (128 - phase) / 128, 1) << phase;
}

// The second instance looks each piece's attacks up once, in the mobility
// pass, seeing through own rooks and queens; what it notes for the king rows
// and the passed pawns must be the plain attacks, as looked up afresh.
TEST_F(EvalKingRows, ThePiecePassNotesThePlainAttacks) {
    int positions = 0, seen_through = 0;
    walk_positions([&] {
        positions++;
        EVAL_ATTACKS a;
        eval_attacks_begin(&a);
        int16_t kinds[2][4];
        for (int c = WHITE; c <= BLACK; c++) eval_piece_pass(c, &a, kinds[c]);
        for (int c = WHITE; c <= BLACK; c++) {
            std::string fen = board_text(&board);
            EXPECT_EQ(kinds[c][0], eval_knights(c)) << fen;
            EXPECT_EQ(kinds[c][1], eval_bishops(c)) << fen;
            EXPECT_EQ(kinds[c][2], eval_rooks(c)) << fen;
            EXPECT_EQ(kinds[c][3], eval_queens(c)) << fen;
            for (int s = 0; s < 64; s++)
                ASSERT_EQ((a.attacked[c] >> s) & 1, (BITBOARD)(is_attacked(s, c) != 0)) << fen << " square " << s;
            KING_ZONE_HITS z;
            king_zone_begin(&z, c);
            for (int kind = KNIGHT; kind <= QUEEN; kind++)
                for (BITBOARD b = board.piece_bb[kind] & board.color_bb[c ^ 1]; b; b &= b - 1) {
                    BITBOARD plain = piece_attacks(kind, first_bit(b));
                    king_zone_note(&z, kind, plain);
                    // A line of this piece through an own rook or queen.
                    if (kind >= ROOK && (plain & (board.piece_bb[ROOK] | board.piece_bb[QUEEN]) & board.color_bb[c ^ 1]))
                        seen_through++;
                }
            // Each kind's own set, for the threat row.
            for (int kind = KNIGHT; kind <= QUEEN; kind++) {
                BITBOARD plain = 0;
                for (BITBOARD b = board.piece_bb[kind] & board.color_bb[c]; b; b &= b - 1)
                    plain |= piece_attacks(kind, first_bit(b));
                EXPECT_EQ(a.by_kind[c][kind - KNIGHT], plain) << fen << " kind " << kind;
            }
            EXPECT_EQ(a.zone[c].zone, z.zone) << fen;
            EXPECT_EQ(a.zone[c].hit, z.hit) << fen;
            EXPECT_EQ(a.zone[c].attackers, z.attackers) << fen;
            EXPECT_EQ(a.zone[c].units, z.units) << fen;
        }
    });
    EXPECT_GT(positions, 1000);
    EXPECT_GT(seen_through, 100);
}
