// The PGN reader: the line reader, the two scanning passes of `open` and the replay of `load`.
#include "pgn/pgn.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "pgn/find.h"
#include "pgn/game.h"

GAME_RECORD *game_db = nullptr;
int game_count = 0;
GAME_RECORD game_tags;
FILE *pgn_file = nullptr;

// ---------------------------------------------------------------------------
// Line reader. Lines are handed out whole from a buffer of our own; a line
// longer than PGN_PIECE_MAX comes out in pieces cut at a separator, so no
// token is ever split. The reader counts file positions itself, and keeps
// what it has read when a load seeks into it: replaying the games of a file
// one after another reads the file once.

enum : size_t {
    PGN_CHUNK = 1 << 16,        // bytes asked of the file at a time
    PGN_PIECE_MAX = 1 << 20,    // longest piece of a line handed out at once
    PGN_BUFFER_SIZE = PGN_PIECE_MAX + PGN_CHUNK
};

struct PGN_READER {
    char *data;      // PGN_BUFFER_SIZE bytes, never written but by the file
    size_t start;    // first unread byte
    size_t end;      // end of the bytes read
    int64_t base;    // file position of data[0]
    int at_eof;      // the file has nothing more after data[end]
    int mid_line;    // the last piece handed out did not end its line
    FILE *file;      // the file read: open reads a new file before it replaces pgn_file
};

struct PGN_PIECE {
    const char *text;  // not zero-terminated; without the line end (and its carriage return)
    size_t length;
    int first;         // begins a line
    int last;          // ends a line
};

static PGN_READER pgn_reader;

static int pgn_reader_reset(FILE *file, int64_t position) {
    pgn_reader.file = file;
    if (!pgn_reader.data) {
        pgn_reader.data = (char *)malloc(PGN_BUFFER_SIZE);
        if (!pgn_reader.data) return 0;
    }
    pgn_reader.start = pgn_reader.end = 0;
    pgn_reader.base = position;
    pgn_reader.at_eof = 0;
    pgn_reader.mid_line = 0;
    return 1;
}

// Positions the reader at a position of pgn_file, reusing the bytes it holds
// when they are of that file and the position lies among them.
static int pgn_reader_seek(int64_t position) {
    if (pgn_reader.data && pgn_reader.file == pgn_file && position >= pgn_reader.base &&
        position <= pgn_reader.base + (int64_t)pgn_reader.end) {
        pgn_reader.start = (size_t)(position - pgn_reader.base);
        pgn_reader.mid_line = 0;
        return 1;
    }
    if (!pgn_reader_reset(pgn_file, position)) return 0;
    return fseeko(pgn_file, (off_t)position, SEEK_SET) == 0;
}

static int64_t pgn_reader_position() { return pgn_reader.base + (int64_t)pgn_reader.start; }

// Reads more of the file after what is unread, first moving the unread bytes
// to the front. Returns 0 when the buffer is full or the file has ended.
static int pgn_reader_fill() {
    PGN_READER &r = pgn_reader;
    if (r.start > 0) {
        memmove(r.data, r.data + r.start, r.end - r.start);
        r.base += (int64_t)r.start;
        r.end -= r.start;
        r.start = 0;
    }
    size_t room = PGN_BUFFER_SIZE - r.end;
    if (room == 0 || r.at_eof) return 0;
    size_t n = fread(r.data + r.end, 1, room < PGN_CHUNK ? room : PGN_CHUNK, r.file);
    r.end += n;
    if (n == 0) r.at_eof = 1;
    return n > 0;
}

static int pgn_is_separator(unsigned char c);

