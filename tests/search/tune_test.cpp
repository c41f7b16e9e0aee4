// The tuner: the mutation step against hand-worked draws, the error callback
// on small games, the iteration loop, and `tune` run by the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "param_check.h"
#include "pgn/pgn.h"
#include "search/hash.h"
#include "search/tune.h"
#include "shell/shell.h"
#include "transcript.h"

static std::string fixture(const char *name) { return std::string(VEK_SOURCE_DIR) + "/tests/data/" + name; }

static int count_of(const std::string &text, const std::string &word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

// Puts the default table back after each test, and the engine at rest.
class Tune : public DefaultParamsTest {
  protected:
    void SetUp() override {
        DefaultParamsTest::SetUp();
        shell.engine_state = ENGINE_IDLE;
    }
    void TearDown() override {
        DefaultParamsTest::TearDown();
        shell.engine_state = ENGINE_IDLE;
        shell.engine_side = BLACK;
        clear_search_tables();
    }
    // Opens a fixture quietly; the game count.
    int open_fixture(const char *name) {
        testing::internal::CaptureStdout();
        int n = open_pgn(fixture(name).c_str());
        testing::internal::GetCapturedStdout();
        return n;
    }
    // The error of one game from clean tables.
    uint32_t game_error(int number) {
        clear_search_tables();
        uint32_t score = 0;
        load_game(number, tune_error_callback, &score);
        return score;
    }
};

// Draws worked by hand: row = low 32 bits mod 25; index = bits 16..47 mod
// size1; column = high 32 bits mod size2; factor = (top 16 bits) / 131070 +
// 0.7807764064; stored = trunc(factor x old) + (r mod 5) - 2, where
// r mod 5 = (high + low) mod 5 because 2^32 leaves 1.
TEST_F(Tune, ChangeFromAFixedDraw) {
    struct {
        uint64_t r;
        const char *line;
        int16_t *cell;
        int stored;
    } cases[] = {
        // tempo 10: factor 0.7808, 7.8 -> 7, r mod 5 = 4 -> +2.
        {0x0000000000000018ULL, "Modifying 24[0][0] by 0.781: 10 to 7\n", &tempo, 9},
        // passed_pawn[1] 100: 0x10012 mod 25 = 4, 0x10012 >> 16 = 1; factor
        // 1.2808, 128.08 -> 128; (0xFFFF0000 + 0x10012) mod 5 = 4 -> +2.
        {0xFFFF000000010012ULL, "Modifying 4[1][0] by 1.281: 100 to 128\n", &passed_pawn[1], 130},
        // piece_square knight d4 (8): 0x1000F mod 25 = 1; mid 0x001B0001 mod 6
        // = 1; column 0x1B = 27; factor 32768 / 131070 + 0.7808 = 1.031, 8.25
        // -> 8; (0x8000001B + 0x1000F) mod 5 = 1 -> -1.
        {0x8000001B0001000FULL, "Modifying 1[1][27] by 1.031: 8 to 8\n", &piece_square[WHITE][KNIGHT][27], 7},
        // early_queen -30: factor 1.2808, -38.42 truncates toward zero to -38;
        // r mod 5 = 3 -> +1.
        {0xFFFF000000000003ULL, "Modifying 3[0][0] by 1.281: -30 to -38\n", &early_queen, -37},
        // piece_value[6] holds 0: 0x60009 mod 25 = 0, index 6; only the step
        // moves it: r mod 5 = 0 -> -2.
        {0x0000000000060009ULL, "Modifying 0[6][0] by 0.781: 0 to 0\n", &piece_value[6], -2},
    };
    for (auto &c : cases) {
        eval_param_set_copy(eval_params, defaults);
        testing::internal::CaptureStdout();
        EXPECT_EQ(tune_change(c.r), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(*c.cell, c.stored) << c.line;
        // Exactly one cell of the table moved.
        int changed = 0;
        for (int n = 0; n < EVAL_PARAM_ROWS; n++)
            for (int i = 0; i < param_cells(&eval_params[n]); i++) changed += eval_params[n].values[i] != defaults[n].values[i];
        EXPECT_EQ(changed, 1) << c.line;
    }
    // The Black half of the piece-square table follows once the caller re-derives it.
    eval_param_set_copy(eval_params, defaults);
    testing::internal::CaptureStdout();
    tune_change(0x8000001B0001000FULL);
    testing::internal::GetCapturedStdout();
    eval_params_changed();
    EXPECT_EQ(piece_square[BLACK][KNIGHT][27 ^ 56], 7);
}

TEST_F(Tune, RowOfUnknownShapeIsReportedAndLeftAlone) {
    eval_params[24].dims = 3;
    testing::internal::CaptureStdout();
    int r = tune_change(0x18);
    std::string out = testing::internal::GetCapturedStdout();
    eval_params[24].dims = 0;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, "Bad data in eval parameters: dimension 24 == 3\n");
    EXPECT_EQ(tempo, 10);
}

// A game of ten moves never gets past 20 plies at a callback, so even the
// queen lost on move 2 adds nothing: every iteration scores 0, the first
// becomes the best and the others fail; from the fifth failure on, three
// cells change per iteration instead of four.
TEST_F(Tune, ShortGameScoresZeroAndFailuresCutTheChanges) {
    testing::internal::CaptureStdout();
    TUNE_RUN run;
    ASSERT_EQ(tune_begin(fixture("tune_short.pgn").c_str(), &run), 1);
    EXPECT_EQ(shell.engine_state, ENGINE_ANALYZING);
    std::vector<std::string> iterations;
    EVAL_PARAM *first = eval_param_set_make();
    for (int n = 0; n < 7; n++) {
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        tune_iteration(&run);
        if (n == 0) eval_param_set_copy(first, eval_params);
        iterations.push_back(testing::internal::GetCapturedStdout());
        testing::internal::CaptureStdout();
    }
    testing::internal::GetCapturedStdout();
    const int expected_changes[7] = {4, 4, 4, 4, 4, 3, 3};
    for (int n = 0; n < 7; n++) {
        EXPECT_EQ(count_of(iterations[n], "Modifying "), expected_changes[n]) << n << ": " << iterations[n];
        auto lines = lines_of(iterations[n]);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Score delta=0 best=0") << n;
    }
    EXPECT_EQ(run.fails, 6);
    EXPECT_TRUE(same_cells(run.best, first));
    EXPECT_FALSE(same_cells(first, defaults));
    eval_param_set_free(first);
    testing::internal::CaptureStdout();
    tune_end(&run);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shell.engine_state, ENGINE_IDLE);
    // The game was replayed in full: ten moves of each side.
    ASSERT_EQ(open_fixture("tune_short.pgn"), 1);
    load_game(1, nullptr, nullptr);
    EXPECT_EQ(game_moves_made(), 20);
}

