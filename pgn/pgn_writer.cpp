// The PGN writer: `save` appends the current game to a PGN file.
#include <cstdio>
#include <cstring>

#include "base/files.h"
#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "pgn/game.h"
#include "pgn/pgn.h"

// Move-text lines are ended once they reach this length.
enum { PGN_LINE_BREAK = 70 };

// Splits a result text such as "1-0 {White mates}" into its marker and its
// comment (empty when it has none).
static void pgn_split_result(const char *text, char *marker, size_t marker_size, const char **comment) {
    const char *blank = strchr(text, ' ');
    size_t n = blank ? (size_t)(blank - text) : strlen(text);
    if (n >= marker_size) n = marker_size - 1;
    memcpy(marker, text, n);
    marker[n] = 0;
    *comment = blank ? blank + 1 : "";
}

// The FEN of the board's position; its castling field is X-FEN, which reads
// as plain FEN for every standard position.
static void pgn_position_fen(char *fen, size_t size) { snprintf(fen, size, "%s", board_fen(0)); }

static const char PGN_START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Writes the move text of the game history up to `top`, from the position
// last set up, where the board stands: each move is written in the position
// it is played from, and played again.
static void pgn_write_moves(FILE *f, const char *result, GAME_ENTRY *top) {
    // Room for the longest move number a FEN can give and a move past the break.
    char line[PGN_LINE_BREAK + 64];
    size_t length = 0;
    int first = 1;
    while (board.game_top < top) {
        MOVE m = board.game_top->move;
        const char *text = move_text(m);
        if (first)
            length = (size_t)snprintf(line, sizeof line, "%d.%s%s ", (int)board.move_count,
                                      board.side_to_move == BLACK ? ".." : "", text);
        else if (board.side_to_move == WHITE)
            length += (size_t)snprintf(line + length, sizeof line - length, "%d.%s ", (int)board.move_count, text);
        else
            length += (size_t)snprintf(line + length, sizeof line - length, "%s ", text);
        if (length >= sizeof line) length = sizeof line - 1;
        if (!make_move(m)) break;  // cannot happen: every move was played before
        if (!first && length >= PGN_LINE_BREAK) {
            fprintf(f, "%s\n", line);
            length = 0;
            line[0] = 0;
        }
        first = 0;
    }
    if (first) line[0] = 0;
    fprintf(f, "%s%s\n\n", line, result);
}

// A tag line, the value's double quotes and backslashes escaped.
static void pgn_write_tag(FILE *f, const char *name, const char *value) {
    fprintf(f, "[%s \"", name);
    for (const char *p = value; *p; p++) {
        if (*p == '"' || *p == '\\') fputc('\\', f);
        fputc(*p, f);
    }
    fprintf(f, "\"]\n");
}

static const char *const PGN_ROSTER[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};

// Tags that describe the moves and so no longer hold once they change.
static int pgn_tag_of_the_moves(const char *name) { return !strcmp(name, "PlyCount") || !strcmp(name, "Termination"); }

