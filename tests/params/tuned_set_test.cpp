// The shipped parameter file: every line is an `evalparam` line that the
// engine takes without a word, as VEK.ini and through `source`, and it moves
// the evaluation while the built-in defaults stay as they are.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "eval/params.h"
#include "param_check.h"
#include "transcript.h"

static const std::string TUNED_FILE = std::string(VEK_SOURCE_DIR) + "/params/tuned.ini";

// The tempo row of the file, as the engine prints a VALUE.
static std::string tuned_tempo_text(const std::string &text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        int row = -1, value = 0;
        if (sscanf(line.c_str(), "evalparam %d %d", &row, &value) == 2 && row == 24) {
            char buf[32];
            snprintf(buf, sizeof buf, "%+.2f", value / 100.0);
            return buf;
        }
    }
    return "?";
}

TEST(TunedParameters, FileHasOneLinePerRow) {
    std::string text = read_file(TUNED_FILE);
    std::istringstream in(text);
    int expected = 0;
    for (std::string line; std::getline(in, line); expected++) {
        // Every row carries exactly its cell count.
        EXPECT_EQ(full_evalparam_row(line), expected) << line;
    }
    // The rows of the fixed design's evaluation, all of them; the rows
    // appended after them keep their defaults under this file.
    EXPECT_EQ(expected, EVAL_PARAM_DESIGN_ROWS);
}

TEST(TunedParameters, LoadsSilentlyAsIniAndBySource) {
    const std::string text = read_file(TUNED_FILE);
    const std::string tempo = tuned_tempo_text(text);
    const std::string fen = "setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n";

    // Built-in weights: the start position is worth the default tempo.
    TRANSCRIPT plain = run_engine("eval\n" + fen + "eval\nexit\n");
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(after_banner(plain.out).rfind("(vek)1. +0.10\n", 0), 0u) << plain.out;

    // As VEK.ini: nothing printed, the start position is worth the file's tempo.
    std::string dir = scratch_dir();
    write_file(dir, "VEK.ini", text);
    TRANSCRIPT ini = run_engine("eval\n" + fen + "eval\nexit\n", dir);
    ASSERT_EQ(ini.status, 0);
    EXPECT_EQ(after_banner(ini.out).rfind("(vek)1. " + tempo + "\n", 0), 0u) << ini.out;

    // Through source at the console: the same values as from VEK.ini.
    std::string dir2 = scratch_dir();
    write_file(dir2, "tuned.ini", text);
    TRANSCRIPT src = run_engine("source tuned.ini\neval\n" + fen + "eval\nexit\n", dir2);
    ASSERT_EQ(src.status, 0);
    std::string s = after_banner(src.out), i = after_banner(ini.out);
    EXPECT_EQ(s.rfind("(vek)1. ", 0), 0u) << src.out;
    EXPECT_EQ(s.substr(8), i) << src.out;  // the prompt of the source line, then the same output

    // The fitted weights judge the middle-game position otherwise.
    EXPECT_NE(i, after_banner(plain.out));
    EXPECT_EQ(i.find("Invalid"), std::string::npos);
    EXPECT_EQ(i.find("Illegal"), std::string::npos);
}
