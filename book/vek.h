#pragma once
// VEK's book format: a file of 16-byte records, one per position met in a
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
// bookc (book/build.h) writes the records that pass its filters as a table:
// a file of S slots with each record at slot key mod S or in the first free
// slot after it (wrapping), a quarter of the slots or more empty (all zero).
// A probe reads the few slots from each child's key on, never the whole file.
// Books of VEK's older versions hold the records in no order; they are read
// once when opened.

#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "book/records.h"

struct BOOK_RECORD {
    uint64_t key;  // 0: an empty slot
    int16_t wins;
    int16_t losses;
    int16_t draws;
    int16_t unused;
};

enum { BOOK_COUNT_MAX = 32767 };
static_assert(sizeof(BOOK_RECORD) == BOOK_RECORD_SIZE, "a slot has the layout of a record");

void book_record_encode(const BOOK_RECORD *record, unsigned char bytes[BOOK_RECORD_SIZE]);
BOOK_RECORD book_record_decode(const unsigned char bytes[BOOK_RECORD_SIZE]);
HASHKEY book_key(HASHKEY position, HASHKEY parent);

// Writes the slots that pass min_play and win_percent to `file`; returns the
// number written, or -1 when writing failed.
long long book_dump(const BOOK_RECORD *buffer, uint64_t slots, FILE *file, int min_play, int win_percent);
// The slots of the table a book of `records` records is written as.
uint64_t book_table_slots(uint64_t records);

// Readies the open book (book/records.h) for probes: one of VEK's unordered
// books is read into memory here, once.
void book_vek_index();
// The book moves of the position on the board in the open VEK book: root
// moves in list order, each one's records in file order. Returns their number.
int book_vek_choices(BOOK_CHOICE *choices);
