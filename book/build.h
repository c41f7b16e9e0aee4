#pragma once
// Building a book from a PGN collection: `bookc`.
//
// The games of the file are replayed through the game database (pgn/pgn.h);
// at each of the replay's call backs the plies played since the last one are
// entered. For VEK's format (book/vek.h) each position after a ply, up to
// max_depth plies, is counted in `book_buffer`, an open-addressed table of
// records that does not wrap (a key that finds no slot before the end is
// dropped); for Polyglot's (book/polyglot.h) each ply is kept, to be sorted
// by position and move. Then the positions or moves that pass the filters are
// written, and the new book is the open one.

#include <cstdint>

#include "book/vek.h"

// What bookc's replay callback needs. `recorded`: plies of the current game
// already entered (the replay calls back more than once per game).
struct BOOK_CONTEXT {
    BOOK_RECORD *buffer;
    uint64_t slots;
    int max_depth;
    int recorded;
    int polyglot;  // 1: the plies go to a Polyglot book instead of the buffer
};

extern BOOK_RECORD *book_buffer;  // only while bookc builds

// The slot of `key`: the first slot from key mod slots on that is empty or
// holds it, or nullptr when none is left before the end of the buffer.
BOOK_RECORD *book_slot(BOOK_CONTEXT *context, HASHKEY key);
// Counts one game for the position `key`; `outcome` is +1, -1 or 0 for the side
// that moved into it.
void book_add(BOOK_CONTEXT *context, HASHKEY key, int outcome);
// WHITE, BLACK, BOOK_DRAW or BOOK_NO_RESULT from a Result tag.
enum { BOOK_DRAW = 2, BOOK_NO_RESULT = -1 };
int book_game_winner(const char *result);
// Enters the positions after plies recorded+1 .. min(game moves, max_depth) of
// the game on the board, walking its history, so both sides' moves get records.
void book_record_history(BOOK_CONTEXT *context, int winner);

void cmd_bookc();
