#pragma once
// Play at a set strength (UCI_LimitStrength / UCI_Elo, the console's `elo`).
//
// A level plays like a weaker player rather than a strong one that throws
// pieces away now and then: it searches a node budget that grows with the
// level, keeps the best few root lines of its last finished depth, and picks
// one of them at random, weighted by score with a temperature that falls as
// the level rises. A line that loses more than the level's cap against the
// best, or walks into a mate the best line avoids, is never picked. Only the
// moves a game is played with are limited: analysis, infinite searches,
// mate searches, bench and the test suites search at full strength.
//
// The choice is drawn from the position's key and a count of the choices
// made since start-up, so that the same commands give the same moves.

#include <cstdint>

#include "board/board.h"

// From STRENGTH_ELO_FULL up a level plays at full strength.
enum { STRENGTH_ELO_MIN = 1400, STRENGTH_ELO_MAX = 2600, STRENGTH_ELO_DEFAULT = 1500, STRENGTH_ELO_FULL = 2250 };
#define STRENGTH_ELO_DEFAULT_TEXT "1500"

struct STRENGTH_SETTINGS {
    int limited;  // 0: full strength
    int elo;      // STRENGTH_ELO_MIN .. STRENGTH_ELO_MAX
};
extern STRENGTH_SETTINGS strength;

// The knobs of a level.
struct STRENGTH_LEVEL {
    uint64_t nodes;   // no new depth is started past this many nodes; 0: no budget
    int lines;        // root lines searched to choose among; 1: the best line is played
    int temperature;  // centipawns: a line this far below the best is picked e times less often
    int loss_cap;     // centipawns: a line further below the best is never picked
};
STRENGTH_LEVEL strength_level(int elo);

// Set by the shell before a search whose move is played in a game (a timed
// or fixed search, or the ponder search that may become one): that search
// runs at the set strength. search_root_run takes it and clears it.
extern int strength_next_search;
// The running search plays at the set strength: its level, else nullptr.
const STRENGTH_LEVEL *strength_running();
// The stop test's hard ceiling of a limited search's nodes (0: none); a
// search stopped there plays from its last finished depth.
extern uint64_t strength_node_ceiling;

// Called by the root: the start of a search (takes strength_next_search),
// each finished depth's lines (best first) and the end, which rewrites
// `line` (the best line, pv row 0) with the chosen one.
void strength_search_start();
struct ROOT_MOVE;
void strength_depth_done(const ROOT_MOVE *lines, int count);
void strength_choose(MOVE *line, int line_size);
void strength_search_end();

// The pick among `count` scores (best first) for a random draw `r` in
// [0, 1): the index chosen. Exposed for the tests.
int strength_pick(const int16_t *scores, int count, const STRENGTH_LEVEL &level, double r);
