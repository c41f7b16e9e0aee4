// Opening a PGN file into the game database: the counting and the recording
// passes of `open`.
#include "pgn/pgn.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "base/print.h"
#include "base/tokens.h"
#include "board/board.h"
#include "pgn/find.h"
#include "pgn/game.h"
#include "pgn/lines.h"
#include "pgn/movetext.h"
#include "pgn/tags.h"

static int pgn_board_set;  // a FEN tag of the file set the board during open

int pgn_open_set_board() { return pgn_board_set; }

// A tag into the fields of a record; values longer than a field are cut to
// what it holds. A name met again overwrites the value: the last one holds.
static void pgn_record_tag(void *context, const PGN_TAG *tag) {
    char *field = pgn_store_tag((GAME_RECORD *)context, tag);
    // The board follows the file's FEN tags as they are read.
    if (field && pgn_tag_is(tag, "FEN")) {
        set_position(field);
        pgn_board_set = 1;
    }
}

// What the counting pass met beside games: a line that began a game, a tag
// or a move; and what the reader leaves out, each with the line it was
// first met on: zero bytes (binary data), tag lines that do not read, and
// tags whose name came before in the same header.
struct PGN_NOTES {
    int text_seen, tag_or_move_seen;
    int64_t zero_bytes, zero_line;
    int64_t bad_tag_lines, bad_tag_line;
    int64_t repeats, repeat_line;
};

static PGN_NOTES pgn_notes;

// The names of one header, as hashes, to find a name met again.
enum { PGN_HEADER_NAMES_MAX = 512 };

struct PGN_HEADER_NAMES {
    int count;
    int repeats;  // of the current line
    uint64_t hash[PGN_HEADER_NAMES_MAX];
};

static void pgn_note_name(void *context, const PGN_TAG *tag) {
    PGN_HEADER_NAMES *names = (PGN_HEADER_NAMES *)context;
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < tag->name_length; i++) h = (h ^ (unsigned char)tag->name[i]) * 1099511628211ull;
    for (int i = 0; i < names->count; i++)
        if (names->hash[i] == h) {
            names->repeats++;
            return;
        }
    if (names->count < PGN_HEADER_NAMES_MAX) names->hash[names->count++] = h;
}

static void pgn_note(int64_t *count, int64_t *first_line, int64_t n, int64_t line) {
    if (n <= 0) return;
    if (*count == 0) *first_line = line;
    *count += n;
}

// One pass over the file. Counting (records nullptr) returns the number of
// games that end in a result marker, and fills pgn_notes; recording fills at
// most `capacity` records with their offsets and tags. A game's offset is the
// position after the last move-text line of the game before it, so that a
// load starts in the state between games. Text with neither a tag nor a move
// before its result marker is no game (a binary file is full of such "games").
static int64_t pgn_pass(GAME_RECORD *records, int64_t capacity) {
    PGN_MACHINE m = {PGN_BETWEEN, 0, {0, 0, 0}};
    PGN_PIECE piece;
    int64_t games = 0, position = 0, line_number = 0;
    GAME_RECORD *current = nullptr;
    int line_is_moves = 0, has_tag = 0;
    int32_t plies = 0;
    static PGN_HEADER_NAMES names;
    names.count = 0;
    if (!records) pgn_notes = PGN_NOTES{};
    while (pgn_reader_next(&piece)) {
        if (piece.first) line_number++;
        if (!records)
            for (const char *p = piece.text, *end = piece.text + piece.length;
                 (p = (const char *)memchr(p, 0, (size_t)(end - p))) != nullptr; p++)
                pgn_note(&pgn_notes.zero_bytes, &pgn_notes.zero_line, 1, line_number);
        int kind = pgn_machine_step(&m, &piece);
        if (kind == PGN_LINE_GAME_START) {
            current = records && games < capacity ? &records[games] : nullptr;
            if (current) {
                *current = GAME_RECORD{};  // it may hold tags of an unfinished game
                current->offset = position;
            }
            if (has_tag || plies > 0) pgn_notes.tag_or_move_seen = 1;
            has_tag = 0;
            plies = 0;
            names.count = 0;
            pgn_notes.text_seen = 1;
            kind = m.state == PGN_MOVES ? PGN_LINE_MOVES : PGN_LINE_TAG;
        }
        if (piece.first) line_is_moves = kind == PGN_LINE_MOVES;
        if (kind == PGN_LINE_TAG) {
            int tags = 0;
            if (records) {
                // Tags of games past the last one counted are of no record.
                pgn_read_tag_line(piece.text, piece.length, current ? pgn_record_tag : nullptr, current, &tags);
            } else {
                names.repeats = 0;
                if (!pgn_read_tag_line(piece.text, piece.length, pgn_note_name, &names, &tags))
                    pgn_note(&pgn_notes.bad_tag_lines, &pgn_notes.bad_tag_line, 1, line_number);
                pgn_note(&pgn_notes.repeats, &pgn_notes.repeat_line, names.repeats, line_number);
            }
            if (tags > 0) has_tag = 1;
        } else if (kind == PGN_LINE_MOVES &&
                   // Counting needs no moves of a game with tags; records keep the count.
                   pgn_scan_for_result(piece.text, piece.length, &m.scan, records || !has_tag ? &plies : nullptr)) {
            if (has_tag || plies > 0) {
                if (current) current->plies = plies;
                games++;
            }
            current = nullptr;
            m.state = PGN_BETWEEN;
            m.skip_line = 1;
        }
        if (piece.last && line_is_moves) position = pgn_reader_position();
        if (records && games >= capacity && m.state == PGN_BETWEEN) break;
    }
    if (has_tag || plies > 0) pgn_notes.tag_or_move_seen = 1;
    return games;
}

