// The position and PGN fuzzers' seeds and the inputs they found, replayed
// through their checks (tests/fuzz/position_check.h, tests/fuzz/pgn_check.h)
// in every run of the suite.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "board/board.h"
#include "pgn_check.h"
#include "position_check.h"
#include "transcript.h"

// Both tests feed stored files, byte for byte, to a check that returns null when everything held
// or a text naming the first fault. A missing folder ends the test at once, while a fault is only
// recorded, so the remaining files still run. The engine's board is global and shared by all
// inputs, so each test resets it at the end.
TEST(FuzzRegressions, PositionInputs) {
    int files = 0;
    for (const char *folder : {"seeds", "regressions"}) {
        std::string dir = std::string(VEK_SOURCE_DIR) + "/tests/fuzz/" + folder + "/position";
        DIR *d = opendir(dir.c_str());
        ASSERT_NE(d, nullptr) << dir;
        for (dirent *entry; (entry = readdir(d));) {
            // Also drops the "." and ".." entries that readdir returns, which would otherwise
            // count as inputs.
            if (entry->d_name[0] == '.') continue;
            std::string data = read_file(dir + "/" + entry->d_name);
            EXPECT_EQ(position_check((const uint8_t *)data.data(), data.size()), nullptr) << folder << "/" << entry->d_name;
            files++;
        }
        closedir(d);
    }
    // Without this floor, emptied folders would pass with nothing checked; the count spans both.
    EXPECT_GE(files, 10);
    set_position(nullptr);
}

TEST(FuzzRegressions, PgnInputs) {
    // One folder serves every input, since pgn_check rewrites in.pgn and removes the old out.pgn
    // and book.bin before it starts.
    std::string work = scratch_dir();
    int files = 0;
    for (const char *folder : {"seeds", "regressions"}) {
        std::string dir = std::string(VEK_SOURCE_DIR) + "/tests/fuzz/" + folder + "/pgn";
        DIR *d = opendir(dir.c_str());
        ASSERT_NE(d, nullptr) << dir;
        for (dirent *entry; (entry = readdir(d));) {
            if (entry->d_name[0] == '.') continue;
            std::string data = read_file(dir + "/" + entry->d_name);
            testing::internal::CaptureStdout();
            const char *fault = pgn_check((const uint8_t *)data.data(), data.size(), work);
            // Ends the capture before the expectation, so that a failure message still reaches the
            // terminal.
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(fault, nullptr) << folder << "/" << entry->d_name << ": " << fault;
            files++;
        }
        closedir(d);
    }
    EXPECT_GE(files, 10);
    // pgn_check resets the board itself only when it runs to its end, not when it returns a fault.
    set_position(nullptr);
}
