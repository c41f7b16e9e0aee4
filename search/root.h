#pragma once
// Iterative deepening over the root moves, and the search output.
//
// `build_root_list` fills `root_moves` with the legal moves of the position;
// `search_root` searches them one iteration (one ply) deeper at a time,
// reordering them so that the best move so far is searched first, and leaves
// the chosen move in pv[0][0] and the expected reply in pv[0][1].

#include <cstdint>

#include "board/board.h"
#include "board/movegen.h"

struct ROOT_MOVE {
    MOVE move;
    uint32_t reserved;
    uint64_t nodes;      // nodes spent on the move when it was last searched
    int32_t best_order;  // pv_changes when it last became best; 0 = never
    int16_t score;
    MOVE line[128];      // its principal variation, saved when it became best
};

// A set-up position can have far more legal moves than a game ever reaches.
enum { ROOT_MOVES_MAX = MAX_MOVES };

extern thread_local ROOT_MOVE root_moves[ROOT_MOVES_MAX];
extern thread_local int root_count;
extern thread_local int root_next;  // index of the record searched after the current one
extern thread_local int iteration_depth;
extern thread_local int pv_changes;
extern thread_local int16_t iteration_scores[130];
extern thread_local int32_t iteration_changes[130];
// The last search's score, which the stop test compares the new one with;
// LAST_SCORE_NONE after a book move (the shell sets it so).
extern int last_search_score;
enum { LAST_SCORE_NONE = -32768 };
extern MOVE ponder_move;
extern int search_start;         // process clock at the start of the running search, ms
extern int last_search_elapsed;  // duration of the last finished search, ms
// The root move being searched (or last searched), named in the root position.
extern char root_move_name[32];
extern int omin;  // search lines are printed only past this many nodes
extern int ics_on;  // set by `ics HOST`: each search's summary is also told to the server
// Moves on the game stack of the game position under the running search (one
// fewer than at its root while pondering); -1 while no search runs.
extern int search_game_moves;

// 1 while the running search has not yet finished its first root move: the
// stop test then waits, so that every search ends with a scored move.
extern thread_local int root_first_pending;

// The root moves a search may choose from in one position: all of them, only
// those listed, or all but those listed. UCI `go searchmoves`, xboard
// `exclude` and `include` and the console's `searchmoves` set it; it holds
// for the position it was set in and lapses once another is on the board.
// The shell applies it to the game's searches (root_choice_apply), never to
// a ponder search, bench or a test suite.
enum { ROOT_CHOICE_ALL = 0, ROOT_CHOICE_ONLY = 1, ROOT_CHOICE_EXCLUDE = 2 };
struct ROOT_CHOICE {
    int kind;
    int count;
    MOVE moves[ROOT_MOVES_MAX];  // 15 bits each
    HASHKEY key;                 // the position it was set in
    int game_moves;
};
extern ROOT_CHOICE root_choice;
// The choice for the position on the board; ROOT_CHOICE_ALL clears it.
void root_choice_set(int kind, const MOVE *moves, int count);
// Whether a choice is in force for the position on the board.
int root_choice_restricts();
// Whether the choice lets `move` be searched.
int root_choice_allows(MOVE move);
// Leaves in root_moves only the moves the choice allows.
void root_choice_apply();

void build_root_list();
// The search of the position, in two steps so that the shell can ask the
// book between them: search_root_begin clears the per-search state (the
// counters, the iterations' scores, pv row 0, the expected reply unless
// pondering) and notes the clock; search_root_run searches from there.
// search_root does both.
void search_root_begin();
void search_root_run();
void search_root();

// A check after every completed iteration, given the best move and the
// depth: an answer of 1 ends the search. The test suite installs its
// solution check while it runs; nullptr, the default, checks nothing.
typedef int (*ROOT_ITERATION_CHECK)(MOVE best, int depth);
void root_iteration_check_set(ROOT_ITERATION_CHECK check);
