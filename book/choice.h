#pragma once
// The choice of a book move, as the shell asks for one before a game's search.
//
// The open book (book/records.h) is VEK's (book/vek.h) or Polyglot's
// (book/polyglot.h); `bookl` opens either, `bookc` (book/build.h) builds one.
// A probe lists the root moves the book holds, in root-list order, and draws
// one weighted by its games (or weight), or takes the heaviest with `book
// best`. The settings: the switch (`book on|off`; bench turns it off while it
// runs), the draw or the best move, the number of moves of a game the book
// answers, and the draw's seed. A game whose probes missed BOOK_MISSES_MAX
// times in a row has left the book, until a new game starts.

#include <cstdint>
#include <cstdio>

#include "book/records.h"

// The player's settings: the draw or the best move, and the number of moves
// of a game the book answers (0: all).
struct BOOK_SETTINGS {
    int best;
    int depth;
    uint64_t seed;  // the draw's seed once `book seed` has fixed it
    int seed_fixed;
};

extern int book_on;  // 0: a game's search does not ask the book (`book off`; bench turns it off)
extern BOOK_SETTINGS book_settings;
// Probes in a row that found nothing in the current game; from
// BOOK_MISSES_MAX on the game is taken to have left the book.
extern int book_misses;
enum { BOOK_MISSES_MAX = 3 };

// The choice that a draw of r (0 <= r < the games of all choices) lands on.
int book_pick(const BOOK_CHOICE *choices, int count, long long r);
// Lists the book moves of the current position and puts one, drawn at random
// weighted by games, into pv[0][0]. Returns 0 (pv untouched) when there is none.
int book_probe();
// The book moves of the current position, in the order a probe lists them,
// without drawing one (room for BOOK_CHOICES_MAX); the root list is rebuilt.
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

void cmd_bookl();
void cmd_bookp();
void cmd_book();
