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
// 48-63, so every record one move after a position P shares P's top 16 bits.
// `bookc` builds the records in `book_buffer`, an open-addressed table that
// does not wrap (a key that finds no slot before the end is dropped), and
// writes the records that pass its filters as a table of their own: a file of
// S slots with each record at slot key mod S or in the first free slot after
// it (wrapping), a quarter of the slots or more empty (all zero). A probe
// reads the few slots from each child's key on, never the whole file. Books
// of VEK's older versions hold the records in no order; they are read once
// when opened. `bookl` reads Polyglot books too (search/polyglot.h).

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
    int polyglot;  // 1: the plies go to a Polyglot book instead of the buffer
};

// One ply of a game for a Polyglot book: the key of the position before the
// move, the move in the book's words, and +1, -1 or 0 for the side that made it.
struct POLYGLOT_PLY {
    uint64_t key;
    uint16_t move;
    int8_t outcome;
};

// What the open file holds: VEK's records in any order (read into memory when
// opened), VEK's table (each record at its key's slot, empty slots all zero:
// a probe reads a few records), or a Polyglot book (search/polyglot.h).
enum { BOOK_KIND_VEK_LIST = 0, BOOK_KIND_VEK_TABLE = 1, BOOK_KIND_POLYGLOT = 2 };

// The player's settings: the draw or the best move, and the number of moves
// of a game the book answers (0: all).
struct BOOK_SETTINGS {
    int best;
    int depth;
    uint64_t seed;  // the draw's seed once `book seed` has fixed it
    int seed_fixed;
};

extern FILE *book_file;        // the open book, or nullptr
extern int book_kind;
extern long long book_entries;  // records in the open file
extern int book_on;            // 0: search_root does not probe (`book off`; bench turns it off)
extern BOOK_SETTINGS book_settings;
// Probes in a row that found nothing in the current game; from
// BOOK_MISSES_MAX on the game is taken to have left the book.
extern int book_misses;
enum { BOOK_MISSES_MAX = 3 };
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
// The slots of the table a book of `records` records is written as.
uint64_t book_table_slots(uint64_t records);
// Sorts the plies and writes one Polyglot entry for every move of a position
// that passes min_play and win_percent, weighted 2 per win and 1 per draw;
// returns the entries written, or -1 when writing failed.
long long polyglot_dump(POLYGLOT_PLY *plies, size_t count, FILE *file, int min_play, int win_percent);

// One book move of a probe: a root move and the games of its record.
// The weight is the games of a VEK record or the weight of a Polyglot entry.
struct BOOK_CHOICE {
    MOVE move;
    int games;
    int wins, losses, draws;  // VEK's records only
};
// The choice that a draw of r (0 <= r < the games of all choices) lands on.
int book_pick(const BOOK_CHOICE *choices, int count, long long r);
// The book moves of the current position, root moves in list order and each
// one's records in file order: their moves and games in `choices`, their
// records in `records` (room for ROOT_MOVES_MAX each). Returns their number.
int book_moves(BOOK_CHOICE *choices, BOOK_RECORD *records);
// Lists the book moves of the current position and puts one, drawn at random
// weighted by games, into pv[0][0]. Returns 0 (pv untouched) when there is none.
int book_probe();
// The book moves of the current position, in the order a probe lists them,
// without drawing one (room for ROOT_MOVES_MAX); the root list is rebuilt.
int book_moves(BOOK_CHOICE *choices);
// The probe of a game's search: none once the book is off, past its depth or
// after BOOK_MISSES_MAX misses in a row in this game.
int book_probe_game();
// The draw: seeded from the clock unless a seed is set.
uint64_t book_random();
void book_set_seed(uint64_t seed);
// The kind of book in `file` (BOOK_KIND_...) and its record count, or -1
// when it is no book.
int book_kind_of(FILE *file, long long *records);
// Makes `file` the open book, closing the one before.
void book_use_file(FILE *file, int kind, long long records);

// Opens `name` as the book in place of the open one; 0 (and no book open)
// when it is no regular file that can be read.
int book_open(const char *name);
void book_close();

void cmd_bookc();
void cmd_bookl();
void cmd_bookp();
void cmd_book();
