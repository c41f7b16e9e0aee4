#pragma once
// Moves as text: coordinate (e2e4, e7e8Q), SAN (Nf3, exd5, e8=Q, O-O) and LSAN
// (Ng1-f3, e5xd6), chosen by `notation` for printing and parsing alike.
//
// The texts are built for the current position, which they may change while
// they work (to find check marks or to walk a line) but always restore. Each
// text routine returns its own buffer, overwritten by its next call.

#include "board/board.h"

enum { NOTATION_COORDINATE = 0, NOTATION_SAN = 1, NOTATION_LSAN = 2 };

extern int notation;

const char *move_text(MOVE m);
const char *move_list_text(const MOVE *list);  // zero-terminated list from the current position
// Finds the one legal move the text describes, reading it only up to its first
// blank (which is overwritten). Modes: 0 return the move (0: none or several);
// 1 play it and return 1, or say why not and return 0; 2 return 1 if exactly
// one move fits, playing and printing nothing.
// A move in the current notation is read first; one that names no legal move
// so is read in the other notations.
int parse_move(char *text, int mode);
// The one legal move a word names, read as parse_move reads it but from a
// copy, so the word stays as it is: 15 bits, 0 when none or several.
MOVE parse_move_word(const char *word);
// 1 when the text up to its first blank has the shape of a move in some
// notation (a square to go to), legal or not; protocol words have none.
int move_text_shaped(const char *text);
// How many legal moves a move text (without blanks) fits, read as parse_move
// reads it: 0 for none, more than 1 when it is ambiguous, -1 when it has the
// shape of no move at all.
int parse_move_fits(const char *text);

// The position as a diagram, the side to move marked (%B).
const char *board_text(const BOARD *b);

// Where a move list's text finds its continuation: the move the search stored
// for the position the list ends in, 0 when there is none. The search's
// transposition table fills it at start-up; unset, a list ends with its moves.
extern MOVE (*notation_continuation)();

void cmd_notation();
