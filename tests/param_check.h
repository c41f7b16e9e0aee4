#pragma once
// Helpers of the parameter tests: comparing two parameter sets cell by cell,
// and a fixture that keeps the default table and puts it back after each test.

#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/params.h"
#include "shell/shell.h"

inline int param_cells(const EVAL_PARAM *row) {
    return row->dims == 0 ? 1 : row->dims == 1 ? row->size1 : row->size1 * row->size2;
}

// The shapes come from the live table.
inline bool same_cells(const EVAL_PARAM *a, const EVAL_PARAM *b) {
    for (int n = 0; n < EVAL_PARAM_ROWS; n++)
        for (int i = 0; i < param_cells(&eval_params[n]); i++)
            if (a[n].values[i] != b[n].values[i]) return false;
    return true;
}

class DefaultParamsTest : public testing::Test {
  protected:
    EVAL_PARAM *defaults = nullptr;
    void SetUp() override {
        shell.mode = MODE_CONSOLE;
        install_commands();
        defaults = eval_param_set_make();
        ASSERT_NE(defaults, nullptr);
        eval_param_set_copy(defaults, eval_params);
    }
    void TearDown() override {
        eval_param_set_copy(eval_params, defaults);
        eval_param_set_free(defaults);
        set_position(nullptr);
    }
};
