#pragma once
// The round trip behind the PGN fuzz target and its regression test: any
// bytes as a PGN file are opened and each game is loaded; every game that
// loads is saved to a second file, which is opened again, and each saved game
// must load back to the same final position after the same number of plies.
// The book commands then build a book from the bytes, load it and probe it.
// The board must hold after every step.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/session.h"
#include "board/board.h"
#include "board/notation.h"
#include "pgn/pgn.h"
#include "position_check.h"
#include "shell/shell.h"

enum { PGN_CHECK_GAMES_MAX = 12, PGN_CHECK_BYTES_MAX = 16384 };

// A command line through the dispatcher, as if typed.
inline void pgn_check_run(const std::string &line) {
    std::string text = line;
    shell.engine_state = ENGINE_IDLE;
    dispatch(text.c_str());
}

// `dir` is a folder of the caller's own, where the files of the check are written.
inline const char *pgn_check(const uint8_t *data, size_t size, const std::string &dir) {
    if (size > PGN_CHECK_BYTES_MAX) return nullptr;
    std::string in = dir + "/in.pgn", out = dir + "/out.pgn", book = dir + "/book.bin";
    FILE *f = fopen(in.c_str(), "wb");
    if (!f) return "cannot write the input file";
    fwrite(data, 1, size, f);
    fclose(f);
    remove(out.c_str());
    remove(book.c_str());
    notation = NOTATION_SAN;
    set_position(nullptr);

    struct LOADED {
        HASHKEY key;
        int plies;
    };
    std::vector<LOADED> saved;
    int games = open_pgn(in.c_str());
    if (const char *fault = position_fault()) return fault;
    for (int g = 1; g <= games && g <= PGN_CHECK_GAMES_MAX; g++) {
        if (!load_game(g, nullptr, nullptr)) continue;
        if (const char *fault = position_fault()) return fault;
        int plies = game_moves_made();
        HASHKEY key = board.hashkey;
        pgn_check_run("save " + out);
        if (game_moves_made() != plies || board.hashkey != key) return "save changed the game";
        // A game cut at the game stack's size is saved as unfinished: it does not read back whole.
        if (!pgn_loaded_game_cut()) saved.push_back({key, plies});
        else saved.push_back({0, -1});
    }
    if (!saved.empty()) {
        if (open_pgn(out.c_str()) != (int)saved.size()) return "the saved file holds another number of games";
        for (size_t i = 0; i < saved.size(); i++) {
            if (!load_game((int)i + 1, nullptr, nullptr)) return "a saved game does not load";
            if (const char *fault = position_fault()) return fault;
            if (saved[i].plies < 0) continue;
            if (game_moves_made() != saved[i].plies) return "a saved game loads another number of plies";
            if (board.hashkey != saved[i].key) return "a saved game loads to another position";
        }
    }

    pgn_check_run("bookc " + in + " " + book + " 1 12 -1");
    if (const char *fault = position_fault()) return fault;
    pgn_check_run("bookl " + book);
    for (int g = 1; g <= game_count && g <= 3; g++) {
        if (!load_game(g, nullptr, nullptr)) continue;
        while (game_moves_made() > 0) {
            pgn_check_run("bookp");
            if (const char *fault = position_fault()) return fault;
            unmake_move();
            if (game_moves_made() % 4 == 0) break;  // a few positions of each game are enough
        }
    }
    set_position(nullptr);
    return nullptr;
}
