// Move ordering: static exchange evaluation, the picker's stages and scores,
// the ordering tables' updates, and the order `sort` prints.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "board/attacks.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/params.h"
#include "search/hash.h"
#include "search/movepick.h"
#include "search/search.h"
#include "transcript.h"
#include "walks.h"

static int sq(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
// "e2e4", with an optional promotion letter: "b7b8q".
static MOVE mv(const char *text) {
    static const char letters[] = "pnbrq";
    int promotion = text[4] ? (int)(strchr(letters, text[4]) - letters) : 0;
    return make_move_word(sq(text), sq(text + 2), promotion);
}
static int score_of(MOVE m) { return (int)(m >> ORDER_SHIFT); }

// Each test starts from empty ordering tables and leaves them empty.
class Picker : public testing::Test {
  protected:
    void SetUp() override { clear_search_tables(); }
    void TearDown() override {
        clear_search_tables();
        set_position(nullptr);
    }
    // Block 1 for the position on the board, as the search enters it.
    static SEARCH_BLOCK *node(int stage = STAGE_HASH, MOVE hash_move = 0) {
        SEARCH_BLOCK *sb = search_prepare_root_block(8, -32767, 32767);
        sb->stage = stage;
        sb->hash_move = hash_move;
        sb->checkers = attackers(board.king_square[(int)board.side_to_move], board.opponent);
        return sb;
    }
    static std::vector<MOVE> drain(SEARCH_BLOCK *sb) {
        std::vector<MOVE> out;
        for (MOVE m; (m = next_move(sb)) != 0;) out.push_back(m);
        return out;
    }
    static int score_in(const std::vector<MOVE> &moves, MOVE m) {
        for (MOVE x : moves)
            if ((x & MOVE_MASK) == m) return score_of(x);
        return -1;
    }
};

TEST(See, ExchangesWithXrays) {
    struct {
        const char *fen, *move;
        int want;
    } cases[] = {
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 1200},          // undefended queen
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 100 - 1200},    // pawn defended by a pawn
        {"4k3/8/8/4p3/8/1N6/8/4K3 w - - 0 1", "b3d4", -400},           // quiet move onto an attacked square
        {"4r1k1/8/8/4p3/8/8/4R3/4RK2 w - - 0 1", "e2e5", 100},         // the rook behind recaptures
        {"4r1k1/4r3/8/4p3/8/8/4R3/4RK2 w - - 0 1", "e2e5", 100 - 600},  // and the defenders' rook behind
        {"6k1/5n2/8/4p3/3P4/2B5/8/6K1 w - - 0 1", "d4e5", 100},        // a bishop behind the capturing pawn
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d1", -10000},          // the king walks into the rook
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 100},             // ...or takes what is not defended
        {"4k3/8/8/8/8/5n2/3p4/4K3 w - - 0 1", "e1d2", 100 - 10000},   // ...but not a defended pawn
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 1100},           // promotion: a queen for a pawn
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 0},             // ...taken back by the rook
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 600 + 1100},    // capture and promotion
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", 0},              // castling is a quiet king move
    };
    for (auto &c : cases) {
        set_position(c.fen);
        MOVE m = mv(c.move);
        EXPECT_EQ(see(move_to(m), move_from(m)), c.want) << c.fen << " " << c.move;
    }
    set_position(nullptr);
}

TEST_F(Picker, GeneratedScores) {
    struct {
        const char *fen, *move;
        int want;
    } cases[] = {
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 5200 + 1200},
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 4000 + 100 - 1200},
        {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 5200 + 100},
        {"4k3/8/2p5/3n4/8/8/8/3NK3 w - - 0 1", "d1f2", 2000},
        {"4k3/8/8/4p3/8/1N6/8/4K3 w - - 0 1", "b3d4", 2000 - 400},
        {"4k3/8/2p5/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", 4100},       // knight for knight
        {"4k3/8/P7/8/8/8/8/4K3 w - - 0 1", "a6a7", 2500},             // safe push to the seventh rank
        {"1k6/8/P7/8/8/8/8/4K3 w - - 0 1", "a6a7", 2000 - 100},       // the same push onto an attacked square
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d1", 0},               // 2000 - 10000 is clamped to 0
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", 5200 + 600},
    };
    for (auto &c : cases) {
        set_position(c.fen);
        std::vector<MOVE> moves = drain(node());
        EXPECT_EQ(score_in(moves, mv(c.move)), c.want) << c.fen << " " << c.move;
        for (MOVE m : moves) EXPECT_LE(score_of(m), ORDER_MAX);
    }
}

