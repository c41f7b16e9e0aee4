// The parameter table, `evalparam`, parameter sets and their printed form,
// and the caches that a parameter change must empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "param_check.h"
#include "shell/commands.h"
#include "shell/shell.h"
#include "transcript.h"

// Exercises the evaluation's parameter table from several sides: its rows as data, the `evalparam`
// command, and the globals the rows point at. run_command and printed_set capture standard output,
// so command tests compare text first and then read the cells. An accepted `evalparam` prints
// nothing, which makes an empty string the sign of success. Expected values assume the default
// table, so a changed default must be changed here too. The last tests leave the table's contents
// and check the smallest cache sizes and a scripted engine session that replays a printed table.
static std::string run_command(const char *line) {
    testing::internal::CaptureStdout();
    dispatch(line);
    return testing::internal::GetCapturedStdout();
}

// Takes any set, so the live table and a private copy can be printed through the same path.
static std::string printed_set(const EVAL_PARAM *set) {
    testing::internal::CaptureStdout();
    eval_param_set_print(set);
    return testing::internal::GetCapturedStdout();
}

class EvalParams : public DefaultParamsTest {};

// A row with dims 0 is a single value and has both sizes 0; one with dims 1 has size2 0. With dims
// 2 the cell count is the product: row 13 is 2 x 41, the 82 values that MatrixTakesRowMajorValues
// sends.
TEST_F(EvalParams, TableShape) {
    struct {
        int n, dims, size1, size2;
    } rows[] = {{0, 1, 7, 0},   {1, 2, 6, 64},  {3, 0, 0, 0},  {9, 1, 2, 0},  {11, 2, 6, 32},
                {13, 2, 2, 41}, {15, 1, 21, 0}, {16, 1, 41, 0}, {17, 1, 6, 0}, {24, 0, 0, 0},
                {25, 1, 8, 0},  {26, 1, 4, 0},  {27, 1, 3, 0},  {31, 0, 0, 0},  {32, 1, 2, 0}, {33, 1, 7, 0},
                {34, 2, 6, 64}, {35, 1, 4, 0},  {36, 1, 3, 0},
                {EVAL_ROW_KING_ATTACK_UNITS, 1, 6, 0}, {EVAL_ROW_KING_DANGER, 1, 32, 0},
                {EVAL_ROW_KING_PAWNS, 2, 2, 8}, {EVAL_ROW_KING_FILES, 1, 2, 0}, {EVAL_ROW_PASSER_KINGS, 2, 2, 8},
                {EVAL_PARAM_HISTORY_MALUS, 0, 0, 0}, {EVAL_PARAM_TIME_RULE, 1, 2, 0},
                {EVAL_PARAM_CHECK_EXTENSION, 0, 0, 0}, {EVAL_PARAM_IMPROVING, 1, 3, 0},
                {EVAL_PARAM_HISTORY_RULE, 1, 4, 0}, {EVAL_PARAM_NULL_MOVE_EVAL, 1, 2, 0},
                {EVAL_ROW_THREATS, 2, 2 * THREAT_TERMS, 2}, {EVAL_PARAM_REPETITION_RULE, 1, 3, 0}};
    for (auto &r : rows) {
        EXPECT_EQ(eval_params[r.n].dims, r.dims) << r.n;
        EXPECT_EQ(eval_params[r.n].size1, r.size1) << r.n;
        EXPECT_EQ(eval_params[r.n].size2, r.size2) << r.n;
    }
    // The array has one element beyond its last row, and its null values pointer marks the end.
    EXPECT_EQ(eval_params[EVAL_PARAM_ROWS].values, nullptr);
    // The row holds the address of the global itself, so a write through the table is a write to
    // the variable.
    EXPECT_EQ(eval_params[24].values, &tempo);
    // The argument is not the cell's position in the row: the default row prints as 2 2 3 5 1 2,
    // with 3 at index 2, yet asking for 2 gives 1.
    EXPECT_EQ(king_attack_weight_of(0), 2);
    EXPECT_EQ(king_attack_weight_of(2), 1);
}

