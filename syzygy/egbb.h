#pragma once
// Endgame bitbases through an outside library loaded at run time.
//
// The library is optional: `egbb_start` tries it once at start-up where VEK
// ships its files (base/shipped.h), and `egbb_loaded` stays false
// when it is missing, in which case the search never probes. A probe hands the
// library the side to move, both king squares and up to three (piece code,
// square) pairs, and gets back the position's value for the side to move, or
// 99999 when it is not covered.
//
// VEK's own library (egbb/) reads Syzygy tables and offers more than the two
// operations of the plain interface: the tables can be replaced by those of
// other folders, it says how many it found, probes positions of up to seven
// pieces and ranks the moves of a root position. A library with only the two
// operations still serves, as one that covers five pieces.

#include <cstdint>

#include "board/board.h"
#include "syzygy/egbb_library.h"

// Where a test build looks for the library and its tables (other builds look
// where VEK ships its files); ends in its separator.
extern const char *egbb_directory;
// The library's file name on this platform.
extern const char egbb_library_name[];
extern bool egbb_loaded;
// What the loaded tables cover: the number of tables (-1 when the library
// does not say) and the most pieces, kings included, of any (0: none).
extern int egbb_tables;
extern int egbb_pieces;
// The settings of the GUIs: probe in the main search from this depth in
// plies, in positions of at most `egbb_probe_limit` pieces; with the
// fifty-move rule on, wins and losses it spoils count as draws.
extern int egbb_probe_depth;
extern int egbb_probe_limit;
extern bool egbb_fifty_rule;
// Positions the tables answered since the search began.
extern thread_local uint64_t egbb_hits;

// Loads directory + the library's name and sets `egbb_loaded`; prints the outcome.
bool egbb_load(const char *directory);
// The start-up load: the first library found where VEK ships its files,
// with the tables beside it; one message either way.
void egbb_start();
// Opens the tables of `folders` (separated by ':') in place of those in use
// and tells in `report` what it found: a line, then a "left out PATH: why"
// line for each file that failed its checks (lines separated by '\n', no
// newline at the end). A list
// without tables, or no library, leaves the tables as they were; returns the
// number of tables now in use from that list, 0 when it changed nothing.
int egbb_use_folders(const char *folders, char *report, int report_size);
// Reopens the tables in use after a change of the fifty-move rule.
void egbb_settings_changed();
// The folders the tables in use came from.
const char *egbb_folders();
// At most one "NOTFOUND!" line in each search, and only at the console.
void egbb_new_search(bool console);

// True with the side-to-move value in *value when the bitbases know the
// position; false (after printing the "NOTFOUND!" line) when they do not.
bool egbb_probe(VALUE *value);
// Whether the search may probe the current position: tables for that many
// pieces, no castling rights, a fifty-move count of 0 (the tables' values
// count from a capture or pawn move); `depth` in quarter plies, 0 in the
// quiescence search.
bool egbb_probe_wanted(int depth, bool quiescence);

// The root in the tables: each legal move's result for the side to move
// (EGBB_LOSS .. EGBB_WIN, the fifty-move counter taken into account) and the
// distance to the next capture or pawn move after it. Returns the number of
// moves written, -1 when the tables cannot rank the root.
int egbb_rank_root(MOVE *moves, int *results, int *distances, int max_moves);
// The score shown for a root that the tables win (negated: lose) at
// `distance` plies from the next capture, pawn move or mate: 5000 and more,
// higher the nearer, never a mate score.
int egbb_win_value(int distance);
