#pragma once
// The end of the game by the rules: mate, stalemate, the fifty-move rule,
// threefold repetition and insufficient material.
//
// The first time the test finds the game over it stores the result in
// `game_result`, and from then on it answers from that code without looking at
// the position again; only setting a position or `undo` clears it. Codes 3, 4
// and 9 are not used, so the texts are indexed by the code directly.

enum {
    RESULT_NONE = 0,
    RESULT_WHITE_MATES = 1,
    RESULT_BLACK_MATES = 2,
    RESULT_STALEMATE = 5,
    RESULT_FIFTY_MOVES = 6,
    RESULT_REPETITION = 7,
    RESULT_NO_MATERIAL = 8
};

extern int game_result;

// 1 when the game is over (and shell.game_over is then set); with report 1 the
// result line is printed.
int game_end(int report);
// The text of a result code: "*" for an undecided game.
const char *game_result_text(int result);
// How often the current position has occurred with the same side to move,
// itself included, since the last capture or pawn move.
int gameend_occurrences();

// The game in progress, kept aside while a command (a test suite, the
// symmetry test, the tuner) sets up positions of its own: the board with its
// history, the side the engine plays and the result.
struct GAME_SNAPSHOT;
GAME_SNAPSHOT *game_snapshot_take();  // nullptr without memory
// Puts the game back and frees the snapshot; nothing for nullptr.
void game_snapshot_restore(GAME_SNAPSHOT *snapshot);
void game_snapshot_drop(GAME_SNAPSHOT *snapshot);  // frees it, the game left as it is
