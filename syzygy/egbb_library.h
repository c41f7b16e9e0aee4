#pragma once
// The interface of a bitbase library, as the engine (syzygy/egbb.cpp), VEK's
// own library (egbb/) and the tests' stand-in share it: the exported names,
// their signatures and the values they answer with. Plain C types only, so
// that a library built apart from the engine can include it.
#include <stdint.h>

// A probe's answer for the side to move.
enum {
    EGBB_DRAW_SCORE = 0,
    EGBB_WIN_SCORE = 5000,   // a win (its negation a loss)
    EGBB_NOT_FOUND = 99999,  // not in the tables
};

// Results of the moves of a root position, for the side to move.
enum { EGBB_LOSS = 0, EGBB_BLESSED_LOSS = 1, EGBB_DRAW = 2, EGBB_CURSED_WIN = 3, EGBB_WIN = 4 };

// Piece codes: White king .. pawn 1..6, Black 7..12.
enum { EGBB_WHITE_KING = 1, EGBB_BLACK_KING = 7 };

// The two operations of the plain interface.
#define EGBB_LOAD_NAME "load_egbb_5men"
#define EGBB_PROBE_NAME "probe_egbb_5men"
typedef void (*EGBB_LOAD_FUNCTION)(char *directory, int cache_bytes, int load_option);
typedef int (*EGBB_PROBE_FUNCTION)(int side, int white_king, int black_king, int piece1, int square1, int piece2,
                                   int square2, int piece3, int square3);

// VEK's own additions.
#define EGBB_PROBE_MEN_NAME "probe_egbb_men"
#define EGBB_PROBE_BOARD_NAME "probe_egbb_board"
#define EGBB_TABLES_NAME "tables_egbb_5men"
#define EGBB_REFUSED_NAME "refused_egbb_files"
#define EGBB_ROOT_NAME "probe_egbb_root"
// Any number of pieces as code and square lists, kings included.
typedef int (*EGBB_PROBE_MEN_FUNCTION)(int side, int count, const int *codes, const int *squares);
// The board as bitboards (square a1 = bit 0): the pieces of each side, then
// of each kind, and the side to move (0 White).
typedef struct EGBB_BOARD {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    int side;
} EGBB_BOARD;
typedef int (*EGBB_PROBE_BOARD_FUNCTION)(const EGBB_BOARD *board);
// The tables the last load found, the most pieces among them and the files
// it left out.
typedef int (*EGBB_TABLES_FUNCTION)(int *largest, int *refused);
// The files the last load left out, one "NAME: reason" line each, written
// into text (at most size bytes, ends in 0); returns their number.
typedef int (*EGBB_REFUSED_FUNCTION)(char *text, int size);
// Every legal move of the root (destination | origin << 6 | promotion piece
// << 12, 1 knight .. 4 queen) with its result and the distance to the next
// capture or pawn move after it; the number of moves, 0 for mate or
// stalemate, -1 when the tables cannot answer.
typedef int (*EGBB_ROOT_FUNCTION)(int side, int fifty, int ep_square, int count, const int *codes,
                                  const int *squares, int *moves, int *results, int *distances, int max_moves);
