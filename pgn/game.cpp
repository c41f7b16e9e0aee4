// The loaded game: its tags as read, its game line, and the stepping commands.
#include "pgn/game.h"

#include <cstddef>
#include <cstring>

#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "pgn/find.h"
#include "pgn/pgn.h"
#include "pgn/tags.h"

// Tags of the loaded game, in file order: names and values side by side in
// one text buffer. A header larger than the buffer keeps its first tags and
// counts the others as left out. A tag line reaches the loader in one piece
// of at most a mebibyte.
enum { GAME_TAG_TEXT_SIZE = 1 << 21 };

struct LOADED_GAME {
    int active;   // the tags belong to the game on the board
    int partial;  // the load stopped at a move it could not play
    int tag_count;
    int left_out;  // tags the header had no room for
    size_t tag_name[GAME_TAGS_MAX];   // offsets into text
    size_t tag_value[GAME_TAGS_MAX];
    size_t text_used;
    char text[GAME_TAG_TEXT_SIZE];
};

// The moves of the game being browsed, from the position it starts from.
struct GAME_LINE {
    HASHKEY start_key;
    int length;
    int changed;  // no longer the moves that were loaded
    MOVE moves[GAME_MOVES_MAX];
};

// The game on the board, and the tags of a game being read, which become
// its tags once the load has begun.
static LOADED_GAME loaded, reading;
static GAME_LINE line;

// ---------------------------------------------------------------------------
// Tags.

static int game_add_text(const char *text, size_t n, size_t *at) {
    if (reading.text_used + n + 1 > sizeof reading.text) return 0;
    *at = reading.text_used;
    memcpy(reading.text + reading.text_used, text, n);
    reading.text[reading.text_used + n] = 0;
    reading.text_used += n + 1;
    return 1;
}

// A tag of a header being read. A name met again keeps its first place and
// takes the new value, as `open` records the last value of each name.
static void game_read_tag(void *, const PGN_TAG *tag) {
    static char value[GAME_TAG_TEXT_SIZE];
    size_t n = pgn_tag_value(tag, value, sizeof value);
    if (n >= sizeof value) n = sizeof value - 1;
    int i = 0;
    while (i < reading.tag_count && !pgn_tag_is(tag, reading.text + reading.tag_name[i])) i++;
    if (i < reading.tag_count) {
        char *old = reading.text + reading.tag_value[i];
        size_t at;
        if (n <= strlen(old)) {
            memcpy(old, value, n);
            old[n] = 0;
        } else if (game_add_text(value, n, &at)) {
            reading.tag_value[i] = at;
        } else {
            // No room for the new value: the tag goes, rather than keep a value the file replaced.
            memmove(reading.tag_name + i, reading.tag_name + i + 1, sizeof(size_t) * (size_t)(reading.tag_count - i - 1));
            memmove(reading.tag_value + i, reading.tag_value + i + 1, sizeof(size_t) * (size_t)(reading.tag_count - i - 1));
            reading.tag_count--;
            reading.left_out++;
        }
        return;
    }
    size_t name_at, value_at;
    size_t used = reading.text_used;
    if (reading.tag_count >= GAME_TAGS_MAX || !game_add_text(tag->name, tag->name_length, &name_at) ||
        !game_add_text(value, n, &value_at)) {
        reading.text_used = used;
        reading.left_out++;
        return;
    }
    reading.tag_name[reading.tag_count] = name_at;
    reading.tag_value[reading.tag_count] = value_at;
    reading.tag_count++;
}

// A tag line: its tags as pgn_read_tag_line reads them; a line that does not
// read gives the tags before its fault (open counts such lines).
static void game_read_tag_line(const char *line, size_t length) {
    pgn_read_tag_line(line, length, game_read_tag, nullptr, nullptr);
}

