#pragma once
// The Polyglot book format, read and written by most engines and GUIs.
//
// A Polyglot book is a file of 16-byte entries sorted by key, all numbers
// big-endian:
//
//   bytes 0-7   key of the position (the format's own, not VEK's hashkey)
//   bytes 8-9   move: to file 0-2, to rank 3-5, from file 6-8, from rank 9-11,
//               promotion 12-14 (1 knight ... 4 queen); castling is written
//               as the king taking its own rook (e1h1, e1a1, e8h8, e8a8)
//   bytes 10-11 weight: how often the move is to be played, relative to the
//               other entries of the position
//   bytes 12-15 learning data, 0 when unused
//
// The key XORs numbers from a published table of 781: one per piece kind and
// square, one per castling right, one per en-passant file (only when a pawn
// of the side to move stands beside the pawn that just moved two squares) and
// one when White is to move.
//
// bookc (book/build.h) writes such books from the plies of its games; a probe
// finds a position's entries by binary search.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "book/records.h"

enum { POLYGLOT_RANDOMS = 781, POLYGLOT_ENTRY_SIZE = 16 };
static_assert((int)POLYGLOT_ENTRY_SIZE == (int)BOOK_RECORD_SIZE, "the open book is read in records of one size");
enum { POLYGLOT_CASTLE = 768, POLYGLOT_EP = 772, POLYGLOT_TURN = 780 };
extern const uint64_t polyglot_random[POLYGLOT_RANDOMS];

struct POLYGLOT_ENTRY {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn;
};

// The key of the position on the board.
uint64_t polyglot_key();
// The book's move word of a VEK move in the current position, and back: VEK
// moves the king two files to castle, the book takes the rook.
uint16_t polyglot_move_encode(MOVE move);
MOVE polyglot_move_decode(uint16_t move);
void polyglot_entry_encode(const POLYGLOT_ENTRY *entry, unsigned char bytes[POLYGLOT_ENTRY_SIZE]);
POLYGLOT_ENTRY polyglot_entry_decode(const unsigned char bytes[POLYGLOT_ENTRY_SIZE]);

// One ply of a game for a Polyglot book: the key of the position before the
// move, the move in the book's words, and +1, -1 or 0 for the side that made it.
struct POLYGLOT_PLY {
    uint64_t key;
    uint16_t move;
    int8_t outcome;
};
// Sorts the plies and writes one Polyglot entry for every move of a position
// that passes min_play and win_percent, weighted 2 per win and 1 per draw;
// returns the entries written, or -1 when writing failed.
long long polyglot_dump(POLYGLOT_PLY *plies, size_t count, FILE *file, int min_play, int win_percent);

// The book moves of the position on the board in the open Polyglot book
// (book/records.h): its entries in file order (the makers sort them by
// weight), each move once, legal moves only. Returns their number.
int book_polyglot_choices(BOOK_CHOICE *choices);