static const PGN_PIECE PGN_EMPTY_PIECE = {"", 0, 1, 1};

static void pgn_close_database() {
    find_forget();
    find_loaded(0);
    if (pgn_file) fclose(pgn_file);
    pgn_file = nullptr;
    free(game_db);
    game_db = nullptr;
    game_count = 0;
}

static const char *pgn_plural(int64_t n, const char *one, const char *more) { return n == 1 ? one : more; }

static int pgn_line_number(int64_t line) { return line > INT_MAX ? INT_MAX : (int)line; }

// What the reader left out of the file, each said once.
static void pgn_report_notes(const char *name) {
    const PGN_NOTES &n = pgn_notes;
    if (n.zero_bytes)
        print("%s is opened despite %i zero %s (binary data; the first on line %i): %s read as blanks.\n", name,
              pgn_line_number(n.zero_bytes), pgn_plural(n.zero_bytes, "byte", "bytes"), pgn_line_number(n.zero_line),
              pgn_plural(n.zero_bytes, "it is", "they are"));
    if (n.bad_tag_lines)
        print("%s: %i tag %s text that is no [Name \"value\"] tag, left out (the first on line %i).\n", name,
              pgn_line_number(n.bad_tag_lines), pgn_plural(n.bad_tag_lines, "line holds", "lines hold"),
              pgn_line_number(n.bad_tag_line));
    if (n.repeats)
        print("%s: %i %s a name met before in the same header (the first on line %i): each name keeps its last "
              "value.\n",
              name, pgn_line_number(n.repeats), pgn_plural(n.repeats, "tag repeats", "tags repeat"),
              pgn_line_number(n.repeat_line));
}

int open_pgn(const char *name) {
    pgn_init_separators();
    pgn_board_set = 0;
    // Step 1. A file that is not opened leaves the database as it was; else
    // the old database never outlives its file. Only a regular file is read:
    // the loads seek into it, and a device or a pipe may never end.
    FILE *f = open_regular_file(name, "rb");
    if (!f) {
        print_file_error(name);
        return -1;
    }
    if (!pgn_reader_reset(f, 0) || !pgn_copy_piece(&PGN_EMPTY_PIECE)) {
        print("Not enough memory to read %s.\n", name);
        fclose(f);
        pgn_reader_drop_file();
        return -1;
    }

    // Step 2. The count comes before the old database goes: a binary file
    // without a single game is no PGN file to replace it.
    int64_t count = pgn_pass(nullptr, 0);
    if (count > INT_MAX) count = INT_MAX;
    if (count == 0 && pgn_notes.zero_bytes) {
        print("%s holds binary data and no game: it is not opened, and the database stays as it was.\n", name);
        fclose(f);
        pgn_reader_drop_file();
        return -1;
    }
    pgn_close_database();
    pgn_file = f;

    // Step 3.
    if (count > 0) {
        game_db = (GAME_RECORD *)calloc((size_t)count, sizeof(GAME_RECORD));
        if (!game_db) {
            print("Not enough memory for %i games: no database loaded.\n", (int)count);
            pgn_close_database();
            return 0;
        }
    }
    game_count = (int)count;
    print("%i games loaded.\n", game_count);
    pgn_report_notes(name);
    if (count == 0 && pgn_notes.text_seen && !pgn_notes.tag_or_move_seen)
        print("%s: no game found: no tag line and no move.\n", name);
    if (count == 0) return 0;

    // Step 4.
    if (!pgn_reader_seek(pgn_file, 0)) {
        print("%s: cannot read the file again.\n", name);
        pgn_close_database();
        return -1;
    }
    int64_t recorded = pgn_pass(game_db, count);
    if (recorded < count) {
        // The file changed between the passes: keep only the games found twice.
        game_count = (int)recorded;
    }
    return game_count;
}

void cmd_open() {
    if (token_count != 2) {
        print("Usage: open pgn_file_name\n");
        return;
    }
    // A FEN tag of the file set the board: the game on it is gone, and with
    // it the tags of the game last loaded.
    if (open_pgn(tokens[1]) >= 0 && pgn_open_set_board()) game_forget();
}