TEST_F(Picker, ClampedScoreLeavesTheMoveIntact) {
    set_position("4k3/8/8/8/8/8/3r4/4K3 w - - 0 1");
    std::vector<MOVE> moves = drain(node());
    ASSERT_FALSE(moves.empty());
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(moves[0] & MOVE_MASK, mv("e1d2"));  // the capture first, then the safe step
    EXPECT_EQ(moves[1] & MOVE_MASK, mv("e1f1"));
    // The steps into the rook's lines come last, not first, and are still king moves.
    for (size_t i = 2; i < moves.size(); i++) {
        EXPECT_EQ(moves[i] >> ORDER_SHIFT, 0u);
        EXPECT_EQ(move_from(moves[i]), sq("e1"));
        EXPECT_EQ(move_promotion(moves[i]), 0);
    }
}

TEST_F(Picker, TablesAndHistoryTerm) {
    set_position(nullptr);
    order_tables.killers[1][0] = mv("g1f3");
    order_tables.killers[1][1] = mv("b1c3");
    order_tables.counter_moves[WHITE][0] = mv("d2d4");  // block 1's previous move counts as 0
    order_tables.history[WHITE][mv("e2e4") & 4095] = 50;
    order_tables.history_max = 100;
    std::vector<MOVE> moves = drain(node());
    ASSERT_EQ(moves.size(), 20u);
    EXPECT_EQ(moves[0] & MOVE_MASK, mv("d2d4"));
    EXPECT_EQ(score_of(moves[0]), 5002);
    EXPECT_EQ(moves[1] & MOVE_MASK, mv("g1f3"));
    EXPECT_EQ(score_of(moves[1]), 5001);
    EXPECT_EQ(moves[2] & MOVE_MASK, mv("b1c3"));
    EXPECT_EQ(score_of(moves[2]), 5000);
    EXPECT_EQ(moves[3] & MOVE_MASK, mv("e2e4"));
    EXPECT_EQ(score_of(moves[3]), 2000 + 50 * 64 / 100);
}

TEST_F(Picker, EqualScoresInGeneratedOrder) {
    set_position(nullptr);
    MOVE generated[MAX_MOVES];
    MOVE *end = gen_moves(generated);
    std::vector<MOVE> moves = drain(node());
    ASSERT_EQ(moves.size(), (size_t)(end - generated));
    for (size_t i = 0; i < moves.size(); i++) {
        EXPECT_EQ(moves[i] & MOVE_MASK, generated[i]) << i;
        EXPECT_EQ(score_of(moves[i]), 2000);
    }
}

TEST_F(Picker, HashAndThreatMovesComeFirstAndOnce) {
    struct {
        const char *hash, *threat;
        std::vector<const char *> first;  // what comes before the generated moves
        std::vector<int> first_scores;
    } cases[] = {
        {"g1f3", "e2e4", {"g1f3", "e2e4"}, {6001, 6000}},
        {"e7e5", "", {}, {}},              // wrong color on the origin: skipped
        {"e2e5", "b1d2", {}, {}},          // not playable here: both skipped
        {"", "d2d4", {"d2d4"}, {6000}},
        {"c2c4", "c2c4", {"c2c4"}, {6001}},  // one move in both slots is offered once
    };
    for (auto &c : cases) {
        set_position(nullptr);
        order_tables.threat_moves[1] = c.threat[0] ? mv(c.threat) : 0;
        std::vector<MOVE> moves = drain(node(STAGE_HASH, c.hash[0] ? mv(c.hash) : 0));
        EXPECT_EQ(moves.size(), 20u) << c.hash << " " << c.threat;
        for (size_t i = 0; i < c.first.size(); i++) {
            EXPECT_EQ(moves[i] & MOVE_MASK, mv(c.first[i]));
            EXPECT_EQ(score_of(moves[i]), c.first_scores[i]);
        }
        for (size_t i = 0; i < moves.size(); i++)
            for (size_t j = i + 1; j < moves.size(); j++) EXPECT_NE(moves[i] & MOVE_MASK, moves[j] & MOVE_MASK);
    }
    order_tables.threat_moves[1] = 0;
}

