#pragma once
// What the book tests share: records laid out by hand, the key of a child
// position formed from FEN keys, and the fixture that opens such bytes as the
// book in the start position and puts the book's settings back afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/makemove.h"
#include "book/choice.h"
#include "book/vek.h"
#include "search/root.h"
#include "shell/shell.h"
#include "transcript.h"

inline constexpr char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

inline int sq(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
inline MOVE mv(const char *text) { return make_move_word(sq(text), sq(text + 2)); }

// The bytes of a record, laid out by hand.
inline std::string record_bytes(uint64_t key, int wins, int losses, int draws) {
    std::string s;
    for (int i = 0; i < 8; i++) s += (char)(unsigned char)(key >> (8 * i));
    for (int v : {wins, losses, draws, 0}) {
        s += (char)(unsigned char)((uint16_t)v & 0xff);
        s += (char)(unsigned char)((uint16_t)v >> 8);
    }
    return s;
}

// The key of the position after `move` from the current one, formed from
// FEN keys rather than by the probe's code.
inline uint64_t child_key(MOVE move) {
    uint64_t parent = board.hashkey;
    make_move(move);
    uint64_t child = board.hashkey;
    unmake_move();
    return (child & 0x0000ffffffffffffULL) | (parent & 0xffff000000000000ULL);
}

class Book : public testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        dir = scratch_dir();
        shell.mode = MODE_CONSOLE;
        install_commands();
        set_position(START_FEN);
        build_root_list();
    }
    void TearDown() override {
        if (book_file) fclose(book_file);
        book_file = nullptr;
        book_on = 1;
        book_settings.best = book_settings.depth = 0;
        shell.mode = MODE_CONSOLE;
        shell.engine_state = ENGINE_IDLE;
        install_commands();
        set_position(nullptr);
    }
    // Writes the bytes to a file in the scratch directory and opens it as the book.
    void open_book(const std::string &bytes) {
        write_file(dir, "b.bin", bytes);
        FILE *f = fopen((dir + "/b.bin").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // Records in no order: the probe reads them all.
        book_use_file(f, BOOK_KIND_VEK_LIST, (long long)(bytes.size() / BOOK_RECORD_SIZE));
    }
    static std::string probe_output(int *answer = nullptr) {
        testing::internal::CaptureStdout();
        int a = book_probe();
        if (answer) *answer = a;
        return testing::internal::GetCapturedStdout();
    }
};