// The search reads its rows' cells by name: `evalparam` with the cells 1, 2,
// 3, ... must land in the named fields in row order, and the row must point
// at its record.
TEST_F(EvalParams, SearchRowsCellsByName) {
    // `record` is the address the row must hold, and `cells` lists the fields in the order their
    // values are typed. Reordering the fields of a record therefore has to be matched here.
    struct ROW {
        int n;
        const int16_t *record;
        std::vector<const int16_t *> cells;
    } rows[] = {
        {25, &search_reduction.on,
         {&search_reduction.on, &search_reduction.min_depth, &search_reduction.first_move, &search_reduction.base,
          &search_reduction.scale, &search_reduction.pv_less, &search_reduction.ordered_less,
          &search_reduction.history_less}},
        {26, &null_move_rule.on, {&null_move_rule.on, &null_move_rule.plies, &null_move_rule.depth_step,
                                   &null_move_rule.unused}},
        {27, &aspiration.window, {&aspiration.window, &aspiration.from_iteration, &aspiration.widening}},
        {28, &reverse_futility.max_depth, {&reverse_futility.max_depth, &reverse_futility.margin}},
        {29, &late_move_pruning.max_depth,
         {&late_move_pruning.max_depth, &late_move_pruning.base_count, &late_move_pruning.depth_count}},
        {30, &see_pruning.max_depth, {&see_pruning.max_depth, &see_pruning.quiet_margin, &see_pruning.capture_margin}},
        {32, &iid_rule.min_depth, {&iid_rule.min_depth, &iid_rule.at_cut_nodes}},
        {EVAL_PARAM_TIME_RULE, &time_rule.iteration_percent, {&time_rule.iteration_percent, &time_rule.soft_percent}},
        {EVAL_PARAM_IMPROVING, &improving_rule.futility_plies,
         {&improving_rule.futility_plies, &improving_rule.reduction_more, &improving_rule.pruning_percent}},
        {EVAL_PARAM_HISTORY_RULE, &history_rule.order,
         {&history_rule.order, &history_rule.reduction_per, &history_rule.prune_margin, &history_rule.prune_depth}},
        {EVAL_PARAM_NULL_MOVE_EVAL, &null_move_eval.step, {&null_move_eval.step, &null_move_eval.max_plies}},
        {EVAL_PARAM_REPETITION_RULE, &repetition_rule.tree_draw,
         {&repetition_rule.tree_draw, &repetition_rule.pv_no_cutoff, &repetition_rule.move_only}},
    };
    for (const ROW &r : rows) {
        EXPECT_EQ(eval_params[r.n].values, r.record) << r.n;
        // Stops the test on a mismatch, because the line built below takes its number of values
        // from `cells`.
        ASSERT_EQ(eval_params[r.n].size1, (int)r.cells.size()) << r.n;
        std::string line = "evalparam " + std::to_string(r.n);
        // Distinct values expose swapped fields. Row 27 gets "evalparam 27 1 2 3", so window must
        // be 1, from_iteration 2 and widening 3.
        for (size_t i = 0; i < r.cells.size(); i++) line += " " + std::to_string(i + 1);
        EXPECT_EQ(run_command(line.c_str()), "") << line;
        for (size_t i = 0; i < r.cells.size(); i++) EXPECT_EQ(*r.cells[i], (int16_t)(i + 1)) << r.n << " cell " << i;
    }
}

TEST_F(EvalParams, CommandMessagesAndCounts) {
    // These strings are named locals because the table below keeps their c_str() pointers, which
    // must stay valid until the loop ends.
    const std::string past_end = "evalparam " + std::to_string(EVAL_PARAM_ROWS) + " 1";
    const std::string history_malus_line = "evalparam " + std::to_string(EVAL_PARAM_HISTORY_MALUS) + " 50";
    struct {
        const char *line;
        const char *output;
        // For a refused line this is a cell that must still hold its default: "evalparam 9 5" has
        // one value for two cells and leaves cell 0 at -10. Of the odd inputs, 65537 is 65536 + 1
        // and keeps 1 in 16 bits, and "x" reads as 0.
        int param, cell, value;  // the cell to check afterwards
    } cases[] = {
        {"evalparam 24 15", "", 24, 0, 15},
        {"evalparam 24", "Usage: evalparam param_number value(s)...\n", 24, 0, 10},
        {"evalparam", "Usage: evalparam param_number value(s)...\n", 24, 0, 10},
        {"evalparam 9 5", "Invalid parameter count.\n", 9, 0, -10},
        {"evalparam 9 5 -5", "", 9, 1, -5},
        {"evalparam 9 5 -5 7", "Invalid parameter count.\n", 9, 0, -10},
        {past_end.c_str(), "Invalid parameter number.\n", 24, 0, 10},
        {history_malus_line.c_str(), "", EVAL_PARAM_HISTORY_MALUS, 0, 50},
        {"evalparam 31 1", "", 31, 0, 1},
        {"evalparam -1 1", "Invalid parameter number.\n", 0, 0, 100},
        // A single value takes the first and ignores the rest; values keep 16 bits.
        {"evalparam 5 40 50 60", "", 5, 0, 40},
        {"evalparam 21 65537", "", 21, 0, 1},
        {"evalparam 21 x", "", 21, 0, 0},
    };
    for (auto &c : cases) {
        // Each case starts from the defaults, otherwise the 15 set by the first case would still
        // be there when the next expects 10.
        eval_param_set_copy(eval_params, defaults);
        EXPECT_EQ(run_command(c.line), c.output) << c.line;
        EXPECT_EQ(eval_params[c.param].values[c.cell], c.value) << c.line;
    }
}

