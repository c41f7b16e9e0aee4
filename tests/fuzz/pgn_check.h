#pragma once
// The round trip behind the PGN fuzz target and its regression test: any
// bytes as a PGN file are opened and each game is loaded; every game that
// loads is saved to a second file, which is opened again, and each saved game
// must load back to the same final position after the same number of plies,
// with the tags it was saved with. Each load must find the tags `open`
// recorded for the game, and the saved file must name each tag once a game.
// The book commands then build a book from the bytes, load it and probe it.
// The board must hold after every step.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/session.h"
#include "board/board.h"
#include "board/notation.h"
#include "pgn/game.h"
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

// The tags of the game the board holds: as `load` read them, as `open`
// recorded them, and whether its moves are still those loaded.
struct PGN_CHECK_TAGS {
    std::vector<std::pair<std::string, std::string>> list;
    GAME_RECORD record;
    int changed, left_out;
    const std::string *value(const std::string &name) const {
        for (const auto &t : list)
            if (t.first == name) return &t.second;
        return nullptr;
    }
};

inline PGN_CHECK_TAGS pgn_check_tags() {
    PGN_CHECK_TAGS t;
    for (int i = 0; i < game_tag_count(); i++) t.list.push_back({game_tag_name(i), game_tag_value(i)});
    t.record = game_tags;
    t.changed = game_is_changed();
    t.left_out = game_tags_left_out();
    return t;
}

static const char *const PGN_CHECK_ROSTER[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};

// Each name once, and the fields `open` recorded hold what `load` read, cut
// to their size: one rule for a repeated name in both.
inline const char *pgn_check_record_agrees(const PGN_CHECK_TAGS &t) {
    std::set<std::string> names;
    for (const auto &tag : t.list)
        if (!names.insert(tag.first).second) return "a tag name twice in the loaded game";
    const struct {
        const char *name;
        const char *field;
        size_t size;
    } fields[] = {{"Event", t.record.Event, 128}, {"Site", t.record.Site, 128},     {"Date", t.record.Date, 128},
                  {"Round", t.record.Round, 128}, {"White", t.record.White, 128},   {"Black", t.record.Black, 128},
                  {"Result", t.record.Result, 128}, {"FEN", t.record.FEN, 128},     {"ECO", t.record.ECO, 16}};
    for (const auto &f : fields) {
        const std::string *v = t.value(f.name);
        if (!v && t.left_out) continue;  // a header too large for the loaded tags
        std::string want = v ? v->substr(0, f.size - 1) : "";
        if (want != f.field) return "open and load read a tag differently";
    }
    return nullptr;
}

static inline int pgn_check_is_roster(const std::string &name) {
    for (const char *r : PGN_CHECK_ROSTER)
        if (name == r) return 1;
    return 0;
}

// The tags other than the roster and the position's, which save writes as
// the game had them (less those of the moves once the moves changed).
inline std::vector<std::pair<std::string, std::string>> pgn_check_other_tags(const PGN_CHECK_TAGS &t, int drop_moves) {
    std::vector<std::pair<std::string, std::string>> other;
    for (const auto &tag : t.list) {
        if (pgn_check_is_roster(tag.first) || tag.first == "SetUp" || tag.first == "FEN") continue;
        if (drop_moves && (tag.first == "PlyCount" || tag.first == "Termination")) continue;
        other.push_back(tag);
    }
    return other;
}

// What a saved game reads back with, against the tags it was saved from.
inline const char *pgn_check_saved_tags(const PGN_CHECK_TAGS &was, const PGN_CHECK_TAGS &now) {
    // A header cut to what the loaded game holds is written as it was kept.
    if (was.left_out || was.list.size() + 10 > GAME_TAGS_MAX) return nullptr;
    const char *fields[] = {was.record.Event, was.record.Site, was.record.Date, was.record.Round,
                            was.record.White, was.record.Black};
    for (int i = 0; i < 6; i++) {
        const std::string *v = was.value(PGN_CHECK_ROSTER[i]);
        std::string want = v ? *v : fields[i];
        if (want.empty()) want = i == 2 ? "????.??.??" : "?";
        const std::string *got = now.value(PGN_CHECK_ROSTER[i]);
        if (!got || *got != want) return "a saved roster tag reads back with another value";
    }
    const std::string *result = now.value("Result");
    if (!result || (*result != "1-0" && *result != "0-1" && *result != "1/2-1/2" && *result != "*"))
        return "a saved game reads back without a result marker in its Result tag";
    if (pgn_check_other_tags(was, was.changed) != pgn_check_other_tags(now, 0))
        return "a saved game reads back with other tags";
    return nullptr;
}

// No header of the file names a tag twice.
inline const char *pgn_check_names_once(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::set<std::string> names;
    char line[1 << 16];
    while (fgets(line, sizeof line, f)) {
        if (line[0] != '[') {
            names.clear();
            continue;
        }
        const char *end = strchr(line, ' ');
        if (end && !names.insert(std::string(line + 1, (size_t)(end - line - 1))).second) {
            fclose(f);
            return "save wrote a tag name twice";
        }
    }
    fclose(f);
    return nullptr;
}

// Loads game `number` as the `load` command does; 0 when it was refused.
inline int pgn_check_load(int number) {
    game_forget();
    pgn_check_run("load " + std::to_string(number));
    return game_is_loaded();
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
        PGN_CHECK_TAGS tags;
    };
    std::vector<LOADED> saved;
    int games = open_pgn(in.c_str());
    if (const char *fault = position_fault()) return fault;
    for (int g = 1; g <= games && g <= PGN_CHECK_GAMES_MAX; g++) {
        if (!pgn_check_load(g)) continue;
        if (const char *fault = position_fault()) return fault;
        PGN_CHECK_TAGS tags = pgn_check_tags();
        if (const char *fault = pgn_check_record_agrees(tags)) return fault;
        int plies = game_moves_made();
        HASHKEY key = board.hashkey;
        pgn_check_run("save " + out);
        if (game_moves_made() != plies || board.hashkey != key) return "save changed the game";
        // A game cut at the game stack's size is saved as unfinished: it does not read back whole.
        if (!pgn_loaded_game_cut()) saved.push_back({key, plies, tags});
        else saved.push_back({0, -1, tags});
    }
    if (!saved.empty()) {
        if (const char *fault = pgn_check_names_once(out)) return fault;
        if (open_pgn(out.c_str()) != (int)saved.size()) return "the saved file holds another number of games";
        for (size_t i = 0; i < saved.size(); i++) {
            if (!pgn_check_load((int)i + 1)) return "a saved game does not load";
            if (const char *fault = position_fault()) return fault;
            PGN_CHECK_TAGS tags = pgn_check_tags();
            if (const char *fault = pgn_check_record_agrees(tags)) return fault;
            if (saved[i].plies < 0) continue;
            if (game_moves_made() != saved[i].plies) return "a saved game loads another number of plies";
            if (board.hashkey != saved[i].key) return "a saved game loads to another position";
            if (const char *fault = pgn_check_saved_tags(saved[i].tags, tags)) return fault;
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
    game_forget();
    return nullptr;
}
