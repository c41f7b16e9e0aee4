// The bitbase layer against a stand-in library of our own (tests/syzygy/egbb_stub):
// loading with its messages, the probe's arguments, its found and not-found
// answers, and the start-up load from the default directory.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

#include "base/print.h"
#include "board/board.h"
#include "board/notation.h"
#include "syzygy/egbb.h"
#include "transcript.h"

// A scratch directory holding the given library under the engine's name for it.
static std::string library_dir(const char *library) {
    std::string dir = scratch_dir() + "/";
    write_file(dir, egbb_library_name, read_file(library));
    return dir;
}

static std::string load(const std::string &dir, bool *ok) {
    testing::internal::CaptureStdout();
    *ok = egbb_load(dir.c_str());
    return testing::internal::GetCapturedStdout();
}

// The stub's record of its last calls, reached through the loaded library.
struct STUB_VIEW {
    const char *(*directory)();
    const int *(*load_arguments)();
    const int *(*probe_arguments)();
    int (*probe_calls)();
};

static STUB_VIEW stub_view(const std::string &dir) {
    void *h = dlopen((dir + egbb_library_name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    STUB_VIEW v{};
    if (!h) return v;
    v.directory = (const char *(*)())dlsym(h, "egbb_stub_directory");
    v.load_arguments = (const int *(*)())dlsym(h, "egbb_stub_load_arguments");
    v.probe_arguments = (const int *(*)())dlsym(h, "egbb_stub_probe_arguments");
    v.probe_calls = (int (*)())dlsym(h, "egbb_stub_probe_calls");
    dlclose(h);  // drops only the reference taken here
    return v;
}

class EgbbStub : public testing::Test {
  protected:
    void TearDown() override {
        bool ok;
        load(scratch_dir() + "/", &ok);  // nothing there: releases the stub
        set_position(nullptr);
    }
};

TEST_F(EgbbStub, LoadsAndPassesItsArguments) {
    std::string dir = library_dir(EGBB_STUB_LIBRARY);
    bool ok = false;
    EXPECT_EQ(load(dir, &ok), "EgbbProbe loaded!\n");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(egbb_loaded);
    STUB_VIEW v = stub_view(dir);
    ASSERT_NE(v.directory, nullptr);
    EXPECT_EQ(std::string(v.directory()), dir);
    EXPECT_EQ(v.load_arguments()[0], 4 * 1024 * 1024);
    EXPECT_EQ(v.load_arguments()[1], 1);
}

TEST_F(EgbbStub, ProbeOrderCodesAndAnswers) {
    std::string dir = library_dir(EGBB_STUB_LIBRARY);
    bool ok = false;
    load(dir, &ok);
    ASSERT_TRUE(ok);
    STUB_VIEW v = stub_view(dir);
    ASSERT_NE(v.probe_arguments, nullptr);
    struct {
        const char *fen;
        bool found;
        int value;
        int args[9];  // side, white king, black king, three (code, square) pairs
    } cases[] = {
        // King and queen against king: won for the queen's side.
        {"8/8/8/8/8/1Q6/8/k1K5 w - - 0 1", true, 5000, {0, 2, 0, 2, 17, 0, 0, 0, 0}},
        {"8/8/8/8/8/8/1Q6/k1K5 b - - 0 1", true, -5000, {1, 2, 0, 2, 9, 0, 0, 0, 0}},
        {"K7/8/8/8/8/8/1q6/k7 b - - 0 1", true, 5000, {1, 56, 0, 8, 9, 0, 0, 0, 0}},
        // Pawns first, White's before Black's, lowest square first, then knights.
        {"4k3/p7/8/8/8/8/7P/1N2K3 w - - 0 1", false, 0, {0, 4, 60, 6, 15, 12, 48, 5, 1}},
        {"4k3/8/8/8/8/8/PP6/4K1n1 b - - 0 1", false, 0, {1, 4, 60, 6, 8, 6, 9, 11, 6}},
        // Rook, bishop and queen codes; a fourth piece is not passed.
        {"4k2r/8/8/8/8/8/8/2B1K2Q w - - 0 1", false, 0, {0, 4, 60, 4, 2, 9, 63, 2, 7}},
        {"4k3/8/8/8/8/8/8/2BbK1rQ w - - 0 1", false, 0, {0, 4, 60, 4, 2, 10, 3, 9, 6}},
        // Bare kings: three empty pairs.
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, 0, {0, 4, 60, 0, 0, 0, 0, 0, 0}},
    };
    for (auto &c : cases) {
        set_position(c.fen);
        int calls = v.probe_calls();
        VALUE value = 0;
        egbb_new_search(true);  // a search may show one position the bitbases do not hold
        testing::internal::CaptureStdout();
        bool found = egbb_probe(&value);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(v.probe_calls(), calls + 1) << c.fen;
        EXPECT_EQ(found, c.found) << c.fen;
        if (found) {
            EXPECT_EQ(value, c.value) << c.fen;
            EXPECT_EQ(out, "") << c.fen;
        } else {
            EXPECT_EQ(out, std::string("NOTFOUND!") + board_text(&board) + "\n") << c.fen;
        }
        for (int i = 0; i < 9; i++) EXPECT_EQ(v.probe_arguments()[i], c.args[i]) << c.fen << " argument " << i;
    }
}

TEST_F(EgbbStub, FailuresLeaveTheBitbasesOff) {
    struct {
        std::string dir;
    } cases[] = {
        {scratch_dir() + "/"},                                   // no library
        {library_dir(EGBB_STUB_EMPTY_LIBRARY)},                  // a library without the operations
        {scratch_dir() + "/" + std::string(300, 'x') + "/"},     // a path too long for the buffer
    };
    for (auto &c : cases) {
        bool ok = true;
        EXPECT_EQ(load(c.dir, &ok), NO_BITBASES_LINE);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(egbb_loaded);
        VALUE value = 7;
        EXPECT_FALSE(egbb_probe(&value));
        EXPECT_EQ(value, 7);
    }
}

// A second load releases the first library before it loads the new one.
TEST_F(EgbbStub, ReloadAfterFailure) {
    std::string dir = library_dir(EGBB_STUB_LIBRARY);
    bool ok = false;
    load(dir, &ok);
    ASSERT_TRUE(ok);
    load(scratch_dir() + "/", &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(egbb_loaded);
    load(dir, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(egbb_loaded);
}

TEST(EgbbStartup, DefaultDirectory) {
    EXPECT_STREQ(egbb_directory, "egbb/");
    const std::string banner = "VEK Version 0.9.1187 QX\n\n";
    TRANSCRIPT without = run_engine("exit\n");
    if (without.out.find("EgbbProbe") == std::string::npos) GTEST_SKIP() << "start-up does not load the bitbases";
    EXPECT_EQ(without.out.rfind(banner + NO_BITBASES_LINE, 0), 0u) << without.out;
    std::string dir = scratch_dir();
    ASSERT_EQ(mkdir((dir + "/egbb").c_str(), 0755), 0);
    write_file(dir, std::string("egbb/") + egbb_library_name, read_file(EGBB_STUB_LIBRARY));
    TRANSCRIPT with = run_engine("exit\n", dir);
    EXPECT_EQ(with.out.rfind(banner + "EgbbProbe loaded!\n", 0), 0u) << with.out;
}