int game_is_loaded() { return loaded.active; }
int game_tag_count() { return loaded.active ? loaded.tag_count : 0; }
int game_tags_left_out() { return loaded.active ? loaded.left_out : 0; }
const char *game_tag_name(int i) { return loaded.text + loaded.tag_name[i]; }
const char *game_tag_value(int i) { return loaded.text + loaded.tag_value[i]; }

const char *game_tag(const char *name) {
    for (int i = 0; i < game_tag_count(); i++)
        if (!strcmp(game_tag_name(i), name)) return game_tag_value(i);
    return nullptr;
}

void game_forget() {
    loaded.active = 0;
    loaded.partial = 0;
    loaded.tag_count = 0;
    loaded.left_out = 0;
    loaded.text_used = 0;
    line.length = 0;
    line.start_key = board.hashkey;
    line.changed = 1;
    game_tags = GAME_RECORD{};
    pgn_loaded_game_forget();
}

// ---------------------------------------------------------------------------
// The game line.

static HASHKEY game_start_key() { return game_moves_made() ? board.game_stack[0].hashkey : board.hashkey; }

// While the history is a beginning of the line, the rest of the line lies
// ahead; else the line becomes the history.
static void game_line_sync() {
    int n = game_moves_made();
    HASHKEY start = game_start_key();
    int prefix = start == line.start_key && n <= line.length;
    for (int i = 0; prefix && i < n; i++)
        if ((board.game_stack[i].move & MOVE_MASK) != line.moves[i]) prefix = 0;
    if (prefix) return;
    // From another position it is another game, whatever set it up.
    if (start != line.start_key && loaded.active) game_forget();
    for (int i = 0; i < n; i++) line.moves[i] = board.game_stack[i].move & MOVE_MASK;
    line.length = n;
    line.start_key = start;
    line.changed = 1;
}

int game_is_changed() {
    game_line_sync();
    return line.changed || loaded.partial;
}

void game_line_cut() {
    game_line_sync();
    if (game_moves_made() < line.length) {
        line.length = game_moves_made();
        line.changed = 1;
    }
}

int game_line_to_end() {
    if (!loaded.active) return 0;
    game_line_sync();
    if (line.changed) return 0;
    int played = 0;
    while (game_moves_made() < line.length && make_move(line.moves[game_moves_made()])) played++;
    return played;
}

void game_line_return(int moves) {
    for (int i = 0; i < moves; i++) unmake_move();
    if (moves > 0) {
        // The end of the line may have been a mate: the game goes on from here.
        shell.game_over = 0;
        game_result = RESULT_NONE;
    }
}

// Where the board stands in the line, as "After 12... Nf6 (ply 24 of 97)."
static void game_report_place() {
    int n = game_moves_made();
    if (n == 0) {
        print("At the start (ply 0 of %i).\n", line.length);
        return;
    }
    MOVE m = board.game_stack[n - 1].move;
    unmake_move();
    char text[64];
    sprint(text, sizeof text, "%i.%s %M", board.move_count, board.side_to_move == BLACK ? ".." : "", m);
    make_move(m);
    print("After %s (ply %i of %i).\n", text, n, line.length);
}

// Moves the board to ply `target` of the line. The engine then plays
// neither side, and a game over at the old place is over no more.
static void game_step_to(int target) {
    while (game_moves_made() > target) unmake_move();
    while (game_moves_made() < target && make_move(line.moves[game_moves_made()])) {
    }
    shell.engine_side = NO_SIDE;
    shell.game_over = 0;
    game_result = RESULT_NONE;
    game_report_place();
}

// The count of plies of `next` and `prev`: 1 without an argument; -1 after a
// usage message.
static int game_step_count(const char *usage) {
    if (token_count == 1) return 1;
    long long n = token_count == 2 ? read_number(tokens[1]) : 0;
    if (n < 1) {
        print("%s", usage);
        return -1;
    }
    return n > GAME_MOVES_MAX ? GAME_MOVES_MAX : (int)n;
}

void cmd_first() {
    game_line_sync();
    game_step_to(0);
}

