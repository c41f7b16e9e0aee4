#pragma once
// Helpers of the parameter tests: comparing two parameter sets cell by cell,
// and a fixture that keeps the default table and puts it back after each test.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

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

// The row number of a parameter file's `evalparam` line (-1 when it is none),
// with a failure when the line does not carry exactly its row's cell count.
inline int full_evalparam_row(const std::string &line) {
    int row = -1;
    if (sscanf(line.c_str(), "evalparam %d", &row) != 1 || row < 0 || row >= EVAL_PARAM_ROWS) {
        ADD_FAILURE() << "not an evalparam line of the table: " << line;
        return -1;
    }
    std::istringstream words(line);
    std::string w;
    int count = -2;  // the word evalparam and the row number
    while (words >> w) count++;
    EXPECT_EQ(count, param_cells(&eval_params[row])) << "row " << row;
    return row;
}

// Keeps the live table's cells and puts them back after each test.
class SavedParamsTest : public testing::Test {
  protected:
    EVAL_PARAM *saved = nullptr;
    void SetUp() override {
        saved = eval_param_set_make();
        ASSERT_NE(saved, nullptr);
        eval_param_set_copy(saved, eval_params);
    }
    void TearDown() override {
        eval_param_set_copy(eval_params, saved);
        eval_param_set_free(saved);
        set_position(nullptr);
    }
};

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
