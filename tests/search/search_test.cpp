// The search on its stack: mate and draw scores, the quiescence search, the
// stop, determinism, the guards of the stacks and the %E text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/print.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "syzygy/egbb.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "search/hash.h"
#include "search/movepick.h"
#include "search/search.h"
#include "shell/shell.h"
#include "transcript.h"

static int sq(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
static MOVE mv(const char *text) { return make_move_word(sq(text), sq(text + 2)); }

// The fields of an entry's data word, decoded independently of the table code.
static int entry_type(const HASH_ENTRY &e) { return (int)((e.data >> 17) & 3); }
static int entry_value(const HASH_ENTRY &e) { return (int)((e.data >> 20) & 65535) - 32767; }

// Each test gets empty tables and no stop test during its searches; the
// start position and the shell's settings are put back afterwards.
class Search : public testing::Test {
  protected:
    int saved_interval = 0;
    void SetUp() override {
        saved_interval = shell.stop_interval;
        shell.stop_interval = 1 << 30;
        shell.input_line[0] = 0;
        clear_search_tables();
        search_clear_counters();
    }
    void TearDown() override {
        shell.stop_interval = saved_interval;
        shell.input_line[0] = 0;
        clear_search_tables();
        set_position(nullptr);
    }

    struct ROOT_RESULT {
        int score;
        MOVE move;
    };
    // Every legal root move searched as the root does it: the move made, block
    // 1 after it, a scout window once a move has a score.
    static ROOT_RESULT search_fixed(const char *fen, int plies) {
        set_position(fen);
        clear_search_tables();
        search_clear_counters();
        MOVE list[MAX_MOVES];
        MOVE *end = gen_moves(list);
        legal_moves(list, &end);
        ROOT_RESULT r = {-32767, 0};
        for (MOVE *m = list; m < end; m++) {
            make_move(*m);
            int v = -search_stack_run(search_prepare_root_block(plies * 4 - 4, -32767, -r.score));
            unmake_move();
            if (v > r.score) r = {v, *m};
        }
        return r;
    }
    // Block 1 for the position itself (no root move), run to its end.
    static int search_block_1(const char *fen, int depth, int alpha = -32767, int beta = 32767) {
        set_position(fen);
        return search_stack_run(search_prepare_root_block(depth, alpha, beta));
    }
    static const HASH_ENTRY *qsearch_entry() {
        HASH_BUCKET &b = qsearch_table.buckets[board.hashkey % qsearch_table.bucket_count];
        for (const HASH_ENTRY &e : b.slot)
            if ((e.lock ^ e.data) == board.hashkey) return &e;
        return nullptr;
    }
};

TEST_F(Search, MatesScoreByTheirDistance) {
    struct {
        const char *fen;
        int plies;
        const char *move;
        int score;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, "a1a8", 32766},  // block 1 is mated at ply 1
        {"7k/8/8/8/8/8/8/RR4K1 w - - 0 1", 3, nullptr, 32764},    // mated at ply 3 (Ra7 or Rb7)
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 5, "f8c5", 32762},
    };
    for (auto &c : cases) {
        ROOT_RESULT r = search_fixed(c.fen, c.plies);
        EXPECT_EQ(r.score, c.score) << c.fen;
        if (c.move) {
            EXPECT_EQ(r.move & MOVE_MASK, mv(c.move)) << c.fen;
        }
    }
}

TEST_F(Search, NodesWithoutMoves) {
    struct {
        const char *fen;
        int score;
    } cases[] = {
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0},          // stalemate
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 1 - 32767},  // mated at ply 1
    };
    for (auto &c : cases) EXPECT_EQ(search_block_1(c.fen, 8), c.score) << c.fen;
}