// The header: the seven roster tags in their order, with "?" (a date of
// "????.??.??") where a value is unknown, SetUp and FEN for a game that does
// not start from the initial position, then the other tags the loaded game
// was read with, in their order, except those describing moves that changed.
// Each name is written once: the loaded game holds each name once.
static void pgn_write_header(FILE *f, const char *fen) {
    const char *fields[] = {game_tags.Event, game_tags.Site, game_tags.Date,  game_tags.Round,
                            game_tags.White, game_tags.Black, game_tags.Result};
    int loaded = game_is_loaded();
    for (int i = 0; i < 7; i++) {
        // The loaded value is whole where the record holds 127 characters; a
        // header too large to keep a roster tag still has it in the record.
        const char *value = loaded && i < 6 ? game_tag(PGN_ROSTER[i]) : nullptr;
        if (!value) value = fields[i];
        if (!value[0]) value = !strcmp(PGN_ROSTER[i], "Date") ? "????.??.??" : "?";
        pgn_write_tag(f, PGN_ROSTER[i], value);
    }
    // Castling rooks off their corners make a Chess960 game whatever the setting.
    const int chess960_game = chess960 || board.castle.any_960;
    if (chess960_game) pgn_write_tag(f, "Variant", "Chess960");
    if (fen[0]) {
        pgn_write_tag(f, "SetUp", "1");
        pgn_write_tag(f, "FEN", fen);
    }
    int changed = loaded && game_is_changed();
    for (int i = 0; i < game_tag_count(); i++) {
        const char *name = game_tag_name(i);
        int skip = !strcmp(name, "SetUp") || !strcmp(name, "FEN") || (changed && pgn_tag_of_the_moves(name)) ||
                   (!strcmp(name, "Variant") && (chess960_game || pgn_variant_is_chess960(game_tag_value(i))));
        for (const char *roster : PGN_ROSTER) skip |= !strcmp(name, roster);
        if (!skip) pgn_write_tag(f, name, game_tag_value(i));
    }
    fprintf(f, "\n");
}

// A file whose last line has no line end gets one, so that the game's first
// tag starts a line of its own instead of ending the last line of the file.
static void pgn_start_fresh_line(FILE *f) {
    if (fseeko(f, 0, SEEK_END) != 0 || ftello(f) <= 0 || fseeko(f, -1, SEEK_END) != 0) return;
    int last = getc(f);
    fseeko(f, 0, SEEK_END);
    if (last != '\n' && last != '\r' && last != EOF) fputc('\n', f);
}

void cmd_save() {
    if (token_count != 2) {
        print("Usage: save file_name\n");
        return;
    }
    // Step 1.
    const char *name = tokens[1];
    FILE *f = open_regular_file(name, "a+");
    if (!f) {
        print_file_error(name);
        return;
    }
    pgn_start_fresh_line(f);

    // A loaded game is saved whole, wherever the board stands in it.
    int ahead = game_line_to_end();

    // Step 2. The Result tag holds the bare marker, and the move text ends in
    // the comment and then the marker, so that other programs read both.
    // A loaded game that the rules did not end (resigned, agreed, lost on
    // time) keeps the result it was loaded with.
    game_end(0);
    char marker[16];
    const char *comment;
    pgn_split_result(game_result_text(game_result), marker, sizeof marker, &comment);
    const char *loaded = pgn_loaded_result();
    if (game_result == RESULT_NONE && loaded && pgn_loaded_game_intact() && !(game_is_loaded() && game_is_changed()))
        snprintf(marker, sizeof marker, "%s", loaded);
    // A loaded game cut at the game stack's size is not written back as if
    // whole: it has no result here, and its move text says where it was cut.
    if (pgn_loaded_game_cut()) {
        snprintf(marker, sizeof marker, "*");
        comment = "{the game goes on: only its first moves were loaded}";
    }
    snprintf(game_tags.Result, sizeof game_tags.Result, "%s", marker);
    char result[sizeof marker + 64];
    if (comment[0])
        snprintf(result, sizeof result, "%s %s", comment, marker);
    else
        snprintf(result, sizeof result, "%s", marker);

    // Step 4 comes first: the FEN tag is that of the position the moves
    // start from, whatever game_tags holds from the last load (a `new` or a
    // `setboard` since then changes it), and none for the standard start.
    GAME_ENTRY *top = board.game_top;
    while (board.game_top > board.game_stack) unmake_move();
    char fen[160];
    pgn_position_fen(fen, sizeof fen);
    if (!strcmp(fen, PGN_START_FEN)) fen[0] = 0;

    // Step 3.
    pgn_write_header(f, fen);

    // Steps 5-6.
    pgn_write_moves(f, result, top);
    game_line_return(ahead);
    int failed = ferror(f);
    if (fclose(f) != 0) failed = 1;
    if (failed) print("%s: the game could not be written completely.\n", name);
}