// A draw stops its replay at the first callback, before any move.
TEST_F(Tune, DrawStopsItsReplayAtOnce) {
    ASSERT_EQ(open_fixture("tune_draw.pgn"), 1);
    uint32_t score = 0;
    load_game(1, tune_error_callback, &score);
    EXPECT_EQ(score, 0u);
    EXPECT_EQ(game_moves_made(), 0);
    load_game(1, nullptr, nullptr);
    EXPECT_EQ(game_moves_made(), 20);
}

// The hung queen of the loser shows in the error: the game through Black's
// blunder minus the same game stopped before it is the error of that one
// move. The callback leaves the replay where it was, and a game won by Black
// is looked at only where Black is to move, which a normally written game
// never shows the callback.
TEST_F(Tune, ErrorOfTheLosersBlunder) {
    ASSERT_EQ(open_fixture("tune_blunder.pgn"), 3);
    uint32_t with_blunder = game_error(1);
    HASHKEY after_replay = board.hashkey;
    EXPECT_EQ(game_moves_made(), 27);
    load_game(1, nullptr, nullptr);
    EXPECT_EQ(board.hashkey, after_replay);
    uint32_t before_blunder = game_error(2);
    EXPECT_EQ(game_moves_made(), 25);
    EXPECT_GE(with_blunder - before_blunder, 800u) << with_blunder << " " << before_blunder;
    EXPECT_LT(before_blunder, 400u);
    EXPECT_EQ(game_error(3), 0u);
    EXPECT_EQ(game_moves_made(), 27);
    // Same parameters, same tables: the same total.
    EXPECT_EQ(game_error(1), with_blunder);
}

