// The lines of a PGN file: the reader that hands them out, and the machine
// that tells tag lines from move text.
#include "pgn/lines.h"

#include <cstdlib>
#include <cstring>

#include "pgn/movetext.h"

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

static PGN_READER pgn_reader;

int pgn_reader_reset(FILE *file, int64_t position) {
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

// Positions the reader at a position of `file`, reusing the bytes it holds
// when they are of that file and the position lies among them.
int pgn_reader_seek(FILE *file, int64_t position) {
    if (pgn_reader.data && pgn_reader.file == file && position >= pgn_reader.base &&
        position <= pgn_reader.base + (int64_t)pgn_reader.end) {
        pgn_reader.start = (size_t)(position - pgn_reader.base);
        pgn_reader.mid_line = 0;
        return 1;
    }
    if (!pgn_reader_reset(file, position)) return 0;
    return fseeko(file, (off_t)position, SEEK_SET) == 0;
}

int64_t pgn_reader_position() { return pgn_reader.base + (int64_t)pgn_reader.start; }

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
int pgn_reader_next(PGN_PIECE *piece) {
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

char *pgn_copy_piece(const PGN_PIECE *piece) {
    if (!pgn_line) {
        pgn_line = (char *)malloc(PGN_PIECE_MAX + PGN_CHUNK + 1);
        if (!pgn_line) return nullptr;
    }
    memcpy(pgn_line, piece->text, piece->length);
    pgn_line[piece->length] = 0;
    return pgn_line;
}

void pgn_reader_drop_file() { pgn_reader.file = nullptr; }

// ---------------------------------------------------------------------------
// The line machine.

static int pgn_is_white_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Classifies a piece of a line and moves the machine on. A game start is a
// tag line when the machine is then in state 1, else move text.
int pgn_machine_step(PGN_MACHINE *m, const PGN_PIECE *piece) {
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