TEST_F(EvalParams, MatrixTakesRowMajorValues) {
    std::string line = "evalparam 13";
    // Value i belongs at [i / 41][i % 41], so 40 ends the first row and 41 starts the second.
    for (int i = 0; i < 82; i++) line += " " + std::to_string(i);
    EXPECT_EQ(run_command(line.c_str()), "");
    EXPECT_EQ(shelter_value[1][0], 41);
    EXPECT_EQ(shelter_value[0][40], 40);
    // An 83rd value makes the count wrong; a matrix row needs exactly as many values as it has
    // cells.
    line += " 82";
    EXPECT_EQ(run_command(line.c_str()), "Invalid parameter count.\n");
    EXPECT_EQ(shelter_value[1][40], 81);
}

TEST_F(EvalParams, PrintedDefaultSetRestoresItself) {
    std::string text = printed_set(eval_params);
    auto lines = lines_of(text);
    // The checks below index `lines` by row number, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), (size_t)EVAL_PARAM_ROWS);
    // Rows with dimensions print two spaces after the number, single values one, as row 3 shows.
    EXPECT_EQ(lines[0], "evalparam 0  100 400 400 600 1200 10000 0");
    EXPECT_EQ(lines[3], "evalparam 3 -30");
    EXPECT_EQ(lines[9], "evalparam 9  -10 10");
    EXPECT_EQ(lines[24], "evalparam 24 10");
    // The appended rows: the search terms off, the design's end-game values.
    EXPECT_EQ(lines[25], "evalparam 25  0 2 3 75 45 4 4 4");
    EXPECT_EQ(lines[31], "evalparam 31 2");
    EXPECT_EQ(lines[33], "evalparam 33  110 400 400 620 1200 10000 0");
    EXPECT_EQ(lines[36], "evalparam 36  100 50 25");
    // The king rows: the attack units, the tables all 0.
    EXPECT_EQ(lines[EVAL_ROW_KING_ATTACK_UNITS],
              "evalparam " + std::to_string(EVAL_ROW_KING_ATTACK_UNITS) + "  2 2 3 5 1 2");
    EXPECT_EQ(lines[EVAL_ROW_KING_FILES], "evalparam " + std::to_string(EVAL_ROW_KING_FILES) + "  0 0");
    // The search rows after them, off.
    EXPECT_EQ(lines[EVAL_PARAM_HISTORY_MALUS], "evalparam " + std::to_string(EVAL_PARAM_HISTORY_MALUS) + " 0");
    EXPECT_EQ(lines[EVAL_PARAM_TIME_RULE], "evalparam " + std::to_string(EVAL_PARAM_TIME_RULE) + "  0 100");
    EXPECT_EQ(lines[EVAL_PARAM_CHECK_EXTENSION], "evalparam 44 0");
    EXPECT_EQ(lines[EVAL_PARAM_IMPROVING], "evalparam 45  0 0 0");
    EXPECT_EQ(lines[EVAL_PARAM_HISTORY_RULE], "evalparam " + std::to_string(EVAL_PARAM_HISTORY_RULE) + "  0 0 0 0");
    EXPECT_EQ(lines[EVAL_PARAM_NULL_MOVE_EVAL], "evalparam " + std::to_string(EVAL_PARAM_NULL_MOVE_EVAL) + "  0 3");
    // The threat row after them, all 0.
    std::string zeros;
    // The row has 2 x THREAT_TERMS by 2 cells, hence 4 x THREAT_TERMS zeros. Each brings its own
    // leading space, and the extra one added below makes the double space.
    for (int i = 0; i < 4 * THREAT_TERMS; i++) zeros += " 0";
    EXPECT_EQ(lines[EVAL_ROW_THREATS], "evalparam " + std::to_string(EVAL_ROW_THREATS) + " " + zeros);
    // The repetition row after it, off.
    EXPECT_EQ(lines[EVAL_PARAM_REPETITION_RULE], "evalparam 49  0 0 0");
    // Wipe the live table, feed the lines back, and every cell is back.
    EVAL_PARAM *zero = eval_param_set_make();
    eval_param_set_copy(eval_params, zero);
    eval_param_set_free(zero);
    // Proves that the wipe took effect; without it the final comparison could pass although the
    // fed lines did nothing.
    EXPECT_FALSE(same_cells(eval_params, defaults));
    for (auto &line : lines) EXPECT_EQ(run_command(line.c_str()), "") << line;
    EXPECT_TRUE(same_cells(eval_params, defaults));
    // Row 1 has 6 x 64 cells, one color's worth, so Black's half is not in the printed text and
    // must be derived again when the lines are fed back.
    EXPECT_EQ(piece_square[BLACK][PAWN][11 ^ 56], -6);  // d2 of White is d7 of Black
}