TEST_F(Picker, EvasionsWhenInCheck) {
    set_position("4k3/8/8/8/8/8/4r3/R3K3 w Q - 0 1");
    SEARCH_BLOCK *sb = node();
    ASSERT_NE(sb->checkers, 0u);
    std::vector<MOVE> moves = drain(sb);
    EXPECT_EQ(moves.front() & MOVE_MASK, mv("e1e2"));  // taking the checker
    EXPECT_EQ(score_in(moves, mv("e1c1")), -1);       // no castling out of check
}

TEST_F(Picker, QuiescenceStagesPrune) {
    struct {
        const char *fen;
        int stage, stand_pat, alpha;
        MOVE hash_move;
        std::vector<const char *> want;  // handed out, in order
        std::vector<int> scores;
    } cases[] = {
        // The queen would lose itself to the pawn: dropped.
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", STAGE_CAPTURES, 0, -100, 0, {}, {}},
        // A pawn takes a knight: kept unless even the gain cannot reach alpha.
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", STAGE_CAPTURES, 0, 500, 0, {"e4d5"}, {400}},
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", STAGE_CAPTURES, 0, 501, 0, {}, {}},
        // Captures best first; the hash move before all of them.
        {"4k3/8/8/2rn4/1P2P3/8/8/4K3 w - - 0 1", STAGE_CAPTURES, 0, -100, 0, {"b4c5", "e4d5"}, {600, 400 - 100}},
        {"4k3/8/8/2rn4/1P2P3/8/8/4K3 w - - 0 1", STAGE_CAPTURES, 0, -100, mv("e4d5"), {"e4d5", "b4c5"},
         {ORDER_MAX, 600}},
        // Quiet checks: a safe one stays, one onto a defended square goes.
        {"3k4/8/8/8/8/8/8/R3K3 w - - 0 1", STAGE_CHECKS, 0, -100, 0, {"a1d1", "a1a8"}, {0, 0}},
        {"3k4/8/1n6/8/8/8/8/R3K3 w - - 0 1", STAGE_CHECKS, 0, -100, 0, {"a1d1"}, {0}},
        {"3k4/8/8/8/8/8/8/R3K3 w - - 0 1", STAGE_CHECKS, -200, 0, 0, {}, {}},
    };
    for (auto &c : cases) {
        set_position(c.fen);
        SEARCH_BLOCK *sb = node(c.stage, c.hash_move);
        sb->best_score = (int16_t)c.stand_pat;
        sb->alpha = (int16_t)c.alpha;
        std::vector<MOVE> moves = drain(sb);
        ASSERT_EQ(moves.size(), c.want.size()) << c.fen << " alpha " << c.alpha;
        for (size_t i = 0; i < moves.size(); i++) {
            EXPECT_EQ(moves[i] & MOVE_MASK, mv(c.want[i])) << c.fen;
            EXPECT_EQ(score_of(moves[i]), c.scores[i]) << c.fen;
        }
    }
}

