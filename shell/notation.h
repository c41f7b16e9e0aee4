#pragma once
// Moves as text: coordinate (e2e4), SAN (Nf3, exd5, O-O) and LSAN (Ng1-f3).

#include "board/board.h"

enum { NOTATION_COORDINATE = 0, NOTATION_SAN = 1, NOTATION_LSAN = 2 };

extern int notation;

const char *move_text(MOVE m);
const char *move_list_text(const MOVE *list);  // zero-terminated list from the current position
int parse_move(char *text, int mode);         // modes 0 (return it), 1 (play it), 2 (test it)