// Where the first line end of text[0 .. n) is, and how many bytes it takes:
// LF, CR, CR LF and LF CR each end one line, so files from any system read
// alike. 0 when there is none, or when the byte after a last CR or LF is not
// read yet (`more` is set: it may belong to the same line end).
static int pgn_line_end(const char *text, size_t n, int more, size_t *at, size_t *bytes) {
    size_t i = 0;
    while (i < n && text[i] != '\n' && text[i] != '\r') i++;
    if (i == n) return 0;
    if (i + 1 == n && more) return 0;
    *at = i;
    *bytes = i + 1 < n && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != text[i] ? 2 : 1;
    return 1;
}

// The next line, or the next piece of a long one; 0 at the end of the file.
static int pgn_reader_next(PGN_PIECE *piece) {
    PGN_READER &r = pgn_reader;
    piece->first = !r.mid_line;
    for (;;) {
        const char *text = r.data + r.start;
        size_t unread = r.end - r.start;
        size_t at, bytes, length;
        int found = pgn_line_end(text, unread, 1, &at, &bytes);
        if (!found) {
            if (pgn_reader_fill()) continue;
            // Nothing more to read: a line end in the last byte ends its line.
            text = r.data + r.start;
            unread = r.end - r.start;
            found = pgn_line_end(text, unread, 0, &at, &bytes);
        }
        if (found) {
            length = at;
            r.start += at + bytes;
            piece->last = 1;
        } else if (r.at_eof) {
            // The last line of a file without a final line end.
            if (unread == 0 && !r.mid_line) return 0;
            length = unread;
            r.start = r.end;
            piece->last = 1;
        } else {
            // A full buffer without a line end: cut after its last separator.
            length = unread;
            while (length > 0 && !pgn_is_separator((unsigned char)text[length - 1])) length--;
            if (length == 0) length = unread;
            r.start += length;
            piece->last = 0;
        }
        r.mid_line = !piece->last;
        piece->text = text;
        piece->length = length;
        return 1;
    }
}

// A zero-terminated copy of a piece, for the routines that change or search
// their text.
static char *pgn_line;

static char *pgn_copy_piece(const PGN_PIECE *piece) {
    if (!pgn_line) {
        pgn_line = (char *)malloc(PGN_PIECE_MAX + PGN_CHUNK + 1);
        if (!pgn_line) return nullptr;
    }
    memcpy(pgn_line, piece->text, piece->length);
    pgn_line[piece->length] = 0;
    return pgn_line;
}

// ---------------------------------------------------------------------------
// Move-text tokens. The separators are those of the move text: blank, tab,
// '.', '+', '#', '!', '?', the line ends, and a zero byte. A token that holds
// '{' opens a comment and one that holds '}' closes it (and is skipped).
// Outside comments, '(' and ')' open and close a variation wherever they
// stand, and ';' makes the rest of the line a comment. Only tokens outside
// comments and variations reach the caller.

struct PGN_SCAN {
    int comment_depth;
    int variation_depth;
    int rest_of_line;  // a ';' comment runs to the end of the current line
};

static unsigned char pgn_separator_table[256];

static int pgn_is_separator(unsigned char c) { return pgn_separator_table[c]; }

static void pgn_init_separators() {
    if (pgn_separator_table[' ']) return;
    for (const char *s = " \t.+#!?\r\n"; *s; s++) pgn_separator_table[(unsigned char)*s] = 1;
    pgn_separator_table[0] = 1;
}

