// `testeval`: records, messages, the failure listing and the summary line.
#include <gtest/gtest.h>

#include <string>

#include "base/print.h"
#include "board/board.h"
#include "board/notation.h"
#include "board/perft.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "shell/commands.h"
#include "shell/shell.h"
#include "transcript.h"

struct TESTEVAL_RUN {
    std::string out, err;
};

static TESTEVAL_RUN testeval_file(const std::string &text) {
    std::string dir = scratch_dir();
    write_file(dir, "t.epd", text);
    std::string line = "testeval " + dir + "/t.epd";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dispatch(line.c_str());
    TESTEVAL_RUN r;
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

class TestEval : public testing::Test {
  protected:
    void SetUp() override {
        shell.mode = MODE_CONSOLE;
        install_commands();
    }
    void TearDown() override {
        shell.game_over = 0;
        set_position(nullptr);
    }
};

static const char START_RECORD[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id start;\n";

TEST_F(TestEval, Records) {
    struct {
        std::string file;
        std::string out;
    } cases[] = {
        {START_RECORD, "score=1/1 100.0%\n"},
        {"", "score=0/0 0.0%\n"},
        // Short records count as positions but never pass.
        {std::string(START_RECORD) + "8/8 w - -\n", "Bad epd record at position 2: 8/8 w - -\nscore=1/2 50.0%\n"},
        // A finished game prints its result line and is still evaluated.
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3\n", "0-1 {Black mates}\nscore=1/1 100.0%\n"},
        // The FEN stops after five tokens; the id is the token after the last "id".
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 id x id kiwi\n", "score=1/1 100.0%\n"},
        // A line longer than the record buffer stays one record.
        {"8/8/8/4k3/8/8/2K5/1R6 w - - 0 1 c0 " + std::string(700, 'x') + "\n", "score=1/1 100.0%\n"},
    };
    for (auto &c : cases) {
        TESTEVAL_RUN r = testeval_file(c.file);
        EXPECT_EQ(r.out, c.out) << c.file;
        EXPECT_EQ(shell.engine_state, ENGINE_IDLE);
    }
}

TEST_F(TestEval, UsageAndMissingFile) {
    testing::internal::CaptureStdout();
    dispatch("testeval");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Usage: test file_name\n");
    testing::internal::CaptureStderr();
    dispatch("testeval no-such-file.epd");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no-such-file.epd: No such file or directory\n");
}

// A Black half that no longer mirrors the White one shows in the listing.
TEST_F(TestEval, ListsAsymmetricPositions) {
    piece_square[BLACK][KNIGHT][57] += 50;  // b8
    eval_cache_clear();
    TESTEVAL_RUN r = testeval_file(START_RECORD);
    set_position(nullptr);
    VALUE old_value = evaluate();  // still the broken table, as in the test
    flip_position();
    VALUE new_value = evaluate();
    std::string listing = "id start; failed, old=" + std::string(value_text(old_value));
    listing += " new=" + std::string(value_text(new_value)) + "\n";
    listing += "fen=rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - \n" + std::string(board_text(&board));
    eval_params_changed();
    EXPECT_EQ(r.out, listing + "score=0/1 0.0%\n");
}

// The id of a listing is the token after the record's last "id", empty when
// "id" ends the record or is missing.
TEST_F(TestEval, IdOfAFailedRecord) {
    piece_square[BLACK][KNIGHT][57] += 50;  // b8
    eval_cache_clear();
    struct {
        const char *record;
        const char *first_line;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 id x id kiwi\n", "id kiwi failed"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id a id\n", "id  failed"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n", "id  failed"},
    };
    for (auto &c : cases) {
        TESTEVAL_RUN r = testeval_file(c.record);
        EXPECT_EQ(r.out.rfind(c.first_line, 0), 0u) << r.out;
    }
    eval_params_changed();
}

// Changing the White piece-square table through evalparam keeps the test passing.
TEST_F(TestEval, PassesAfterEvalparamOne) {
    EVAL_PARAM *saved = eval_param_set_make();
    eval_param_set_copy(saved, eval_params);
    std::string line = "evalparam 1";
    for (int i = 0; i < 6 * 64; i++) line += " " + std::to_string((i * 37) % 23 - 11);
    testing::internal::CaptureStdout();
    dispatch(line.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    TESTEVAL_RUN r = testeval_file(std::string(START_RECORD) +
                                   "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10\n");
    EXPECT_EQ(r.out, "score=2/2 100.0%\n");
    eval_param_set_copy(eval_params, saved);
    eval_param_set_free(saved);
}
