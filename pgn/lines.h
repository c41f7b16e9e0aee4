#pragma once
// The lines of a PGN file.
//
// The reader: lines are handed out whole from a buffer of our own; a line
// longer than PGN_PIECE_MAX comes out in pieces cut at a separator, so no
// token is ever split. The reader counts file positions itself, and keeps
// what it has read when a load seeks into it: replaying the games of a file
// one after another reads the file once.
//
// The line machine, shared by both passes of `open` and by `load`:
// state 0 between games skips blank lines and lines that begin with white
// space; state 1 holds the tag lines; state 2 the move text, up to the line
// that ends the game. A line beginning with '%' is skipped in every state.
// A tag line in the move text (outside comments and variations) begins the
// next game: the game before it never ended, and like an unfinished last
// game it is not counted, rather than taking the next game's tags and moves.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pgn/movetext.h"

struct PGN_PIECE {
    const char *text;  // not zero-terminated; without the line end (and its carriage return)
    size_t length;
    int first;         // begins a line
    int last;          // ends a line
};

// Starts reading `file` at `position`; 0 when there is no memory for the buffer.
int pgn_reader_reset(FILE *file, int64_t position);
// Positions the reader at a position of `file`, reusing the bytes it holds
// when they are of that file and the position lies among them.
int pgn_reader_seek(FILE *file, int64_t position);
// The file position of the first byte not yet handed out.
int64_t pgn_reader_position();
// The next line, or the next piece of a long one; 0 at the end of the file.
int pgn_reader_next(PGN_PIECE *piece);
// The reader no longer holds the file it was reading (closed by the caller).
void pgn_reader_drop_file();
// A zero-terminated copy of a piece, for the routines that change or search
// their text; nullptr when there is no memory for it.
char *pgn_copy_piece(const PGN_PIECE *piece);

enum { PGN_BETWEEN = 0, PGN_TAGS = 1, PGN_MOVES = 2 };

struct PGN_MACHINE {
    int state;
    int skip_line;  // the rest of the current line is skipped
    PGN_SCAN scan;
};

enum { PGN_LINE_SKIP = 0, PGN_LINE_GAME_START = 1, PGN_LINE_TAG = 2, PGN_LINE_MOVES = 3 };

// Classifies a piece of a line and moves the machine on. A game start is a
// tag line when the machine is then in state 1, else move text.
int pgn_machine_step(PGN_MACHINE *m, const PGN_PIECE *piece);
