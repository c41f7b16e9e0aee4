#pragma once
// `tune`: fitting the evaluation parameters to the games of a PGN file.
//
// A random local search over the parameter table (eval/params.h). Each
// iteration copies the best set found so far into the live table, changes a
// few cells by a random factor, replays every game and adds up, for the moves
// of the side that lost, how much worse the game move looks than the
// engine's own choice after shallow searches; a lower total makes the
// changed set the new best. Between iterations the tuner reads a waiting line
// of standard input: `exit` (or the end of input) ends it, and the best set
// is printed as `evalparam` lines that restore it when fed back.
//
// A position is examined where the replay calls back with the winner to move,
// which in a normally written game is before each move number, White to
// move: so White's wins are examined move by move, Black's only where an
// annotation or an unplayable token follows one of White's moves.

#include <cstdint>

#include "eval/params.h"
#include "pgn/pgn.h"

struct TUNE_RUN {
    EVAL_PARAM *best;     // the best set so far
    int games;            // games of the open database
    int fails;            // iterations since the last improvement
    uint32_t score;       // error total of the last iteration
    uint32_t best_score;  // lowest total so far; starts at 2^31
};

enum { TUNE_OPENING_PLIES = 20, TUNE_CHOICE_DEPTH = 3, TUNE_REPLY_DEPTH = 2 };

// Positions the error callback searched since start-up (two searches each).
extern uint64_t tune_positions;

// One change of the live table from the draw `r`: the cell, the factor and
// the small step all come from r. Prints the "Modifying" line. Returns 1, or 0
// (with a message) for a row of unknown shape.
int tune_change(uint64_t r);
// Changes four cells, or three once `fails` reaches four; returns the count.
// The caller re-derives what depends on the cells (eval_params_changed).
int tune_mutate(int fails);

// The replay callback: adds the error of the loser's last move to the
// uint32_t that `context` points at. 1 (stop the replay) for a game that is
// not decisive.
int tune_error_callback(void *context, GAME_RECORD *tags);
// Error total of games 1..games of the open database under the live table.
uint32_t tune_error(int games);

// Opens the file and prepares the run; 0 (after a message) when there is
// nothing to tune on. Sets engine_state to ENGINE_ANALYZING.
int tune_begin(const char *name, TUNE_RUN *run);
// One iteration: copy, mutate, clear the tables, replay, keep the better set,
// print the score line.
void tune_iteration(TUNE_RUN *run);
// Between iterations: 1 when a line of standard input (or its end) ends tuning.
int tune_input_ends();
// Prints the best set as `evalparam` lines, frees it, back to ENGINE_IDLE.
void tune_end(TUNE_RUN *run);

void cmd_tune();