// The next main-line token of text[*at .. length), or 0 at the end of the text.
static int pgn_next_token(const char *text, size_t length, size_t *at, PGN_SCAN *scan, const char **token,
                          size_t *token_length) {
    size_t i = *at;
    while (i < length && !scan->rest_of_line) {
        unsigned char c = (unsigned char)text[i];
        if (pgn_is_separator(c)) {
            i++;
            continue;
        }
        if (scan->comment_depth == 0) {
            if (c == ';') {
                scan->rest_of_line = 1;
                break;
            }
            if (c == '(') {
                scan->variation_depth++;
                i++;
                continue;
            }
            if (c == ')') {
                if (scan->variation_depth > 0) scan->variation_depth--;
                i++;
                continue;
            }
        }
        size_t begin = i;
        int opens = 0, closes = 0;
        for (; i < length && !pgn_is_separator((unsigned char)text[i]); i++) {
            char ch = text[i];
            if (ch == '{')
                opens = 1;
            else if (ch == '}')
                closes = 1;
            else if (scan->comment_depth == 0 && !opens && (ch == '(' || ch == ')' || ch == ';'))
                break;
        }
        if (opens) scan->comment_depth++;
        if (closes) {
            // A stray '}' outside any comment must not hide the rest of the game.
            if (scan->comment_depth > 0) scan->comment_depth--;
            continue;
        }
        if (scan->comment_depth > 0 || scan->variation_depth > 0) continue;
        *token = text + begin;
        *token_length = i - begin;
        *at = i;
        return 1;
    }
    *at = length;
    return 0;
}

static int pgn_is_result_marker(const char *token, size_t length) {
    switch (length) {
    case 1: return token[0] == '*';
    case 3: return !memcmp(token, "1-0", 3) || !memcmp(token, "0-1", 3);
    case 7: return !memcmp(token, "1/2-1/2", 7);
    default: return 0;
    }
}

static int pgn_is_file(char c) { return c >= 'a' && c <= 'h'; }
static int pgn_is_rank(char c) { return c >= '1' && c <= '8'; }

static int pgn_is_piece_letter(char c) { return c == 'K' || c == 'Q' || c == 'R' || c == 'B' || c == 'N' || c == 'P'; }

// A token shaped like a move in SAN, LSAN or coordinates (e4, Nbd2, exd5,
// e8=Q, O-O, Ng1-f3, e7e8q), legal or not. Move numbers, annotations and the
// pieces of an "e.p." are not.
static int pgn_looks_like_move(const char *t, size_t n) {
    if (n < 2 || n > 8) return 0;
    if (t[0] == 'O' || t[0] == '0')
        return (n == 3 && (!memcmp(t, "O-O", 3) || !memcmp(t, "0-0", 3))) ||
               (n == 5 && (!memcmp(t, "O-O-O", 5) || !memcmp(t, "0-0-0", 5)));
    size_t i = pgn_is_piece_letter(t[0]) ? 1 : 0;
    if (!i && !pgn_is_file(t[0])) return 0;
    char last = t[n - 1];
    if (n >= i + 3 && (pgn_is_piece_letter(last) || last == 'q' || last == 'r' || last == 'b' || last == 'n')) {
        n--;
        if (t[n - 1] == '=') n--;
    }
    if (n < i + 2 || !pgn_is_file(t[n - 2]) || !pgn_is_rank(t[n - 1])) return 0;
    n -= 2;
    if (i < n && pgn_is_file(t[i])) i++;
    if (i < n && pgn_is_rank(t[i])) i++;
    if (i < n && (t[i] == 'x' || t[i] == ':' || t[i] == '-')) i++;
    return i == n;
}