TEST_F(Search, DrawOnlyAtTheThirdOccurrence) {
    set_position("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    const char *shuffle[] = {"e1f1", "e8f8", "f1e1", "f8e8"};
    for (int round = 1; round <= 2; round++) {
        for (const char *m : shuffle) ASSERT_TRUE(make_move(mv(m)));
        int v = search_stack_run(search_prepare_root_block(8, -32767, 32767));
        if (round == 1)
            EXPECT_GT(v, 500) << "seen once before: still a queen up";
        else
            EXPECT_EQ(v, 0) << "seen twice before: a draw";
    }
    // The fifty-move window bounds the look back.
    set_position("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    for (int round = 1; round <= 2; round++)
        for (const char *m : shuffle) ASSERT_TRUE(make_move(mv(m)));
    board.fifty_move_count = 6;
    EXPECT_GT(search_stack_run(search_prepare_root_block(8, -32767, 32767)), 500);
}

// repetition_rule: a position met before inside the tree is a draw at its
// second occurrence, and one that rests on it is kept in the table without
// its value; an occurrence before the root still needs a third.
TEST_F(Search, RepetitionRuleDrawsInsideTheTree) {
    const REPETITION_ROW saved = repetition_rule;
    const char *shuffle[] = {"e1f1", "e8f8", "f1e1", "f8e8"};
    struct {
        int rule, ply;  // the node's ply; the earlier occurrence is 4 plies back
        int drawn, path_draw;
    } cases[] = {
        {0, 5, 0, 0},  // the design: seen once before is no draw
        {1, 5, 1, 1},  // seen at ply 1, inside the tree: a draw that holds on this path only
        {1, 4, 0, 0},  // seen at the root itself, which is not inside the tree
        {1, 2, 0, 0},  // seen before the root
    };
    for (auto &c : cases) {
        repetition_rule.tree_draw = (int16_t)c.rule;
        set_position("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
        for (const char *m : shuffle) ASSERT_TRUE(make_move(mv(m)));
        SEARCH_BLOCK *sb = search_prepare_root_block(8, -32767, 32767);
        sb->ply = c.ply;
        int decided = search_entry_checks(sb, 0);
        EXPECT_EQ(decided && sb->result == 0, c.drawn) << c.rule << " " << c.ply;
        EXPECT_EQ(sb->path_draw, c.path_draw) << c.rule << " " << c.ply;
    }
    // Twice before the root: a draw under the rule as without it, and one
    // every path meets.
    repetition_rule.tree_draw = 1;
    set_position("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    for (int round = 0; round < 2; round++)
        for (const char *m : shuffle) ASSERT_TRUE(make_move(mv(m)));
    SEARCH_BLOCK *sb = search_prepare_root_block(8, -32767, 32767);
    EXPECT_EQ(search_entry_checks(sb, 0), 1);
    EXPECT_EQ(sb->result, 0);
    EXPECT_EQ(sb->path_draw, 0);
    // A search from there with the rule on: shuffling back is a draw inside
    // the tree, yet the queen is still worth its value at the root.
    set_position("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    EXPECT_GT(search_stack_run(search_prepare_root_block(16, -32767, 32767)), 500);

    // A result resting on such a draw keeps its move in the table, not its value.
    for (int keep = 0; keep <= 1; keep++) {
        repetition_rule.move_only = (int16_t)keep;
        clear_search_tables();
        set_position("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
        SEARCH_BLOCK node = *search_prepare_root_block(20, -32767, 32767);  // block 1 is prepared again below
        node.path_draw = 1;
        search_store(&node, mv("d1d7"), 0, HASH_EXACT, &trans_table);
        SEARCH_BLOCK *probe = search_prepare_root_block(8, -32767, 32767);
        probe->node_type = NODE_CUT;
        EXPECT_EQ(hash_probe(probe, &trans_table), keep ? HASH_HIT : HASH_CUTOFF) << keep;
        EXPECT_EQ(probe->hash_move, mv("d1d7")) << keep;
        // The quiescence table reads entries down to depth 0: nothing of it is kept there.
        search_store(&node, 0, 0, HASH_EXACT, &qsearch_table);
        EXPECT_EQ(qsearch_entry() == nullptr, keep == 1) << keep;
    }
    repetition_rule = saved;
}

// An exact entry deep enough for the node: it answers the node unless the
// node is a PV node with an open window, at the root's replies always and
// deeper with repetition_rule; zero windows take it either way.
TEST_F(Search, NoTableAnswerAtOpenPvNodes) {
    const int16_t saved = repetition_rule.pv_no_cutoff;
    struct {
        int rule, ply, alpha, beta, node_type, cut;
    } cases[] = {
        {0, 1, -32767, 32767, NODE_PV, 0}, {1, 1, -32767, 32767, NODE_PV, 0},
        {0, 1, 40, 41, NODE_PV, 1},        {0, 3, -32767, 32767, NODE_PV, 1},
        {1, 3, -32767, 32767, NODE_PV, 0}, {1, 3, 40, 41, NODE_PV, 1},
        {1, 3, -32767, 32767, NODE_CUT, 1},
    };
    for (auto &c : cases) {
        repetition_rule.pv_no_cutoff = (int16_t)c.rule;
        clear_search_tables();
        set_position("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
        SEARCH_BLOCK *sb = search_prepare_root_block(40, -32767, 32767);
        sb->ply = c.ply;
        hash_store(sb, mv("d1d7"), 900, HASH_EXACT, &trans_table);
        sb = search_prepare_root_block(8, c.alpha, c.beta);
        sb->ply = c.ply;
        sb->node_type = c.node_type;
        int decided = search_entry_checks(sb, 0);
        EXPECT_EQ(decided, c.cut) << c.rule << " ply " << c.ply << " window " << c.alpha << " " << c.beta;
        EXPECT_EQ(sb->hash_move, mv("d1d7"));
    }
    repetition_rule.pv_no_cutoff = saved;
}

TEST_F(Search, DrawBoundsOfBareMinorPieces) {
    struct {
        const char *fen;
        int alpha, beta, want;
        uint64_t want_nodes;  // decided at entry: one node
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", -100, 100, 0, 1},
        {"4k3/8/8/8/8/8/8/4K1N1 b - - 0 1", -100, 100, 0, 1},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", 50, 100, 50, 1},    // the bishop side cannot win: beta 0 < alpha
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", -100, -50, 0, 1},   // the lone king cannot win either: alpha 0
    };
    for (auto &c : cases) {
        search_clear_counters();
        EXPECT_EQ(search_block_1(c.fen, 8, c.alpha, c.beta), c.want) << c.fen;
        EXPECT_EQ(search_stats.nodes + search_stats.qnodes, c.want_nodes) << c.fen;
    }
}

TEST_F(Search, QuiescenceCases) {
    const char *quiet = "4k3/8/8/3p4/3P4/3P4/8/4K3 w - - 0 1";  // no capture, no check
    set_position(quiet);
    const int stand_pat = evaluate();
    struct {
        const char *what, *fen;
        int check_depth;      // the quiescence node's own depth
        int alpha, beta;
        int want;             // 99999: the static evaluation
        uint64_t want_qnodes;  // 0: not checked
        int want_entry_type;   // left in qsearch_table for the position, -1: not checked
    } cases[] = {
        {"quiet: stand pat, an upper bound", quiet, 2, -32767, 32767, 99999, 1, HASH_UPPER},
        {"stand pat at beta returns at once", quiet, 2, -32767, stand_pat, 99999, 1, HASH_LOWER},
        {"the losing capture is never made", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", 0, -32767, 32767, 99999, 1, -1},
        // The mate reaches the mate-distance bound of ply 1: a fail-high.
        {"the quiet mate at depth 2", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, -32767, 32767, 32767 - 2, 2,
         HASH_LOWER},
        {"in check at depth 0: stand pat", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 0, -32767, 32767, 99999, 1, -1},
        {"in check at depth 1: mated", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 1, -32767, 32767, 1 - 32767, 1,
         HASH_EXACT},
    };
    for (auto &c : cases) {
        clear_search_tables();
        search_clear_counters();
        set_position(c.fen);
        int static_value = evaluate();
        SEARCH_BLOCK *sb = search_prepare_root_block(0, c.alpha, c.beta);
        ASSERT_EQ(sb->rp, QSEARCH_START);
        ASSERT_EQ(sb->depth, 2);
        sb->depth = c.check_depth;
        int v = search_stack_run(sb);
        EXPECT_EQ(v, c.want == 99999 ? static_value : c.want) << c.what;
        EXPECT_EQ(search_stats.nodes, 0u) << c.what;
        if (c.want_qnodes) {
            EXPECT_EQ(search_stats.qnodes, c.want_qnodes) << c.what;
        }
        if (c.want_entry_type >= 0) {
            const HASH_ENTRY *e = qsearch_entry();
            ASSERT_NE(e, nullptr) << c.what;
            EXPECT_EQ(entry_type(*e), c.want_entry_type) << c.what;
        }
    }
    // The stand-pat cutoff generated nothing.
    set_position(quiet);
    SEARCH_BLOCK *sb = search_prepare_root_block(0, -32767, stand_pat);
    search_stack_run(sb);
    EXPECT_EQ(sb->list_end, sb->list_start);
    EXPECT_EQ(entry_value(*qsearch_entry()), stand_pat);
}

// Stops the search after `steps` steps by a waiting input line.
static void stop_after(int steps) {
    strcpy(shell.input_line, "stop");
    shell.stop_interval = 1 << 30;
    stop_countdown = steps - 1;
}

TEST_F(Search, StopLeavesTheRootMoveOnTheBoard) {
    for (int steps : {1, 2, 7, 500, 5000}) {
        set_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        ASSERT_TRUE(make_move(mv("f1b5")));
        const HASHKEY key = board.hashkey;
        const int made = game_moves_made();
        stop_after(steps);
        search_stack_run(search_prepare_root_block(400, -32767, 32767));  // far too deep to finish
        EXPECT_EQ(game_moves_made(), made) << steps << " steps";
        EXPECT_EQ(board.hashkey, key);
        EXPECT_EQ(board.side_to_move, BLACK);
        static BOARD copy;
        copy = board;
        rebuild_bitboards();
        rebuild_hashkeys();
        EXPECT_EQ(memcmp(copy.piece_bb, board.piece_bb, sizeof board.piece_bb), 0);
        EXPECT_EQ(copy.hashkey, board.hashkey);
        shell.input_line[0] = 0;
    }
}

TEST_F(Search, FirstStepsOfANode) {
    // Not in check: the null move first, three plies shallower than a move, with a zero window.
    shell.input_line[0] = 0;
    set_position("4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1");  // a pawn ending
    stop_after(2);
    search_stack_run(search_prepare_root_block(36, -100, 100));
    EXPECT_EQ(search_stack[1].rp, SEARCH_NULL_1);
    EXPECT_EQ(search_stack[2].ply, 2);
    EXPECT_EQ(search_stack[2].depth, 36 - 16);
    EXPECT_EQ(search_stack[2].alpha, -100);
    EXPECT_EQ(search_stack[2].beta, -99);
    EXPECT_EQ(search_stack[2].node_type, NODE_ALL);
    EXPECT_EQ(search_stack[2].rp, SEARCH_NULL_1);  // and right after it, another null move
    EXPECT_EQ(search_stack[3].ply, 3);
    EXPECT_EQ(search_stack[3].depth, 36 - 32);
    EXPECT_EQ(search_stack[3].rp, SEARCH_STOP);
    EXPECT_EQ(game_moves_made(), 0);
    // In check there is no null move; without a hash move a PV node first
    // searches itself two plies shallower, at the same ply.
    set_position("4k3/8/8/8/8/8/4r3/R3K3 w - - 0 1");
    stop_after(1);
    search_stack_run(search_prepare_root_block(36, -100, 100));
    EXPECT_EQ(search_stack[1].rp, SEARCH_IID);
    EXPECT_EQ(search_stack[2].ply, 1);
    EXPECT_EQ(search_stack[2].depth, 36 - 8);
    EXPECT_EQ(search_stack[2].alpha, -100);
    EXPECT_EQ(search_stack[2].beta, 100);
    EXPECT_EQ(search_stack[2].node_type, NODE_PV);
    shell.input_line[0] = 0;
}

TEST_F(Search, IidRunStaysOnTheStack) {
    // Depth 400 in check: the node and its IID children at ply 1, then the
    // line below the shallowest one, all at once on the stack.
    set_position("4k3/8/8/8/8/8/4r3/R3K3 w - - 0 1");
    stop_after(60);
    search_stack_run(search_prepare_root_block(400, -32767, 32767));
    int at_ply_1 = 0;
    for (int i = 1; i < 60 && search_stack[i].ply == 1; i++) at_ply_1++;
    EXPECT_GE(at_ply_1, 40);
    EXPECT_LE(at_ply_1, IID_RUN_MAX);
    EXPECT_EQ(game_moves_made(), 0);
    shell.input_line[0] = 0;
}

TEST_F(Search, DeepLinesAreCutAtTheGuards) {
    const char *fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    // Ply 127 is the deepest node: a search started at ply 123 stops there.
    set_position(fen);
    SEARCH_BLOCK *sb = search_prepare_root_block(16, -32767, 32767);
    sb->ply = 123;
    int v = search_stack_run(sb);
    EXPECT_EQ(search_stats.seldepth, MAX_PLY - 1);
    EXPECT_LT(v < 0 ? -v : v, MATE_BAND);
    EXPECT_EQ(game_moves_made(), 0);

    // Near the top of the search stack: the last block is scored as a leaf.
    const int top = SEARCH_STACK_SIZE - 4;
    clear_search_tables();
    set_position(fen);
    search_prepare_root_block(16, -32767, 32767);
    search_stack[top - 1] = search_stack[0];
    search_stack[top] = search_stack[1];
    int32_t last_id = search_stack[SEARCH_STACK_SIZE - 1].id;
    v = search_stack_run(&search_stack[top]);
    EXPECT_NE(search_stack[SEARCH_STACK_SIZE - 1].id, last_id) << "the last block was used";
    EXPECT_LT(v < 0 ? -v : v, MATE_BAND);
    EXPECT_EQ(game_moves_made(), 0);

    // Near the end of the move stack: no list is written past it.
    clear_search_tables();
    set_position(fen);
    const HASHKEY pawn_key = board.pawn_hashkey;
    sb = search_prepare_root_block(16, -32767, 32767);
    sb->list_start = sb->list_next = sb->list_end = (int)MOVE_STACK_SIZE - (int)MAX_MOVES;  // room for its own list only
    v = search_stack_run(sb);
    EXPECT_EQ(board.pawn_hashkey, pawn_key);
    EXPECT_LT(v < 0 ? -v : v, MATE_BAND);
    EXPECT_EQ(game_moves_made(), 0);
}

TEST_F(Search, SameTreeEveryTime) {
    const char *fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    std::vector<uint64_t> counts;
    for (int run = 0; run < 3; run++) {
        search_fixed(fen, 5);
        counts.push_back(search_stats.nodes + search_stats.qnodes);
        // Another search in between leaves its own moves in every table.
        search_fixed("r3k2r/pp1n1ppp/2pbpn2/q7/3P4/2NBPN2/PPQ2PPP/R3K2R w KQkq - 4 10", 5);
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(counts[0], counts[2]);
    // Pinned: a change to the tree searched shows here; update it on purpose.
    EXPECT_EQ(counts[0], 6602u);
}

// The bitbases through the test stand-in library, which knows king and queen
// against king as 5000 for the queen's side and nothing else.
TEST_F(Search, BitbaseScoresAtNodeEntry) {
    std::string dir = scratch_dir() + "/";
    write_file(dir, egbb_library_name, read_file(EGBB_STUB_LIBRARY));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(egbb_load(dir.c_str()));
    struct {
        const char *what, *fen;
        int depth;       // of block 1; 0 or less: a quiescence node
        int want;
        int want_trans;  // value left in trans_table for the position
        int want_type;   // the bound the result sets: a win at least, a loss at most, a draw exactly
    } cases[] = {
        {"main search: 40 per ply off a known win", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 8, 5000 - 40, 5000 - 40,
         HASH_LOWER},
        {"for the losing side too", "4k3/8/8/8/8/8/8/3QK3 b - - 0 1", 8, -5000 + 40, -5000 + 40, HASH_UPPER},
        {"quiescence: the raw value", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 0, 5000, 5000, HASH_LOWER},
        {"a draw (the stand-in's lone pawn)", "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", 8, 0, 0, HASH_EXACT},
        {"a draw in the quiescence search", "4k3/8/8/8/8/8/3P4/4K3 b - - 0 1", 0, 0, 0, HASH_EXACT},
    };
    for (auto &c : cases) {
        clear_search_tables();
        search_clear_counters();
        EXPECT_EQ(search_block_1(c.fen, c.depth), c.want) << c.what;
        EXPECT_EQ(search_stats.nodes + search_stats.qnodes, 1u) << c.what;
        HASH_BUCKET &b = trans_table.buckets[board.hashkey % trans_table.bucket_count];
        const HASH_ENTRY &e = (b.slot[0].lock ^ b.slot[0].data) == board.hashkey ? b.slot[0] : b.slot[1];
        ASSERT_EQ(e.lock ^ e.data, board.hashkey) << c.what;
        EXPECT_EQ(entry_type(e), c.want_type) << c.what;
        EXPECT_EQ(entry_value(e), c.want_trans) << c.what;
        EXPECT_EQ((int)(e.data & 511), c.depth > 0 ? c.depth : 1) << c.what;
    }
    // Not in the bitbases: the probe says so and the node is searched as usual.
    search_clear_counters();
    egbb_new_search(true);
    search_block_1("4k3/8/8/8/8/8/8/3RK3 w - - 0 1", 8);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NOTFOUND!"), std::string::npos);
    EXPECT_GT(search_stats.nodes + search_stats.qnodes, 1u);
    testing::internal::CaptureStdout();
    egbb_load((scratch_dir() + "/").c_str());  // nothing there: the bitbases are off again
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(egbb_loaded);
}

TEST(SearchText, BlockAndReturnPointNames) {
    SEARCH_BLOCK sb;
    memset(&sb, 0, sizeof sb);
    sb.id = 7;
    sb.ply = 3;
    sb.depth = 9;
    sb.moves = 2;
    sb.list_next = 10;
    sb.list_end = 14;
    sb.alpha = -50;
    sb.beta = 100;
    sb.rp = SEARCH_IID;
    char text[300];
    sprint(text, sizeof text, "%E|%R", &sb, QSEARCH_1);
    EXPECT_STREQ(text, "sb(id=7 ply=3 depth=2.25 moves=2/4 alpha=-0.50 beta=+1.00 rp=SEARCH_IID)|QSEARCH_1");
}
