// The search rows of the parameter table: each term switched on alone (and
// all together, as the shipped strong set has them) must still find mates at
// their distance and the winning move of plain tactics; `tune` must leave
// every row after the fixed design's alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/clock.h"
#include "board/board.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "search/hash.h"
#include "search/movepick.h"
#include "search/root.h"
#include "search/search.h"
#include "search/testsuite.h"
#include "search/timectl.h"
#include "search/tune.h"
#include "shell/shell.h"
#include "param_check.h"

static int sq(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// The rows as `evalparam` lines; an empty entry is the fixed design.
static const char *const TERMS[] = {
    "",
    "evalparam 25 1 2 3 75 45 4 4 4",   // reduction table
    "evalparam 26 1 3 6 0",             // null-move conditions and depth-dependent reduction
    "evalparam 27 25 4 50",             // aspiration window
    "evalparam 28 6 90",                // reverse futility
    "evalparam 29 3 3 2",               // late-move pruning
    "evalparam 30 3 60 20",             // exchange pruning
    "evalparam 31 1",                   // quiet checks in the first quiescence ply only
    "evalparam 32 4 0",                 // IID at PV nodes of 4 plies and more
    "evalparam 42 100",                 // history malus of quiet moves before a quiet cut
    "evalparam 25 1 2 3 75 45 4 4 4\nevalparam 44 4",  // a full ply for checks that lose nothing
    "evalparam 25 1 2 3 75 45 4 4 4\nevalparam 26 1 3 6 0\nevalparam 28 6 90\nevalparam 29 3 3 2\n"
    "evalparam 45 1 4 60",              // the improving flag in futility, reductions and move counts
    // the move statistics in ordering, reductions and pruning, with the rows they need
    "evalparam 25 1 2 3 75 45 4 4 4\nevalparam 29 3 3 2\n@HISTORY 1 16384 2500 3",
    "evalparam 26 1 3 4 0\n@NULLEVAL 100 3",  // null move: R 3 + depth/4, one ply more a pawn above beta
    "evalparam 25 1 2 3 75 45 4 4 4\nevalparam 26 1 3 6 0\nevalparam 27 25 4 50\nevalparam 28 6 90\n"
    "evalparam 29 3 3 2\nevalparam 30 3 60 20\nevalparam 31 1\nevalparam 32 4 0\nevalparam 42 100\n"
    "evalparam 44 4\nevalparam 45 1 4 60\n@HISTORY 1 8192 2500 3\n@NULLEVAL 100 3",
};

// The rows added after 45 go by name in the lines above: "@HISTORY 1 0 0 0"
// is the `evalparam` line of EVAL_PARAM_HISTORY_RULE.
static std::string numbered(const std::string &line) {
    static const struct {
        const char *name;
        int row;
    } names[] = {{"@HISTORY", EVAL_PARAM_HISTORY_RULE}, {"@NULLEVAL", EVAL_PARAM_NULL_MOVE_EVAL}};
    for (auto &n : names)
        if (line.rfind(n.name, 0) == 0) return "evalparam " + std::to_string(n.row) + line.substr(strlen(n.name));
    return line;
}

class SearchRows : public DefaultParamsTest {
  protected:
    int saved_interval = 0;
    void SetUp() override {
        DefaultParamsTest::SetUp();
        saved_interval = shell.stop_interval;
        shell.stop_interval = 1 << 30;
        shell.input_line[0] = 0;
    }
    void TearDown() override {
        shell.stop_interval = saved_interval;
        shell.input_line[0] = 0;
        clear_search_tables();
        DefaultParamsTest::TearDown();
    }
    // Runs the lines as console commands; none may print (an error would).
    static void apply(const char *lines) {
        std::string all = lines;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            line = numbered(line);
            testing::internal::CaptureStdout();
            int r = dispatch(line.c_str());
            std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(r, 1) << line;
            EXPECT_EQ(out, "") << line;
            start = end + 1;
        }
    }
    // The whole root search to a fixed depth: best move and score.
    static void search_to(const char *fen, int plies, MOVE *move, int *score) {
        set_position(fen);
        clear_search_tables();
        build_root_list();
        const SEARCH_LIMITS saved_limits = search_limits;
        int saved_post = shell.post, saved_state = shell.engine_state;
        search_limits.soft_limit = search_limits.hard_limit = 0;
        search_limits.depth_limit = plies * 4;
        shell.post = 0;
        shell.engine_state = ENGINE_THINKING;
        search_root();
        *move = pv[0][0] & MOVE_MASK;
        *score = iteration_scores[plies];
        search_limits = saved_limits;
        shell.post = saved_post;
        shell.engine_state = saved_state;
    }
};