void cmd_last() {
    game_line_sync();
    game_step_to(line.length);
}

void cmd_next() {
    int n = game_step_count("Usage: next [plies]\n");
    if (n < 0) return;
    game_line_sync();
    int at = game_moves_made();
    if (at >= line.length) {
        print("At the end of the game: no next move.\n");
        return;
    }
    game_step_to(at + n < line.length ? at + n : line.length);
}

void cmd_prev() {
    int n = game_step_count("Usage: prev [plies]\n");
    if (n < 0) return;
    game_line_sync();
    int at = game_moves_made();
    if (at == 0) {
        print("At the start of the game: no previous move.\n");
        return;
    }
    game_step_to(at > n ? at - n : 0);
}

// goto N: the position after both sides' move N; N one below the first move
// number is the start, and a game that ends with White's move N ends there.
void cmd_goto() {
    if (token_count != 2) {
        print("Usage: goto move_number\n");
        return;
    }
    game_line_sync();
    int at = game_moves_made();
    while (game_moves_made() > 0) unmake_move();
    int first = board.move_count;
    int black_first = board.side_to_move == BLACK;
    // The number of the last move of the line.
    int last = line.length == 0 ? first - 1 : first + (line.length - 1 + black_first) / 2;
    while (game_moves_made() < at) make_move(line.moves[game_moves_made()]);
    long long n = read_number(tokens[1]);
    if (n < first - 1 || n > last) {
        print("Invalid move number: %.20s. Valid numbers are %i-%i\n", tokens[1], first - 1, last);
        return;
    }
    long long target = 2 * (n - first) + (black_first ? 1 : 2);
    if (target < 0) target = 0;
    if (target > line.length) target = line.length;
    game_step_to((int)target);
}

// ---------------------------------------------------------------------------
// load

static const char *game_reason_text(int reason) {
    switch (reason) {
    case PGN_MOVE_ILLEGAL: return "illegal";
    case PGN_MOVE_AMBIGUOUS: return "ambiguous";
    default: return "unreadable";
    }
}

// A tag as PGN writes it, the value's quotes and backslashes escaped, cut
// to what one printed line holds.
static void game_print_tag(const char *name, const char *value) {
    char text[400];
    size_t n = 0;
    for (const char *p = value; *p && n < sizeof text - 2; p++) {
        if (*p == '"' || *p == '\\') text[n++] = '\\';
        text[n++] = *p;
    }
    text[n] = 0;
    print("[%.64s \"%s\"]\n", name, text);
}

void game_load(int number) {
    reading.tag_count = 0;
    reading.left_out = 0;
    reading.text_used = 0;
    PGN_LOAD_CHECK check;
    check.tag_line = game_read_tag_line;
    if (!load_game_checked(number, &check)) return;  // the board and the game on it are as they were
    loaded = reading;
    loaded.active = 1;
    find_loaded(number);
    loaded.partial = check.reason != 0;
    line.length = game_moves_made();
    for (int i = 0; i < line.length; i++) line.moves[i] = board.game_stack[i].move & MOVE_MASK;
    line.start_key = game_start_key();
    line.changed = 0;

    GAME_RECORD *record = &game_db[number - 1];
    if (loaded.partial)
        record->partial = 1;
    else
        record->plies = line.length;

    for (int i = 0; i < loaded.tag_count; i++) game_print_tag(game_tag_name(i), game_tag_value(i));
    if (loaded.left_out)
        print("Game %i: %i tags are left out: the header holds at most %i tags of %i bytes in all.\n", number,
              loaded.left_out, (int)GAME_TAGS_MAX, (int)GAME_TAG_TEXT_SIZE);
    if (loaded.partial)
        print("Game %i partly loaded: move %i%s %s is %s; the game stops before it.\n", number, board.move_count,
              board.side_to_move == WHITE ? "." : "...", check.move_text, game_reason_text(check.reason));
}
