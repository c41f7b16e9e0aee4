#pragma once
// Five-piece endgame bitbases through an outside library loaded at run time.
//
// The library is optional: `egbb_load` tries it once at start-up from
// `egbb_directory`, and `egbb_loaded` stays false when it is missing, in which
// case the search never probes. A probe hands the library the side to move,
// both king squares and up to three (piece code, square) pairs, and gets back
// the position's value for the side to move, or 99999 when it is not covered.

#include "board/board.h"

// Where the library and its bitbase files are looked for; ends in its separator.
extern const char *egbb_directory;
extern bool egbb_loaded;

// Loads directory + "egbbdll.dll" and sets `egbb_loaded`; prints the outcome.
bool egbb_load(const char *directory);
// True with the side-to-move value in *value when the bitbases know the
// position; false (after printing the "NOTFOUND!" line) when they do not.
bool egbb_probe(VALUE *value);