// 1 when the text holds a result marker as a main-line token. Tokens after
// the marker do not matter: the game ends with it. With `plies`, the tokens
// before it that look like moves are counted into it.
static int pgn_scan_for_result(const char *text, size_t length, PGN_SCAN *scan, int32_t *plies) {
    size_t at = 0, token_length;
    const char *token;
    while (pgn_next_token(text, length, &at, scan, &token, &token_length)) {
        if (pgn_is_result_marker(token, token_length)) return 1;
        if (plies && pgn_looks_like_move(token, token_length)) ++*plies;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Tags.

static const struct {
    const char *name;
    size_t field;
    size_t size;
} PGN_TAG_FIELDS[] = {
    {"Event", offsetof(GAME_RECORD, Event), 128}, {"Site", offsetof(GAME_RECORD, Site), 128},
    {"Date", offsetof(GAME_RECORD, Date), 128},   {"Round", offsetof(GAME_RECORD, Round), 128},
    {"White", offsetof(GAME_RECORD, White), 128}, {"Black", offsetof(GAME_RECORD, Black), 128},
    {"Result", offsetof(GAME_RECORD, Result), 128}, {"FEN", offsetof(GAME_RECORD, FEN), 128},
    {"ECO", offsetof(GAME_RECORD, ECO), sizeof(GAME_RECORD::ECO)},
};

static int pgn_is_blank(char c) { return c == ' ' || c == '\t'; }
static int pgn_is_name_char(char c) { return isalnum((unsigned char)c) || c == '_'; }

int pgn_read_tag_line(const char *text, size_t length, PGN_TAG_EACH each, void *context, int *tags) {
    size_t i = 0;
    int dummy;
    if (!tags) tags = &dummy;
    *tags = 0;
    for (;;) {
        while (i < length && pgn_is_blank(text[i])) i++;
        if (i == length) return *tags > 0;
        if (text[i++] != '[') return 0;
        while (i < length && pgn_is_blank(text[i])) i++;
        size_t name = i;
        while (i < length && pgn_is_name_char(text[i])) i++;
        size_t name_end = i;
        while (i < length && (pgn_is_blank(text[i]) || text[i] == '=')) i++;
        if (name_end == name || i == length || text[i] != '"') return 0;
        size_t value = ++i;
        for (; i < length && text[i] != '"'; i++) {
            if (text[i] == 0) return 0;
            if (text[i] == '\\' && i + 1 < length && (text[i + 1] == '"' || text[i + 1] == '\\')) i++;
        }
        if (i == length) return 0;  // the value runs to the line's end: no telling where it was meant to stop
        size_t value_end = i++;
        while (i < length && pgn_is_blank(text[i])) i++;
        if (i == length || text[i] != ']') return 0;
        i++;
        PGN_TAG tag = {text + name, name_end - name, text + value, value_end - value};
        if (each) each(context, &tag);
        ++*tags;
    }
}

size_t pgn_tag_value(const PGN_TAG *tag, char *out, size_t size) {
    size_t n = 0;
    for (size_t i = 0; i < tag->value_length; i++) {
        char c = tag->value[i];
        if (c == '\\' && i + 1 < tag->value_length && (tag->value[i + 1] == '"' || tag->value[i + 1] == '\\'))
            c = tag->value[++i];
        if (n + 1 < size) out[n] = c;
        n++;
    }
    if (size) out[n < size ? n : size - 1] = 0;
    return n;
}

int pgn_tag_is(const PGN_TAG *tag, const char *name) {
    return strlen(name) == tag->name_length && !memcmp(name, tag->name, tag->name_length);
}

static int pgn_board_set;  // a FEN tag of the file set the board during open

int pgn_open_set_board() { return pgn_board_set; }

// A tag into the fields of a record; values longer than a field are cut to
// what it holds. A name met again overwrites the value: the last one holds.
static void pgn_record_tag(void *context, const PGN_TAG *tag) {
    GAME_RECORD *record = (GAME_RECORD *)context;
    for (const auto &t : PGN_TAG_FIELDS) {
        if (!pgn_tag_is(tag, t.name)) continue;
        char *field = (char *)record + t.field;
        pgn_tag_value(tag, field, t.size);
        // The board follows the file's FEN tags as they are read.
        if (!strcmp(t.name, "FEN")) {
            set_position(field);
            pgn_board_set = 1;
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// The line machine shared by both passes of `open` and by `load`:
// state 0 between games skips blank lines and lines that begin with white
// space; state 1 holds the tag lines; state 2 the move text, up to the line
// that ends the game. A line beginning with '%' is skipped in every state.
// A tag line in the move text (outside comments and variations) begins the
// next game: the game before it never ended, and like an unfinished last
// game it is not counted, rather than taking the next game's tags and moves.

enum { PGN_BETWEEN = 0, PGN_TAGS = 1, PGN_MOVES = 2 };

struct PGN_MACHINE {
    int state;
    int skip_line;  // the rest of the current line is skipped
    PGN_SCAN scan;
};

static int pgn_is_white_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

enum { PGN_LINE_SKIP = 0, PGN_LINE_GAME_START = 1, PGN_LINE_TAG = 2, PGN_LINE_MOVES = 3 };

// Classifies a piece of a line and moves the machine on. A game start is a
// tag line when the machine is then in state 1, else move text.
static int pgn_machine_step(PGN_MACHINE *m, const PGN_PIECE *piece) {
    if (!piece->first) return m->skip_line ? PGN_LINE_SKIP : PGN_LINE_MOVES;
    m->skip_line = 0;
    m->scan.rest_of_line = 0;
    char first = piece->length ? piece->text[0] : 0;
    if (first == '%') {
        m->skip_line = 1;
        return PGN_LINE_SKIP;
    }
    if (m->state == PGN_MOVES && first == '[' && m->scan.comment_depth == 0 && m->scan.variation_depth == 0)
        m->state = PGN_BETWEEN;
    int kind = PGN_LINE_MOVES;
    if (m->state == PGN_BETWEEN) {
        if (!first || pgn_is_white_space(first)) {
            m->skip_line = 1;
            return PGN_LINE_SKIP;
        }
        m->state = PGN_TAGS;
        m->scan = PGN_SCAN{0, 0, 0};
        kind = PGN_LINE_GAME_START;
    }
    if (m->state == PGN_TAGS) {
        if (first == '[') {
            m->skip_line = 1;  // one tag per line; a long line's other pieces add nothing
            return kind == PGN_LINE_GAME_START ? PGN_LINE_GAME_START : PGN_LINE_TAG;
        }
        m->state = PGN_MOVES;
    }
    return kind;
}

// ---------------------------------------------------------------------------
// open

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
        pgn_reader.file = nullptr;
        return -1;
    }

    // Step 2. The count comes before the old database goes: a binary file
    // without a single game is no PGN file to replace it.
    int64_t count = pgn_pass(nullptr, 0);
    if (count > INT_MAX) count = INT_MAX;
    if (count == 0 && pgn_notes.zero_bytes) {
        print("%s holds binary data and no game: it is not opened, and the database stays as it was.\n", name);
        fclose(f);
        pgn_reader.file = nullptr;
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
    if (!pgn_reader_seek(0)) {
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

// ---------------------------------------------------------------------------
// load

static int64_t loaded_plies = -1;
static HASHKEY loaded_start_key, loaded_final_key;
static char loaded_marker[8];
static int loaded_cut = 0;

void pgn_loaded_game_forget() { loaded_plies = -1; }

void pgn_loaded_game_take(PGN_LOADED_GAME *saved) {
    saved->tags = game_tags;
    saved->plies = loaded_plies;
    saved->start_key = loaded_start_key;
    saved->final_key = loaded_final_key;
    memcpy(saved->marker, loaded_marker, sizeof saved->marker);
    saved->cut = loaded_cut;
}

void pgn_loaded_game_restore(const PGN_LOADED_GAME *saved) {
    game_tags = saved->tags;
    loaded_plies = saved->plies;
    loaded_start_key = saved->start_key;
    loaded_final_key = saved->final_key;
    memcpy(loaded_marker, saved->marker, sizeof loaded_marker);
    loaded_cut = saved->cut;
}

int pgn_loaded_game_intact() {
    if (loaded_plies < 0 || game_moves_made() != loaded_plies || board.hashkey != loaded_final_key) return 0;
    HASHKEY start = loaded_plies > 0 ? board.game_stack[0].hashkey : board.hashkey;
    return start == loaded_start_key;
}

// Blanks an "e.p." written after an en-passant capture (exd6 e.p., exd6e.p.):
// it names no move of its own.
static void pgn_blank_en_passant_marks(char *text, size_t length) {
    for (char *p = text; (p = (char *)memmem(p, length - (size_t)(p - text), "e.p.", 4)) != nullptr; p += 4) {
        char before = p > text ? p[-1] : ' ';
        char after = p[4];
        int after_ok = !((after >= 'a' && after <= 'z') || (after >= 'A' && after <= 'Z') || (after >= '0' && after <= '9'));
        if ((before == '3' || before == '6' || before == ' ' || before == '\t') && after_ok) memset(p, ' ', 4);
    }
}

// The move a token names when it names exactly one legal move, else 0. PGN
// move text is SAN (LSAN reads through the same parser); coordinate moves, as
// `save` writes them in coordinate notation, are read too.
static MOVE pgn_token_move(const char *token) {
    int kept = notation;
    notation = NOTATION_SAN;
    char copy[16];
    strcpy(copy, token);
    MOVE move = (MOVE)parse_move(copy, 0);
    if (!move) {
        notation = NOTATION_COORDINATE;
        strcpy(copy, token);
        move = (MOVE)parse_move(copy, 0);
    }
    notation = kept;
    return move;
}

enum { PGN_TOKEN_MAX = 15 };  // no move or result marker is longer

// Sets up the position a game starts from. A FEN tag that is refused leaves
// the board as it was: the moves of the game belong to no other position.
static int pgn_start_position(const GAME_RECORD *record, int number) {
    if (!record->FEN[0]) return set_position(nullptr);
    GAME_SNAPSHOT *before = game_snapshot_take();
    if (set_position(record->FEN)) {
        game_snapshot_drop(before);
        return 1;
    }
    game_snapshot_restore(before);
    print("Game %i skipped: its FEN tag is refused.\n", number);
    return 0;
}

static int pgn_replay(int number, REPLAY_CALLBACK callback, void *context, PGN_LOAD_CHECK *check);

// Whether a token that is no legal move here was meant as one (e4, Nxe9,
// Ke3, xyz), as against a move number, an annotation ($1, =, +-) or a
// lone letter (N for a novelty), and if so why it cannot be played.
static int pgn_failed_move_reason(const char *token, size_t length) {
    char c = token[0];
    int letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!(letter && length >= 2) && !pgn_looks_like_move(token, length)) return 0;
    if (length > PGN_TOKEN_MAX) return PGN_MOVE_UNREADABLE;
    char text[PGN_TOKEN_MAX + 1];
    memcpy(text, token, length);
    text[length] = 0;
    // Read as the replay reads it: SAN first, then coordinates.
    int kept = notation;
    notation = NOTATION_SAN;
    int fits = parse_move_fits(text);
    notation = kept;
    if (fits < 0) return PGN_MOVE_UNREADABLE;
    if (fits == 0) return PGN_MOVE_ILLEGAL;
    if (fits > 1) return PGN_MOVE_AMBIGUOUS;
    return 0;  // one legal move that did not fit on the game stack
}

int load_game(int number, REPLAY_CALLBACK callback, void *context) {
    return pgn_replay(number, callback, context, nullptr);
}

int load_game_checked(int number, PGN_LOAD_CHECK *check) {
    check->reason = 0;
    check->move_text[0] = 0;
    return pgn_replay(number, nullptr, nullptr, check);
}

// The replay of load_game. With `check` it also hands out the game's tag
// lines and stops at the first move it cannot play. 0 when no game loaded.
static int pgn_replay(int number, REPLAY_CALLBACK callback, void *context, PGN_LOAD_CHECK *check) {
    // Step 1.
    if (game_count == 0 || !pgn_file) {
        print("No database loaded.\n");
        return 0;
    }
    if (number < 1 || number > game_count) {
        print("Invalid game number: %i. Valid numbers are 1-%i\n", number, game_count);
        return 0;
    }
    pgn_init_separators();

    // Step 2.
    const GAME_RECORD *record = &game_db[number - 1];
    if (!pgn_start_position(record, number)) return 0;
    game_tags = *record;
    shell.engine_side = NO_SIDE;
    loaded_plies = -1;
    loaded_marker[0] = 0;
    loaded_cut = 0;
    HASHKEY start_key = board.hashkey;

    // Steps 3-5.
    if (pgn_reader_seek(record->offset)) {
        PGN_MACHINE m = {PGN_BETWEEN, 0, {0, 0, 0}};
        PGN_PIECE piece;
        int done = 0, started = 0;
        while (!done && pgn_reader_next(&piece)) {
            int kind = pgn_machine_step(&m, &piece);
            if (kind == PGN_LINE_GAME_START) {
                // The next game's tags: this one ends here, as the count found.
                if (started) break;
                kind = m.state == PGN_MOVES ? PGN_LINE_MOVES : PGN_LINE_TAG;
                started = 1;
            }
            if (check && kind == PGN_LINE_TAG && piece.first) check->tag_line(piece.text, piece.length);
            if (kind != PGN_LINE_MOVES) continue;
            char *line = pgn_copy_piece(&piece);
            if (!line) break;
            pgn_blank_en_passant_marks(line, piece.length);
            size_t at = 0, length;
            const char *token;
            while (!done && pgn_next_token(line, piece.length, &at, &m.scan, &token, &length)) {
                char text[PGN_TOKEN_MAX + 1];
                int short_token = length <= PGN_TOKEN_MAX;
                if (short_token) {
                    memcpy(text, token, length);
                    text[length] = 0;
                }
                MOVE move = short_token ? pgn_token_move(text) : 0;
                if (move && game_moves_made() >= GAME_MOVES_MAX) {
                    loaded_cut = 1;  // no room for the rest of the game
                    done = 1;
                    continue;
                }
                if (move && make_move(move)) continue;
                if (short_token && pgn_is_result_marker(text, length)) {
                    memcpy(loaded_marker, text, length + 1);
                    done = 1;
                } else if (check && (check->reason = pgn_failed_move_reason(token, length)) != 0) {
                    size_t n = length < sizeof check->move_text - 1 ? length : sizeof check->move_text - 1;
                    memcpy(check->move_text, token, n);
                    check->move_text[n] = 0;
                    done = 1;
                } else if (callback && callback(context, &game_tags)) {
                    done = 1;
                }
            }
        }
    }
    loaded_plies = game_moves_made();
    loaded_start_key = start_key;
    loaded_final_key = board.hashkey;
    if (loaded_cut && !callback)
        print("Game %i is longer than %i plies: only the first %i are loaded.\n", number, (int)GAME_MOVES_MAX,
              (int)GAME_MOVES_MAX);
    return 1;
}

int pgn_loaded_game_cut() { return loaded_cut && pgn_loaded_game_intact(); }

// The result the loaded game ended with: its Result tag when that is a
// result marker, else the marker its move text ended at; nullptr for neither.
const char *pgn_loaded_result() {
    if (pgn_is_result_marker(game_tags.Result, strlen(game_tags.Result))) return game_tags.Result;
    if (loaded_marker[0]) return loaded_marker;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Commands.

void cmd_open() {
    if (token_count != 2) {
        print("Usage: open pgn_file_name\n");
        return;
    }
    // A FEN tag of the file set the board: the game on it is gone, and with
    // it the tags of the game last loaded.
    if (open_pgn(tokens[1]) >= 0 && pgn_open_set_board()) game_forget();
}

void cmd_load() {
    if (token_count != 2) {
        print("Usage: load game_number\n");
        return;
    }
    int step = !strcmp(tokens[1], "next") ? 1 : !strcmp(tokens[1], "prev") ? -1 : 0;
    if (step) {
        int n = find_neighbour(step);
        if (n > 0) game_load(n);
        return;
    }
    long long n = strtoll(tokens[1], nullptr, 10);
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
    game_load((int)n);
}