TEST_F(EvalParams, SetsCopyIndependently) {
    EVAL_PARAM *set = eval_param_set_make();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set[1].values[0], 0);
    // The set owns separate storage, which is why the 99 written below leaves tempo at 10 until
    // the set is copied back.
    EXPECT_NE(set[1].values, eval_params[1].values);
    eval_param_set_copy(set, eval_params);
    EXPECT_TRUE(same_cells(set, eval_params));
    set[24].values[0] = 99;
    EXPECT_EQ(tempo, 10);
    eval_param_set_copy(eval_params, set);
    EXPECT_EQ(tempo, 99);
    EXPECT_EQ(lines_of(printed_set(set))[24], "evalparam 24 99");
    eval_param_set_free(set);
}

// A change empties the evaluation cache and the pawn hash, so the next
// evaluation of the same position uses the new values.
TEST_F(EvalParams, ChangeEmptiesTheCaches) {
    set_position(nullptr);
    EXPECT_EQ(evaluate(), 10);
    // The position stays the same, so a cached score that survived this command would come back as
    // 10.
    run_command("evalparam 24 15");
    EXPECT_EQ(evaluate(), 15);
    set_position("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1");
    pawn_evaluate();
    EXPECT_EQ(pawn_info.pawn_score[WHITE], -25);
    // With the count saved, an unchanged pawn_hits after the second call shows that the entry was
    // computed again and not found.
    uint64_t hits = pawn_hits;
    run_command("evalparam 7 -40");
    pawn_evaluate();
    EXPECT_EQ(pawn_hits, hits);
    // The doubled pawn on a3 is the whole score, so it moves from -25 to row 7's new value.
    EXPECT_EQ(pawn_info.pawn_score[WHITE], -40);
}

TEST_F(EvalParams, ChangedPieceSquareTableIsMirroredForBlack) {
    std::string line = "evalparam 1";
    for (int p = 0; p < 6; p++)
        for (int s = 0; s < 64; s++) line += " " + std::to_string(p == KNIGHT ? s : 0);
    EXPECT_EQ(run_command(line.c_str()), "");
    for (int s = 0; s < 64; s++) EXPECT_EQ(piece_square[BLACK][KNIGHT][s], s ^ 56);
    set_position(nullptr);
    // The knights of both sides stand on mirrored squares and cancel out, which leaves the tempo.
    EXPECT_EQ(evaluate(), 10);
}

// A request for no entries still leaves one slot in each table, so lookups have somewhere to go.
// The two evaluations run with that slot empty and then filled.
TEST(EvalCache, ZeroEntriesKeepsOne) {
    ASSERT_TRUE(eval_cache_allocate(0));
    EXPECT_EQ(eval_cache_entries(), 1u);
    ASSERT_TRUE(pawn_hash_allocate(0));
    EXPECT_EQ(pawn_hash_entries(), 1u);
    set_position(nullptr);
    EXPECT_EQ(evaluate(), 10);
    EXPECT_EQ(evaluate(), 10);
    // Puts the usual sizes back, since the tables are shared with whatever test runs next in this
    // process.
    ASSERT_TRUE(eval_cache_allocate(EVAL_CACHE_DEFAULT_ENTRIES));
    ASSERT_TRUE(pawn_hash_allocate(PAWN_HASH_DEFAULT_ENTRIES));
    EXPECT_EQ(eval_cache_entries(), 43690u);
    EXPECT_EQ(pawn_hash_entries(), 16384u);
}

TEST(EvalTranscript, EvalAndEvalparam) {
    // The printed table is saved where the session's `source params.txt` finds it, so the printed
    // form is tested as a script.
    std::string dir = scratch_dir();
    testing::internal::CaptureStdout();
    eval_param_set_print(eval_params);
    write_file(dir, "params.txt", testing::internal::GetCapturedStdout());
    TRANSCRIPT t = run_engine("eval\nevalparam 24 15\neval\nsource params.txt\neval\nevalparam 9 5\nexit\n", dir);
    // In the text below, a command that prints nothing shows up as two prompts in a row. The
    // scores go 0.10, 0.15, 0.10 for a tempo of 10, 15 and 10 again, so the replayed lines must
    // also have emptied the cache.
    EXPECT_EQ(t.status, 0);
    // The sourced lines print nothing and restore the tempo.
    EXPECT_NE(t.out.find("(vek)1. +0.10\n(vek)1. (vek)1. +0.15\n(vek)1. (vek)1. +0.10\n"
                         "(vek)1. Invalid parameter count.\n"),
              std::string::npos)
        << t.out;
}
