// Attack tables and fills, checked against a plain square-by-square walk.
#include <gtest/gtest.h>

#include <cstdlib>

#include "board/attacks.h"
#include "board/board.h"

// Checks the lookup tables, sliding attacks and fills of the board code by computing each answer a
// second, slower way and comparing. Squares are numbered file + 8 * rank from a1 = 0, so "d6" is 3
// + 8 * 5 = 43, and a set is a 64-bit word with one bit per square. Expected sets come from
// hand-written square names or from stepping file and rank separately, with fixed seeds so that a
// failure repeats. Most tests read only constant tables; the piece attack test also sets the
// global board and puts the start position back at the end.
static BITBOARD sq(const char *name) { return 1ULL << ((name[0] - 'a') + 8 * (name[1] - '1')); }
static int sqi(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
static BITBOARD squares(std::initializer_list<const char *> names) {
    BITBOARD b = 0;
    for (const char *n : names) b |= sq(n);
    return b;
}

// Squares reached from s by steps (df, dr) up to and including the first occupied one.
static BITBOARD walk(int s, int df, int dr, BITBOARD occupied) {
    BITBOARD r = 0;
    // File and rank are kept apart so that a step off the side ends the loop: from h1 with df = 1,
    // f becomes 8, where adding 1 to the square number would land on a2. A first step off the
    // board gives an empty set.
    int f = s % 8 + df, k = s / 8 + dr;
    while (f >= 0 && f < 8 && k >= 0 && k < 8) {
        r |= 1ULL << (f + 8 * k);
        if (occupied & (1ULL << (f + 8 * k))) break;
        f += df;
        k += dr;
    }
    return r;
}

// Xorshift generator that advances the caller's state. The seed must not be zero, since zero maps
// to itself and every draw would then be 0.
static uint64_t test_random(uint64_t &state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

TEST(Attacks, ExamplesOfTheLookups) {
    EXPECT_EQ(rank_attacks(sqi("a1"), 0), squares({"b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
    EXPECT_EQ(rank_attacks(sqi("a1"), sq("b1")), sq("b1"));
    EXPECT_EQ(file_attacks(sqi("d4"), sq("d6") | sq("d2")), squares({"d2", "d3", "d5", "d6"}));
    // The mask leaves out h1, the end of the line: a piece there cannot change how far the attack
    // reaches, because the blocking square itself is always included.
    EXPECT_EQ(line_mask_bb[sqi("a1")][LINE_RANK], squares({"b1", "c1", "d1", "e1", "f1", "g1"}));
    EXPECT_EQ(line_mask_bb[sqi("a1")][LINE_DIAGONAL], squares({"b2", "c3", "d4", "e5", "f6", "g7"}));
    EXPECT_EQ(line_mask_bb[sqi("a1")][LINE_ANTI_DIAGONAL], 0u);
    EXPECT_EQ(line_mask_bb[sqi("a1")][LINE_FILE], squares({"a2", "a3", "a4", "a5", "a6", "a7"}));
    // The line is a3, b2, c1. Both ends drop out and the piece's own square stays, whereas a1
    // above is itself an end and leaves nothing.
    EXPECT_EQ(line_mask_bb[sqi("b2")][LINE_ANTI_DIAGONAL], sq("b2"));
}

// Every square and line, the empty and full boards and many random ones, with
// and without the piece's own square in the occupancy.
TEST(Attacks, SlidingLookupsMatchAWalk) {
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (int s = 0; s < 64; s++)
        for (int n = 0; n < 300; n++) {
            // The AND of two draws sets about a quarter of the bits, so that lines are blocked at
            // varied distances.
            BITBOARD o = n == 0 ? 0 : n == 1 ? ~0ULL : test_random(state) & test_random(state);
            // Odd n sets the piece's own square and even n clears it, which keeps n = 0 empty and
            // n = 1 full. The walk never looks at s, so the lookups must ignore it too.
            if (n & 1) o |= 1ULL << s; else o &= ~(1ULL << s);
            BITBOARD rank = walk(s, 1, 0, o) | walk(s, -1, 0, o);
            BITBOARD file = walk(s, 0, 1, o) | walk(s, 0, -1, o);
            BITBOARD diag = walk(s, 1, 1, o) | walk(s, -1, -1, o);
            BITBOARD anti = walk(s, -1, 1, o) | walk(s, 1, -1, o);
            ASSERT_EQ(rank_attacks(s, o), rank) << s << " " << o;
            ASSERT_EQ(file_attacks(s, o), file) << s << " " << o;
            ASSERT_EQ(diagonal_attacks(s, o), diag) << s << " " << o;
            ASSERT_EQ(anti_diagonal_attacks(s, o), anti) << s << " " << o;
            ASSERT_EQ(bishop_attacks(s, o), diag | anti);
            ASSERT_EQ(rook_attacks(s, o), rank | file);
            ASSERT_EQ(queen_attacks(s, o), rank | file | diag | anti);
        }
}

TEST(Attacks, IndexStaysInRange) {
    uint64_t state = 12345;
    for (int s = 0; s < 64; s++)
        for (int line = 0; line < 4; line++)
            for (int n = 0; n < 64; n++) {
                // n = 0 tries the full board, the occupancy with the most bits to fold into the
                // index.
                int i = line_index(n ? test_random(state) : ~0ULL, s, line);
                ASSERT_GE(i, 0);
                ASSERT_LT(i, 64);
            }
}

TEST(Attacks, StepTables) {
    int knight_total = 0, king_total = 0;
    for (int s = 0; s < 64; s++) {
        BITBOARD knight = 0, king = 0;
        static const int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
        // With every square occupied the walk stops after one step, which makes it a single jump
        // that is empty when it leaves the board.
        for (auto &st : knight_steps) knight |= walk(s, st[0], st[1], ~0ULL);
        for (int df = -1; df <= 1; df++)
            for (int dr = -1; dr <= 1; dr++)
                if (df || dr) king |= walk(s, df, dr, ~0ULL);
        ASSERT_EQ(knight_moves_bb[s], knight) << s;
        ASSERT_EQ(king_moves_bb[s], king) << s;
        knight_total += bit_count(knight);
        king_total += bit_count(king);
        for (int c = 0; c < 2; c++) {
            int dr = c == WHITE ? 1 : -1;
            ASSERT_EQ(pawn_attacks_bb[c][s], walk(s, 1, dr, ~0ULL) | walk(s, -1, dr, ~0ULL)) << c << " " << s;
        }
    }
    // Each knight step fits on 7 * 6 = 42 squares, and 8 * 42 = 336. For the king, 4 straight
    // steps fit on 56 squares and 4 diagonal ones on 49, giving 224 + 196 = 420.
    EXPECT_EQ(knight_total, 336);
    EXPECT_EQ(king_total, 420);
    EXPECT_EQ(pawn_attacks_bb[WHITE][sqi("a2")], sq("b3"));
    EXPECT_EQ(pawn_attacks_bb[WHITE][sqi("h8")], 0u);
    EXPECT_EQ(pawn_attacks_bb[BLACK][sqi("h7")], sq("g6"));
}

TEST(Attacks, Between) {
    EXPECT_EQ(between_bb[sqi("a1")][sqi("h8")], squares({"b2", "c3", "d4", "e5", "f6", "g7"}));
    EXPECT_EQ(between_bb[sqi("a1")][sqi("b3")], 0u);
    EXPECT_EQ(between_bb[sqi("e1")][sqi("e1")], 0u);
    EXPECT_EQ(between_bb[sqi("h1")][sqi("a8")], squares({"g2", "f3", "e4", "d5", "c6", "b7"}));
    EXPECT_EQ(between_bb[sqi("a4")][sqi("h4")], squares({"b4", "c4", "d4", "e4", "f4", "g4"}));
    EXPECT_EQ(between_bb[sqi("h1")][sqi("a2")], 0u);  // no wrap around the board's edge
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) {
            ASSERT_EQ(between_bb[a][b], between_bb[b][a]);
            int df = b % 8 - a % 8, dr = b / 8 - a / 8;
            BITBOARD expect = 0;
            // Only squares sharing a rank, file or diagonal have anything between them. The signs
            // of df and dr give the unit step, b is the sole blocker, and it is then removed
            // because the walk includes it. For a1 and b3, df = 1 and dr = 2, so the set stays
            // empty.
            if (a != b && (df == 0 || dr == 0 || abs(df) == abs(dr)))
                expect = walk(a, (df > 0) - (df < 0), (dr > 0) - (dr < 0), 1ULL << b) & ~(1ULL << b);
            ASSERT_EQ(between_bb[a][b], expect) << a << " " << b;
        }
}

TEST(Attacks, CastlingData) {
    EXPECT_EQ(castle_path_ks[WHITE], squares({"f1", "g1"}));
    EXPECT_EQ(castle_path_ks[BLACK], squares({"f8", "g8"}));
    // b1 belongs to the path although the king does not cross it: the rook does on its way from a1
    // to d1.
    EXPECT_EQ(castle_path_qs[WHITE], squares({"b1", "c1", "d1"}));
    EXPECT_EQ(castle_path_qs[BLACK], squares({"b8", "c8", "d8"}));
    struct {
        const char *square;
        int cleared;
    } rows[] = {{"a1", CASTLE_WQ}, {"e1", CASTLE_WK | CASTLE_WQ}, {"h1", CASTLE_WK},
                {"a8", CASTLE_BQ}, {"e8", CASTLE_BK | CASTLE_BQ}, {"h8", CASTLE_BK}};
    for (auto &r : rows) {
        // Only the low four bits, one per castling right, are compared.
        EXPECT_EQ(castle_mask[sqi(r.square)] & 15, 15 & ~r.cleared) << r.square;
    }
    for (int s = 0; s < 64; s++) {
        bool listed = false;
        for (auto &r : rows) listed |= sqi(r.square) == s;
        if (!listed) {
            EXPECT_EQ(castle_mask[s] & 15, 15) << s;
        }
    }
    EXPECT_EQ(pawn_push[WHITE], 8);
    EXPECT_EQ(pawn_push[BLACK], -8);
    EXPECT_EQ(promotion_rank[WHITE], 7);
    EXPECT_EQ(promotion_rank[BLACK], 0);
}

// Every fill against repeated single steps, and each entry's opposite at (k + 4) & 7.
TEST(Attacks, FillsMatchSingleSteps) {
    // The order must match fill_table, clockwise from north-west; entry 0 is (-1, 1) and its
    // opposite, entry 4, is (1, -1).
    static const int steps[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}};
    uint64_t state = 777;
    for (int n = 0; n < 400; n++) {
        BITBOARD gen = test_random(state) & test_random(state) & test_random(state);
        // The OR of two draws leaves about three quarters of the squares open, so fills run some
        // way before stopping; n = 0 lets them reach the edge.
        BITBOARD pro = n == 0 ? ~0ULL : test_random(state) | test_random(state);
        for (int d = 0; d < 8; d++) {
            // The starting squares belong to the result even when pro does not contain them.
            BITBOARD expect = gen;
            for (int s = 0; s < 64; s++) {
                if (!(gen & (1ULL << s))) continue;
                int f = s % 8 + steps[d][0], k = s / 8 + steps[d][1];
                // Unlike walk, this stops before the first square outside pro and does not include
                // it.
                while (f >= 0 && f < 8 && k >= 0 && k < 8 && (pro & (1ULL << (f + 8 * k)))) {
                    expect |= 1ULL << (f + 8 * k);
                    f += steps[d][0];
                    k += steps[d][1];
                }
            }
            ASSERT_EQ(fill_table[d](gen, pro), expect) << d << " " << gen << " " << pro;
            ASSERT_EQ(steps[(d + 4) & 7][0], -steps[d][0]);
            ASSERT_EQ(steps[(d + 4) & 7][1], -steps[d][1]);
        }
    }
    EXPECT_EQ(fill_table[0], fill_nw);
    EXPECT_EQ(fill_table[1], fill_n);
    EXPECT_EQ(fill_table[2], fill_ne);
    EXPECT_EQ(fill_table[3], fill_e);
    EXPECT_EQ(fill_table[4], fill_se);
    EXPECT_EQ(fill_table[5], fill_s);
    EXPECT_EQ(fill_table[6], fill_sw);
    EXPECT_EQ(fill_table[7], fill_w);
}

TEST(Attacks, PieceAttacksUseTheBoardOccupancy) {
    // The queen on d3 is blocked by the pawn on d5 and by her own knight on b3, so d6 and a3 are
    // out of reach.
    set_position("4k3/8/8/3p4/8/1N1Q4/8/4K3 w - - 0 1");
    int d3 = sqi("d3");
    EXPECT_EQ(piece_attacks(QUEEN, d3), queen_attacks(d3, board.occupied_bb));
    EXPECT_TRUE(piece_attacks(QUEEN, d3) & sq("d5"));
    EXPECT_FALSE(piece_attacks(QUEEN, d3) & sq("d6"));
    EXPECT_FALSE(piece_attacks(QUEEN, d3) & sq("a3"));
    // The kind comes from the argument, not from the board: d3 still holds the queen.
    EXPECT_EQ(piece_attacks(ROOK, d3), rook_attacks(d3, board.occupied_bb));
    EXPECT_EQ(piece_attacks(BISHOP, d3), bishop_attacks(d3, board.occupied_bb));
    EXPECT_EQ(piece_attacks(KNIGHT, sqi("b3")), knight_moves_bb[sqi("b3")]);
    EXPECT_EQ(piece_attacks(KING, sqi("e1")), king_moves_bb[sqi("e1")]);
    // Pawn attacks depend on colour, which this call is not given, so the result is empty.
    EXPECT_EQ(piece_attacks(PAWN, sqi("d5")), 0u);
    EXPECT_EQ(piece_attacks(EMPTY, sqi("a1")), 0u);
    set_position(nullptr);
}

// The processor's bit scan against the folded-multiply table it replaced.
TEST(Attacks, BitScanMatchesTheTableMethod) {
    // An empty set gives 63, the same as h8 alone, so a caller has to test for empty first.
    EXPECT_EQ(first_bit(0), 63);
    EXPECT_EQ(first_bit_table(0), 63);
    uint64_t state = 4242;
    for (int s = 0; s < 64; s++) {
        ASSERT_EQ(first_bit(1ULL << s), s);
        ASSERT_EQ(first_bit_table(1ULL << s), s);
        // Here s is the lowest of many set bits, which shows that the higher ones are ignored.
        ASSERT_EQ(first_bit(~0ULL << s), first_bit_table(~0ULL << s));
    }
    for (int n = 0; n < 10000; n++) {
        BITBOARD b = test_random(state) & test_random(state);
        ASSERT_EQ(first_bit(b), first_bit_table(b)) << b;
    }
}