// Tables filled under another set must not leak into an iteration: its score
// is what its own parameters give from empty tables.
TEST_F(Tune, IterationStartsFromCleanTables) {
    testing::internal::CaptureStdout();
    TUNE_RUN run;
    ASSERT_EQ(tune_begin(fixture("tune_blunder.pgn").c_str(), &run), 1);
    piece_value[QUEEN] = 300;
    tempo = 200;
    eval_params_changed();
    tune_error(run.games);
    tune_iteration(&run);
    testing::internal::GetCapturedStdout();
    uint32_t score = run.score;
    clear_search_tables();
    eval_cache_clear();
    pawn_hash_clear();
    EXPECT_EQ(tune_error(run.games), score);
    EXPECT_EQ(run.best_score, score);
    testing::internal::CaptureStdout();
    tune_end(&run);
    testing::internal::GetCapturedStdout();
}

// Broken games contribute what they reach and the run goes on.
TEST_F(Tune, BrokenGamesDoNotStopTheRun) {
    ASSERT_EQ(open_fixture("tune_blunder.pgn"), 3);
    uint32_t blunder = game_error(1);
    ASSERT_EQ(open_fixture("tune_broken.pgn"), 3);
    testing::internal::CaptureStdout();
    clear_search_tables();
    uint32_t total = tune_error(3);
    testing::internal::GetCapturedStdout();
    EXPECT_GE(total, blunder);
    EXPECT_EQ(game_moves_made(), 27);  // the last game was replayed to its end
}

// The printed best set, fed back as commands, is the best set.
TEST_F(Tune, PrintedBestSetRestoresIt) {
    testing::internal::CaptureStdout();
    TUNE_RUN run;
    ASSERT_EQ(tune_begin(fixture("tune_short.pgn").c_str(), &run), 1);
    tune_iteration(&run);
    tune_iteration(&run);
    EVAL_PARAM *best = eval_param_set_make();
    eval_param_set_copy(best, run.best);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    tune_end(&run);
    auto lines = lines_of(testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), (size_t)EVAL_PARAM_ROWS);
    eval_param_set_copy(eval_params, defaults);
    testing::internal::CaptureStdout();
    for (auto &line : lines) EXPECT_EQ(dispatch(line.c_str()), 1) << line;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(same_cells(eval_params, best));
    EXPECT_FALSE(same_cells(best, defaults));
    eval_param_set_free(best);
}

// The real binary: wrong arguments and files without decisive games change
// nothing and leave the console in force.
TEST(TuneTranscript, RefusedRuns) {
    std::string dir = scratch_dir();
    write_file(dir, "empty.pgn", "\n");
    write_file(dir, "draw.pgn", read_file(fixture("tune_draw.pgn")));
    TRANSCRIPT t = run_engine("tune\ntune a b\ntune missing.pgn\ntune empty.pgn\ntune draw.pgn\nhelp\n", dir);
    EXPECT_EQ(t.status, 0);
    std::string out = after_banner(t.out);
    EXPECT_EQ(count_of(out, "Usage: tune file_name\n"), 2) << out;
    EXPECT_NE(out.find("missing.pgn: file not found.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0 games loaded.\nempty.pgn: no games found.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1 games loaded.\ndraw.pgn: no decisive games (1-0 or 0-1) to tune on.\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Score delta"), std::string::npos) << out;
    EXPECT_NE(out.find("Given a pgn file"), std::string::npos) << out;  // the console table is back
}

// The end of standard input ends tuning after its first iteration.
TEST(TuneTranscript, EndOfInputEndsTuning) {
    std::string dir = scratch_dir();
    write_file(dir, "short.pgn", read_file(fixture("tune_short.pgn")));
    TRANSCRIPT t = run_engine("tune short.pgn\n", dir);
    EXPECT_EQ(t.status, 0);
    std::string out = after_banner(t.out);
    EXPECT_EQ(count_of(out, "Score delta=0 best=0\n"), 1) << out;
    size_t score = out.find("Score delta");
    ASSERT_NE(score, std::string::npos);
    auto tail = lines_of(out.substr(score));
    ASSERT_GE(tail.size(), 26u) << out;
    EXPECT_EQ(tail[1].rfind("evalparam 0  ", 0), 0u) << tail[1];
    EXPECT_EQ(tail[25].rfind("evalparam 24 ", 0), 0u) << tail[25];
}

