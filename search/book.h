#pragma once
// The opening book: a file of 16-byte records, one per position met in a
// collection of games, with how the side that made the move into it fared.
//
//   bytes 0-7   book key, little-endian
//   bytes 8-9   wins     } signed 16-bit, little-endian, for the side that
//   bytes 10-11 losses   } made the move into the position; each counter
//   bytes 12-13 draws    } stops at 32767
//   bytes 14-15 zero
//
// The book key is the position's hashkey in bits 0-47 and its parent's in bits
// 48-63, so every record one move after a position P shares P's top 16 bits and
// a probe finds P's candidates in one pass over the file, without an index.
// `bookc` builds the records in `book_buffer`, an open-addressed table that
// does not wrap (a key that finds no slot before the end is dropped), and dumps
// it in slot order; `book_probe` rereads the open file at every call.

#include <cstdint>
#include <cstdio>

#include "board/board.h"

struct BOOK_RECORD {
    uint64_t key;  // 0: an empty slot of book_buffer
    int16_t wins;
    int16_t losses;
    int16_t draws;
    int16_t unused;
};

enum { BOOK_RECORD_SIZE = 16, BOOK_COUNT_MAX = 32767 };
static_assert(sizeof(BOOK_RECORD) == BOOK_RECORD_SIZE, "a slot has the layout of a record");

// What bookc's replay callback needs. `recorded`: plies of the current game
// already entered (the replay calls back more than once per game).
struct BOOK_CONTEXT {
    BOOK_RECORD *buffer;
    uint64_t slots;
    int max_depth;
    int recorded;
};

extern FILE *book_file;        // the open book, or nullptr
extern int book_on;            // 0: search_root does not probe (bench turns it off)
extern BOOK_RECORD *book_buffer;  // only while bookc builds

void book_record_encode(const BOOK_RECORD *record, unsigned char bytes[BOOK_RECORD_SIZE]);
BOOK_RECORD book_record_decode(const unsigned char bytes[BOOK_RECORD_SIZE]);
HASHKEY book_key(HASHKEY position, HASHKEY parent);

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
// Writes the slots that pass min_play and win_percent to `file`; returns the
// number written, or -1 when writing failed.
long long book_dump(const BOOK_RECORD *buffer, uint64_t slots, FILE *file, int min_play, int win_percent);

// One book move of a probe: a root move and the games of its record.
struct BOOK_CHOICE {
    MOVE move;
    int games;
};
// The choice that a draw of r (0 <= r < the games of all choices) lands on.
int book_pick(const BOOK_CHOICE *choices, int count, long long r);
// Lists the book moves of the current position and puts one, drawn at random
// weighted by games, into pv[0][0]. Returns 0 (pv untouched) when there is none.
int book_probe();

void cmd_bookc();
void cmd_bookl();
void cmd_bookp();