TEST_F(SearchRows, EveryTermFindsMatesAndTactics) {
    struct {
        const char *fen;
        int plies;
        const char *from, *to;  // nullptr: any move that reaches the score
        int mate_in;  // moves; 0: a material win, the score at least `gain`
        int gain;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 4, "a1", "a8", 1, 0},               // back rank
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 5, "d5", "f6", 2, 0},
        {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 4, "h1", "h8", 1, 0},                     // rook mate
        {"4k3/8/8/3q4/8/8/3R4/3RK3 w - - 0 1", 6, "d2", "d5", 0, 400},             // the hanging queen
        {"r3k3/8/8/8/8/8/8/3QK2N w - - 0 1", 6, nullptr, nullptr, 0, 1300},        // a queen check wins the rook
    };
    for (const char *term : TERMS) {
        for (auto &c : cases) {
            SCOPED_TRACE(std::string(term) + " / " + c.fen);
            eval_param_set_copy(eval_params, defaults);
            apply(term);
            MOVE move = 0;
            int score = 0;
            search_to(c.fen, c.plies, &move, &score);
            if (c.from) {
                EXPECT_EQ(move_from(move), sq(c.from));
                EXPECT_EQ(move_to(move), sq(c.to));
            }
            if (c.mate_in)
                EXPECT_EQ(score, VALUE_MATE - (2 * c.mate_in - 1));  // mate at ply 2n - 1
            else
                EXPECT_GE(score, c.gain);
        }
    }
}

// With every row written out at its default value the tree is the design's:
// the first bench position's pinned count at depth 6.
TEST_F(SearchRows, DefaultsWrittenOutKeepTheTree) {
    uint64_t plain = bench_position_nodes(0, 6);
    apply("evalparam 25 0 2 3 75 45 4 4 4\nevalparam 26 0 3 6 0\nevalparam 27 0 5 25\nevalparam 28 0 90\n"
          "evalparam 29 0 3 2\nevalparam 30 0 60 20\nevalparam 31 2\nevalparam 32 1 1\nevalparam 42 0\n"
          "evalparam 43 0 100\nevalparam 44 0\nevalparam 45 0 0 0\n@HISTORY 0 0 0 0\n@NULLEVAL 0 3");
    EXPECT_EQ(bench_position_nodes(0, 6), plain);
    EXPECT_EQ(plain, 7465u);
    // Switched on, the terms change the tree and take a deeper search far
    // cheaper: the second bench position at 12 plies.
    uint64_t design = bench_position_nodes(1, 12);
    apply(TERMS[sizeof TERMS / sizeof TERMS[0] - 1]);
    EXPECT_NE(bench_position_nodes(0, 6), plain);
    EXPECT_LT(bench_position_nodes(1, 12) * 2, design);
}

// The history malus alone changes the tree of the design's search (its move
// ordering), and a deeper search of the strong set's rows as well.
TEST_F(SearchRows, HistoryMalusChangesTheOrdering) {
    uint64_t design = bench_position_nodes(1, 8);
    apply("evalparam 42 100");
    EXPECT_NE(bench_position_nodes(1, 8), design);
    apply("evalparam 42 0");
    EXPECT_EQ(bench_position_nodes(1, 8), design);
}

// The check extension and the improving flag work in the rows' move loop
// only: with the design's loop they leave the tree alone; with the strong
// rows each changes it, and back at 0 the tree is the rows' own again.
TEST_F(SearchRows, CheckExtensionAndImprovingNeedTheRowsLoop) {
    uint64_t design = bench_position_nodes(1, 8);
    apply("evalparam 44 4\nevalparam 45 1 4 60");
    EXPECT_EQ(bench_position_nodes(1, 8), design);
    apply("evalparam 44 0\nevalparam 45 0 0 0");
    apply("evalparam 25 1 2 3 75 45 4 4 4\nevalparam 26 1 3 6 0\nevalparam 28 6 90\nevalparam 29 3 3 2");
    uint64_t rows = bench_position_nodes(1, 10);
    const char *const changes[] = {"evalparam 44 4", "evalparam 45 1 0 0", "evalparam 45 0 4 0",
                                   "evalparam 45 0 0 50"};
    for (const char *change : changes) {
        SCOPED_TRACE(change);
        apply(change);
        EXPECT_NE(bench_position_nodes(1, 10), rows);
        apply("evalparam 44 0\nevalparam 45 0 0 0");
        EXPECT_EQ(bench_position_nodes(1, 10), rows);
    }
}