static std::string first_score_line(const std::string &out) {
    size_t at = out.find("Score delta=");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// Lines typed while tuning runs wait for the end of the running iteration
// (six real games: enough search steps for the search's input poll to come):
// they never cut its searches short, so every fresh engine (whose generator
// starts alike) scores its first iteration alike, whether input stays silent,
// a line waits or input has ended. A word that is no tuning command is
// dropped with a hint, and `exit` ends tuning, prints the best set and
// returns to the console.
TEST(TuneTranscript, ExitEndsTuningAfterTheRunningIteration) {
    std::string dir = scratch_dir();
    write_file(dir, "games.pgn", read_file(fixture("tune_games.pgn")));
    ENGINE quiet = engine_start(dir);
    engine_send(quiet, "tune games.pgn\n");
    ASSERT_GE(engine_wait_for(quiet, "Score delta=", 60000), 0) << quiet.out;
    ASSERT_GE(engine_wait_for(quiet, "\n", 10000, quiet.out.find("Score delta=")), 0);
    engine_send(quiet, "exit\n");
    ASSERT_GE(engine_wait_for(quiet, "evalparam 24 ", 60000), 0) << quiet.out;
    EXPECT_EQ(engine_finish(quiet), 0);
    std::string reference = first_score_line(quiet.out);
    ASSERT_NE(reference, "");

    ENGINE e = engine_start(dir);
    engine_send(e, "tune games.pgn\nhello\n");
    ASSERT_GE(engine_wait_for(e, "Not a tuning command (\"exit\" ends tuning): hello\n", 60000), 0) << e.out;
    size_t mark = e.out.size();
    ASSERT_GE(engine_wait_for(e, "Score delta=", 60000, mark), 0) << e.out;
    engine_send(e, "exit\n");
    ASSERT_GE(engine_wait_for(e, "evalparam 24 ", 60000, mark), 0) << e.out;
    ASSERT_GE(engine_wait_for(e, "(vek)", 10000, e.out.find("evalparam 24 ")), 0) << e.out;
    engine_send(e, "help\n");
    ASSERT_GE(engine_wait_for(e, "Given a pgn file", 10000, e.out.find("evalparam 24 ")), 0) << e.out;
    EXPECT_EQ(engine_finish(e), 0);
    std::string out = e.out;
    EXPECT_EQ(first_score_line(out), reference);
    EXPECT_EQ(first_score_line(run_engine("tune games.pgn\n", dir).out), reference);
    // Every iteration ends with its score line; the best set follows the last.
    size_t last_score = out.rfind("Score delta=");
    auto tail = lines_of(out.substr(last_score));
    ASSERT_GE(tail.size(), 26u);
    for (int n = 0; n < 25; n++) EXPECT_EQ(tail[1 + n].rfind("evalparam " + std::to_string(n) + " ", 0), 0u) << tail[1 + n];
    EXPECT_GE(count_of(out, "Score delta="), 2);
    std::string log = read_file(dir + "/logfile.txt");
    EXPECT_NE(log.find("hello\n"), std::string::npos);
    EXPECT_NE(log.find("exit\n"), std::string::npos);
}

// A last line without its newline is still a line when input ends: it ends
// tuning, and it stops an analysis search (which would otherwise never end).
TEST(InputTranscript, LastLineWithoutItsNewline) {
    std::string dir = scratch_dir();
    write_file(dir, "short.pgn", read_file(fixture("tune_short.pgn")));
    TRANSCRIPT t = run_engine("tune short.pgn\nexit", dir, 60);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(count_of(t.out, "Score delta=0 best=0\n"), 1) << t.out.substr(0, 2000);
    EXPECT_NE(t.out.find("evalparam 24 "), std::string::npos);
    t = run_engine("analyze\nexit", "", 20);
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("(vek.analyze)1. exit\n"), std::string::npos) << t.out.substr(0, 2000);
}

// A run whose last iteration was rejected still ends with the best set in
// force: the one it prints, not the rejected changes.
TEST_F(Tune, EndLeavesTheBestSetInForce) {
    testing::internal::CaptureStdout();
    TUNE_RUN run;
    ASSERT_EQ(tune_begin(fixture("tune_short.pgn").c_str(), &run), 1);
    for (int n = 0; n < 3; n++) tune_iteration(&run);  // the second and third are rejected
    ASSERT_EQ(run.fails, 2);
    EVAL_PARAM *best = eval_param_set_make();
    eval_param_set_copy(best, run.best);
    EXPECT_FALSE(same_cells(eval_params, best));  // the last iteration's rejected set
    tune_end(&run);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(same_cells(eval_params, best));
    eval_param_set_free(best);
}