TEST_F(Picker, FailHighAndExactUpdates) {
    set_position(nullptr);
    SEARCH_BLOCK *sb = node();
    sb->depth = 12;
    sb->move = mv("g1f3") | (2000u << ORDER_SHIFT);
    movepick_fail_high(sb);
    EXPECT_EQ(order_tables.history[WHITE][mv("g1f3") & 4095], 144u);
    EXPECT_EQ(order_tables.history_max, 144u);
    EXPECT_EQ(order_tables.killers[1][1], mv("g1f3"));
    EXPECT_EQ(order_tables.counter_moves[WHITE][0], mv("g1f3"));
    // A capture earns history but is no killer.
    set_position("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    sb = node();
    sb->depth = 4;
    sb->move = mv("e4d5");
    movepick_fail_high(sb);
    EXPECT_EQ(order_tables.history[WHITE][mv("e4d5") & 4095], 16u);
    EXPECT_EQ(order_tables.killers[1][1], mv("g1f3"));
    // An exact node makes its quiet best move killer slot 0, not a capture.
    pv[1][0] = mv("e4d5") | (5200u << ORDER_SHIFT);
    movepick_exact(sb);
    EXPECT_EQ(order_tables.killers[1][0], 0u);
    pv[1][0] = mv("e4e5") | (2000u << ORDER_SHIFT);
    movepick_exact(sb);
    EXPECT_EQ(order_tables.killers[1][0], mv("e4e5"));
}

TEST_F(Picker, HistoryRescaledPast65536) {
    set_position(nullptr);
    order_tables.history[WHITE][mv("e2e4") & 4095] = 64000;
    order_tables.history[BLACK][mv("e7e5") & 4095] = 6463;
    order_tables.history_max = 64000;
    SEARCH_BLOCK *sb = node();
    sb->depth = 40;
    sb->move = mv("e2e4");
    movepick_fail_high(sb);  // 64000 + 1600 passes the limit
    EXPECT_EQ(order_tables.history[WHITE][mv("e2e4") & 4095], 65600u >> 6);
    EXPECT_EQ(order_tables.history[BLACK][mv("e7e5") & 4095], 6463u >> 6);
    EXPECT_EQ(order_tables.history_max, 65600u >> 6);
    clear_search_tables();
    EXPECT_EQ(order_tables.history_max, 1u);
    EXPECT_EQ(order_tables.history[WHITE][mv("e2e4") & 4095], 0u);
}

// A quiet move's exchange value taken from the node's attack sets must be the
// full exchange's, for every quiet move of positions with lines that open
// when a piece leaves them (a rook or bishop stepping along an enemy ray).
TEST_F(Picker, QuietExchangeShortcutMatchesTheExchange) {
    const char *fens[] = {
        "4r1k1/8/8/8/4R3/8/8/4K3 w - - 0 1",                                  // Re4 on the e8 rook's file
        "6k1/8/8/3q4/8/8/8/B3K2b w - - 0 1",                                  // Ba1 on the queen's diagonal
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 1",
        "2r3k1/1q3ppp/p3p3/1p1nP3/3Q4/P2B1N2/1P3PPP/2R3K1 b - - 0 1",
        "8/2k5/3p4/p2P1p2/P2P1P2/8/3K4/8 w - - 0 1",                          // pawns only
        "4k3/8/8/8/4q3/8/4R3/4K3 w - - 0 1",                                  // pinned rook, in line
    };
    for (const char *fen : fens) {
        set_position(fen);
        SEARCH_BLOCK *sb = node(STAGE_GENERATE);
        ASSERT_NE(next_move(sb), 0u) << fen;
        int quiet_moves = 0;
        for (int i = sb->list_start; i < sb->list_end; i++) {
            MOVE m = board.move_stack[i] & MOVE_MASK;
            int from = move_from(m), to = move_to(m);
            if (board.piece[to] != EMPTY || move_promotion(m)) continue;
            quiet_moves++;
            EXPECT_EQ(see_quiet(sb, to, from), see(to, from)) << fen << " " << from << "-" << to;
        }
        EXPECT_GT(quiet_moves, 0) << fen;
    }
    // Before generation the node knows nothing and asks the exchange.
    set_position("4r1k1/8/8/8/4R3/8/8/4K3 w - - 0 1");
    SEARCH_BLOCK *sb = node();
    EXPECT_EQ(see_quiet(sb, sq("e3"), sq("e4")), -600);
}

// The malus row: a quiet fail-high takes its share of the reward from the
// quiet moves handed out before it, never below 0, and leaves captures and
// the cut move alone; with the row at 0 nothing calls it.
TEST_F(Picker, QuietMalusLowersEarlierQuietMoves) {
    int16_t saved = history_malus;
    history_malus = 50;
    set_position("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    order_tables.history[WHITE][mv("e1d1") & 4095] = 100;
    order_tables.history[WHITE][mv("e1f1") & 4095] = 10;
    order_tables.history[WHITE][mv("e4d5") & 4095] = 100;
    order_tables.history_max = 100;
    SEARCH_BLOCK *sb = node();
    sb->depth = 8;
    // Hand out moves up to the quiet e4e5: the capture, then the kings' steps by history.
    MOVE m;
    int handed = 0;
    while ((m = next_move(sb)) != 0 && (m & MOVE_MASK) != mv("e4e5")) handed++;
    ASSERT_EQ(m & MOVE_MASK, mv("e4e5"));
    ASSERT_GE(handed, 3);
    sb->move = m;
    movepick_quiet_malus(sb);  // 8 * 8 * 50% = 32 off each
    EXPECT_EQ(order_tables.history[WHITE][mv("e1d1") & 4095], 68u);
    EXPECT_EQ(order_tables.history[WHITE][mv("e1f1") & 4095], 0u);
    EXPECT_EQ(order_tables.history[WHITE][mv("e4d5") & 4095], 100u);
    EXPECT_EQ(order_tables.history[WHITE][mv("e4e5") & 4095], 0u);
    // A capture that cuts takes nothing from anyone.
    sb->move = mv("e4d5");
    movepick_quiet_malus(sb);
    EXPECT_EQ(order_tables.history[WHITE][mv("e1d1") & 4095], 68u);
    history_malus = saved;
}

// Positions on fixed random walks from a few positions rich in exchanges,
// each handed to `visit` (the board is the walk's position).
template <typename VISIT>
static void exchange_walks(VISIT visit) {
    static const char *const fens[] = {
        nullptr,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "2r3k1/2r2ppp/8/3b4/2Q5/8/2R2PPP/2R1q1K1 w - - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "1k1r3r/pp2qpp1/2n1bn1p/2bpp3/4P3/2NP1NPB/PPPQ1P1P/1K1R3R w - - 0 1",
        "8/P1p5/1P6/8/8/7k/8/R6K w - - 0 1",
    };
    random_walks(fens, (int)std::size(fens), 6, 50, 2024, visit);
    set_position(nullptr);
}

// Both colors' attackers of `to` through `occupied`, from the step tables and
// the sliding lookups, with nothing skipped.
static BITBOARD plain_attackers(int to, BITBOARD occupied) {
    const BITBOARD *pb = board.piece_bb;
    BITBOARD a = (pawn_attacks_bb[BLACK][to] & pb[PAWN] & board.color_bb[WHITE]) |
                 (pawn_attacks_bb[WHITE][to] & pb[PAWN] & board.color_bb[BLACK]) |
                 (knight_moves_bb[to] & pb[KNIGHT]) | (king_moves_bb[to] & pb[KING]) |
                 (bishop_attacks(to, occupied) & (pb[BISHOP] | pb[QUEEN])) |
                 (rook_attacks(to, occupied) & (pb[ROOK] | pb[QUEEN]));
    return a & occupied;
}

// The exchange counted the long way: every attacker set recounted from the
// occupancy after each capture.
static int plain_see(int to, int from) {
    int gain[40], n = 0, side = board.side_to_move ^ 1, mover = board.piece[from];
    gain[0] = board.piece[to] == EMPTY ? 0 : piece_value[board.piece[to]];
    int standing = piece_value[mover];
    if (mover == PAWN && ((to >> 3) == 0 || (to >> 3) == 7)) {
        standing = piece_value[QUEEN] - piece_value[PAWN];
        gain[0] += standing;
    }
    BITBOARD occupied = board.occupied_bb & ~square_bb[from];
    for (BITBOARD all = plain_attackers(to, occupied); n < 38; all = plain_attackers(to, occupied)) {
        BITBOARD own = all & board.color_bb[side];
        if (!own) break;
        int kind = PAWN;
        while (!(own & board.piece_bb[kind])) kind++;
        occupied &= ~square_bb[first_bit(own & board.piece_bb[kind])];
        n++;
        gain[n] = standing - gain[n - 1];
        standing = piece_value[kind];
        side ^= 1;
    }
    for (; n > 0; n--)
        if (-gain[n] < gain[n - 1]) gain[n - 1] = -gain[n];
    return gain[0];
}

// The exchange looks up again only the line a capturer opens, and only when a
// slider stands on it; the checkers test skips lines in the same way. Both
// must give what the full recount gives, for every move and every square of
// the walks.
TEST(See, MatchesAFullRecountOnWalks) {
    int exchanges = 0;
    exchange_walks([&] {
        MOVE list[MAX_MOVES];
        MOVE *end = gen_moves(list);
        for (MOVE *p = list; p < end; p++) {
            int from = move_from(*p), to = move_to(*p);
            ASSERT_EQ(see(to, from), plain_see(to, from)) << board.hashkey << " " << from << "-" << to;
            exchanges += board.piece[to] != EMPTY;
        }
        for (int s = 0; s < 64; s++)
            for (int c = WHITE; c <= BLACK; c++)
                ASSERT_EQ(attackers(s, c), plain_attackers(s, board.occupied_bb) & board.color_bb[c])
                    << board.hashkey << " " << s << " " << c;
    });
    EXPECT_GT(exchanges, 1000);
}

// history_share multiplies by a reciprocal instead of dividing: it must be
// the division for every largest entry up to the rescaling limit, at the
// entries where entry * 64 / history_max steps, and it must follow
// history_max when that is written directly.
TEST_F(Picker, HistoryShareIsTheDivision) {
    MOVE m = mv("e2e4");
    for (uint32_t d = 1; d <= HISTORY_LIMIT; d++) {
        order_tables.history_max = d;
        for (uint32_t k = 0; k <= 64; k++) {
            uint32_t step = (k * d + 63) / 64;  // the least entry with entry * 64 >= k * d
            for (uint32_t h : {step - 1, step}) {
                if (h > d) continue;
                order_tables.history[WHITE][m & 4095] = h;
                ASSERT_EQ(history_share(WHITE, m), (int)((uint64_t)h * 64 / d)) << h << " / " << d;
            }
        }
    }
    order_tables.history[WHITE][m & 4095] = 50;
    order_tables.history_max = 100;
    EXPECT_EQ(history_share(WHITE, m), 32);
    order_tables.history_max = 37;
    EXPECT_EQ(history_share(WHITE, m), 50 * 64 / 37);
}

// The picker compares whole move words against the best one with its move
// bits set: on the walks, with killers and history in play, it must hand out
// the moves a plain scan by score would (best score first, the earliest of
// equal scores, the picked move swapped with the first one left).
TEST_F(Picker, PicksAsAPlainScanOnWalks) {
    uint64_t state = 7;
    exchange_walks([&] {
        for (int i = 0; i < 4096; i++) {
            order_tables.history[board.side_to_move][i] = (uint32_t)(walk_random(&state) >> 25);  // 0..63
        }
        order_tables.history_max = 63;
        SEARCH_BLOCK *sb = node(STAGE_GENERATE);
        MOVE first = next_move(sb);
        if (!first) return;
        // The list as the first pick left it; the plain scan goes on from there.
        std::vector<MOVE> plain(board.move_stack + sb->list_start, board.move_stack + sb->list_end);
        size_t next = (size_t)(sb->list_next - sb->list_start);
        ASSERT_EQ(plain[next - 1], first);
        for (; next < plain.size(); next++) {
            size_t best = next;
            for (size_t i = next + 1; i < plain.size(); i++)
                if ((plain[i] >> ORDER_SHIFT) > (plain[best] >> ORDER_SHIFT)) best = i;
            std::swap(plain[best], plain[next]);
            ASSERT_EQ(next_move(sb), plain[next]) << board.hashkey << " " << next;
        }
        ASSERT_EQ(next_move(sb), 0u);
    });
}

// The signed statistics: a quiet cut raises its own entries and lowers those
// of the quiet moves handed out before it, captures keep theirs, and however
// often it repeats every entry stays within the limit. The ordering then puts
// the cut move first among the quiet moves, but never ahead of a quiet move
// that loses nothing when it loses material.
TEST_F(Picker, MoveStatisticsRiseFallAndStayBounded) {
    // The statistics are on while a search with the row and the reduction
    // table runs; a node's set-up reads that from the rows.
    int16_t saved_rule = history_rule.order, saved_reduction = search_reduction.on;
    history_rule.order = search_reduction.on = 1;
    set_position("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    int earlier = stat_key(BLACK, PAWN, sq("d5"));  // as if Black's last move was ...d5
    auto fresh = [&] {
        SEARCH_BLOCK *sb = node();
        order_tables.stat_keys[0] = (int16_t)earlier;
        return sb;
    };
    auto handed_to = [&](MOVE target) {
        SEARCH_BLOCK *sb = fresh();
        MOVE m;
        while ((m = next_move(sb)) != 0 && (m & MOVE_MASK) != target) {
        }
        EXPECT_EQ(m & MOVE_MASK, target);
        sb->move = m;
        return sb;
    };
    int cut_key = stat_key(WHITE, PAWN, sq("e5"));
    order_tables.stat_history[WHITE][mv("e1d1") & 4095] = 1000;  // handed out before the pawn's step
    SEARCH_BLOCK *sb = handed_to(mv("e4e5"));
    sb->depth = 8;  // two plies: 2 * 2 * 32 + 2 * 64
    movepick_stats_update(sb);
    EXPECT_EQ(order_tables.stat_history[WHITE][mv("e4e5") & 4095], 256);
    EXPECT_EQ(order_tables.continuation[earlier][cut_key], 256);
    int follow = 0;
    EXPECT_EQ(movepick_stat(sb, mv("e4e5"), &follow), 512);
    EXPECT_EQ(follow, 256);
    EXPECT_EQ(order_tables.stat_history[WHITE][mv("e1d1") & 4095], 1000 - 256 - 1000 * 256 / STAT_LIMIT);
    EXPECT_EQ(order_tables.stat_history[WHITE][mv("e4d5") & 4095], 0);
    for (int i = 0; i < 500; i++) {
        sb = handed_to(mv("e4e5"));
        sb->depth = 80;
        movepick_stats_update(sb);
    }
    for (const auto &row : order_tables.stat_history)
        for (int16_t e : row) ASSERT_LE(e < 0 ? -e : e, STAT_LIMIT);
    for (const auto &row : order_tables.continuation)
        for (int16_t e : row) ASSERT_LE(e < 0 ? -e : e, STAT_LIMIT);
    EXPECT_GT(order_tables.stat_history[WHITE][mv("e4e5") & 4095], STAT_LIMIT * 9 / 10);
    std::vector<MOVE> moves = drain(fresh());
    int e5 = score_in(moves, mv("e4e5"));
    for (MOVE m : moves) {
        if ((m & MOVE_MASK) != mv("e4e5") && (m & MOVE_MASK) != mv("e4d5")) {
            EXPECT_LT(score_of(m), e5);
        }
    }

    // A quiet move into the enemy's attack stays behind one that loses
    // nothing, however good its statistics.
    set_position("4k3/8/8/3p4/8/8/3N4/4K3 w - - 0 1");
    order_tables.stat_history[WHITE][mv("d2b3") & 4095] = -STAT_LIMIT;  // b3 is safe
    order_tables.stat_history[WHITE][mv("d2c4") & 4095] = STAT_LIMIT;   // c4 is the pawn's
    moves = drain(node());
    EXPECT_LT(score_in(moves, mv("d2c4")), score_in(moves, mv("d2b3")));
    history_rule.order = saved_rule;
    search_reduction.on = saved_reduction;
}

static int count_matches(const std::string &text, const std::string &re) {
    std::regex r(re);
    return (int)std::distance(std::sregex_iterator(text.begin(), text.end(), r), std::sregex_iterator());
}

// The picker's order: best score first, equal scores in generation order.
TEST(Sort, StartPositionAndACapture) {
    TRANSCRIPT t = run_engine("sort\n");
    std::string out = after_banner(t.out);
    EXPECT_EQ(out.rfind("(vek)1.    a3:  2000\n   b3:  2000\n", 0), 0u) << out;
    EXPECT_NE(out.find("   h4:  2000\n  Na3:  2000\n  Nc3:  2000\n  Nf3:  2000\n  Nh3:  2000\n(vek)1. "),
              std::string::npos);
    EXPECT_EQ(count_matches(out, ":  2000\n"), 20);
    // An undefended queen taken by a pawn comes first: 5200 + 1200 + history.
    t = run_engine("setboard 4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1\nsort\n");
    EXPECT_NE(after_banner(t.out).find("(vek)1. (vek)1.  exd5:  6400\n"), std::string::npos) << t.out;
}