// The move statistics work in the rows' move loop only: with the design's
// loop the row leaves the tree alone. With the strong rows each cell changes
// it (the ordering alone, and each use of the statistics on top of it), and
// back at 0 the tree is the rows' own again: the statistics are read only
// while the row is on, so nothing left in them from a search with the row
// on changes a later search with it off.
TEST_F(SearchRows, MoveStatisticsNeedTheRowsLoop) {
    uint64_t design = bench_position_nodes(1, 8);
    apply("@HISTORY 1 8192 2500 3");
    EXPECT_EQ(bench_position_nodes(1, 8), design);
    apply("@HISTORY 0 0 0 0");
    apply("evalparam 25 1 2 3 75 45 4 4 4\nevalparam 26 1 3 6 0\nevalparam 28 6 90\nevalparam 29 3 3 2");
    uint64_t rows = bench_position_nodes(1, 10);
    apply("@HISTORY 1 0 0 0");
    uint64_t ordered = bench_position_nodes(1, 10);
    EXPECT_NE(ordered, rows);
    const char *const changes[] = {"@HISTORY 1 8192 0 0", "@HISTORY 1 0 100 3"};
    for (const char *change : changes) {
        SCOPED_TRACE(change);
        apply(change);
        EXPECT_NE(bench_position_nodes(1, 10), ordered);
    }
    apply("@HISTORY 0 0 0 0");
    EXPECT_EQ(bench_position_nodes(1, 10), rows);
}

// The null move's static-score term works with row 26 only, and there it
// reduces more: the tree of the second bench position shrinks.
TEST_F(SearchRows, NullMoveEvalNeedsTheRowsNullMove) {
    uint64_t design = bench_position_nodes(1, 8);
    apply("@NULLEVAL 100 3");
    EXPECT_EQ(bench_position_nodes(1, 8), design);
    apply("@NULLEVAL 0 3\nevalparam 25 1 2 3 75 45 4 4 4\nevalparam 26 1 3 6 0");
    uint64_t rows = bench_position_nodes(1, 10);
    apply("@NULLEVAL 100 3");
    EXPECT_LT(bench_position_nodes(1, 10), rows);
    apply("@NULLEVAL 0 3");
    EXPECT_EQ(bench_position_nodes(1, 10), rows);
}

// The time row: a timed game search starts no iteration once its share of the
// (stretched) soft limit is spent, and the soft limit takes its percent; at
// its defaults both are the design's.
TEST_F(SearchRows, TimeRuleEndsLateIterationsAndScalesTheSoftLimit) {
    int saved_state = shell.engine_state;
    const SEARCH_LIMITS saved_limits = search_limits;
    shell.engine_state = ENGINE_THINKING;
    search_limits.depth_limit = 0;
    search_limits.node_limit = 0;
    for (int i = 0; i < 130; i++) iteration_scores[i] = -32767, iteration_changes[i] = 0;
    last_search_score = 50;
    iteration_scores[4] = 60;  // a steady score: the soft limit is not stretched
    iteration_depth = 20;
    auto allocate = [] {
        set_time_control(0, 60000, 0);
        testing::internal::CaptureStdout();
        allocate_time();
        testing::internal::GetCapturedStdout();
    };
    allocate();
    EXPECT_EQ(search_limits.soft_limit, 937);  // t / 64
    search_start = clock_ms() - 100000;
    EXPECT_EQ(next_iteration_has_time(), 1);

    shell.engine_state = saved_state;  // commands are taken only between searches
    apply("evalparam 43 50 200");
    shell.engine_state = ENGINE_THINKING;
    allocate();
    EXPECT_EQ(search_limits.soft_limit, 1874);
    EXPECT_EQ(search_limits.hard_limit, 3748);
    search_start = clock_ms() - 500;
    EXPECT_EQ(next_iteration_has_time(), 1);
    search_start = clock_ms() - 1500;  // past half of 1874
    EXPECT_EQ(next_iteration_has_time(), 0);
    iteration_scores[4] = -150;  // a falling score stretches the limit: 1874 x (1 + 10 / 4)
    EXPECT_EQ(next_iteration_has_time(), 1);
    iteration_scores[4] = 60;
    // The first three iterations always start; so does any search that is not
    // a timed game search.
    iteration_depth = 12;
    EXPECT_EQ(next_iteration_has_time(), 1);
    iteration_depth = 20;
    search_limits.depth_limit = 40;
    EXPECT_EQ(next_iteration_has_time(), 1);
    search_limits.depth_limit = 0;
    shell.engine_state = ENGINE_PONDERING;
    EXPECT_EQ(next_iteration_has_time(), 1);

    shell.engine_state = saved_state;
    search_limits = saved_limits;
}

