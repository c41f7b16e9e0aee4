#pragma once
// The open book, and what its two formats share.
//
// Both VEK's books (book/vek.h) and Polyglot's (book/polyglot.h) are files of
// 16-byte records. The open one is read by record index with pread, so that a
// probe never moves the file's position and a book that bookc has just
// written is read through the same handle at once. Both are written through
// one buffer of records, and both keep a position (or a move) only when its
// games pass bookc's two filters.

#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "search/root.h"

enum { BOOK_RECORD_SIZE = 16 };

// What the open file holds: VEK's records in any order (read into memory when
// opened), VEK's table (each record at its key's slot, empty slots all zero:
// a probe reads a few records), or a Polyglot book.
enum { BOOK_KIND_VEK_LIST = 0, BOOK_KIND_VEK_TABLE = 1, BOOK_KIND_POLYGLOT = 2 };

extern FILE *book_file;         // the open book, or nullptr
extern int book_kind;
extern long long book_entries;  // records in the open file

// Up to `count` records of the open book from record `index` on; returns how
// many were read.
long long book_read_records(long long index, unsigned char *bytes, long long count);

// The writer: start on a file, put records, end (flushes); the end answers 0
// when any write failed.
void book_write_start(FILE *file);
void book_write_record(const unsigned char bytes[BOOK_RECORD_SIZE]);
int book_write_end();

// A position passes when enough games were played and the side that moved
// into it scored well enough: (wins + draws / 2) * 100 / games > win_percent.
int book_counts_pass(long long wins, long long losses, long long draws, int min_play, int win_percent);

// One book move of a probe: a root move and the games of its record. The
// weight is the games of a VEK record or the weight of a Polyglot entry.
struct BOOK_CHOICE {
    MOVE move;
    int games;
    int wins, losses, draws;  // VEK's records only
};

// A sound book has one record per position, so one per root move is room
// enough; records beyond that (a book concatenated with itself, a damaged
// file) are left out.
enum { BOOK_CHOICES_MAX = ROOT_MOVES_MAX };