// `tune` mutates the fixed design's rows only: the search rows and the
// end-game rows keep their values whatever the draw.
TEST_F(SearchRows, TuneChangesOnlyTheDesignRows) {
    uint64_t r = 0x9E3779B97F4A7C15ULL;
    testing::internal::CaptureStdout();  // the "Modifying" lines
    for (int i = 0; i < 3000; i++) {
        r ^= r << 13;
        r ^= r >> 7;
        r ^= r << 17;
        tune_change(r);
    }
    testing::internal::GetCapturedStdout();
    int changed_design = 0;
    for (int n = 0; n < EVAL_PARAM_ROWS; n++)
        for (int i = 0; i < param_cells(&eval_params[n]); i++) {
            bool same = eval_params[n].values[i] == defaults[n].values[i];
            if (n >= EVAL_PARAM_DESIGN_ROWS)
                EXPECT_TRUE(same) << "row " << n << " cell " << i;
            else
                changed_design += !same;
        }
    EXPECT_GT(changed_design, 100);
}

// Chess960 castling is the king taking its own rook inside: the search must
// see a quiet move that takes nothing (ordering, futility, exchange value,
// the move statistics' keys). Each term finds a mate given by castling alone,
// for either side, and searches positions with castlings of every kind.
TEST_F(SearchRows, Chess960CastlingIsAQuietMove) {
    static const char *const MATES[] = {
        "2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1",   // O-O-O, the rook checks on d1
        "rk6/8/8/8/8/8/2P1P3/2RKR3 b a - 0 1",   // and Black's
    };
    static const char *const CASTLINGS[] = {
        "r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w GAga - 0 1",
        "r1k4r/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1",
        "4rkr1/pppppppp/8/8/8/8/PPPPPPPP/4RKR1 b GEge - 0 1",
        "r1k1r3/pbppqppb/1pn2n1p/4p3/4P3/1PN2N1P/PBPPQPPB/R1K1R3 w EAea - 2 8",
        "2r2k1r/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 b GAhc - 0 1",
    };
    // What the move takes and its exchange value, for every castling here.
    for (const char *fen : CASTLINGS) {
        ASSERT_EQ(set_position(fen), 1) << fen;
        MOVE list[MAX_MOVES];
        MOVE *end = gen_moves(list);
        int castlings = 0;
        for (MOVE *m = list; m < end; m++) {
            if (!move_is_castle(*m)) continue;
            castlings++;
            EXPECT_EQ(move_captured(*m), EMPTY) << fen;
            EXPECT_EQ(see(move_to(*m), move_from(*m)), 0) << fen;
        }
        EXPECT_GT(castlings, 0) << fen;
    }
    for (const char *term : TERMS) {
        SCOPED_TRACE(term);
        eval_param_set_copy(eval_params, defaults);
        apply(term);
        for (const char *fen : MATES) {
            MOVE move = 0;
            int score = 0;
            search_to(fen, 3, &move, &score);
            set_position(fen);
            EXPECT_TRUE(move_is_castle(move)) << fen;
            EXPECT_EQ(score, VALUE_MATE - 1) << fen;
        }
        for (const char *fen : CASTLINGS) {
            MOVE move = 0;
            int score = 0;
            search_to(fen, 5, &move, &score);
            set_position(fen);
            EXPECT_TRUE(is_valid_move(move) && is_legal(move)) << fen;
        }
    }
    set_position(nullptr);
}
