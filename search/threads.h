#pragma once
// The search on several threads: the main thread and its helpers share the
// transposition tables, and each helper searches the same root on its own,
// in its own records (the board, the search stack, the ordering tables, the
// root moves, the counters, the evaluation caches: every thread_local record
// of the floors below), so that what one finds the others meet in the table.
//
// The helpers are started when the count is set (`threads_set`) and wait
// between searches. The main thread alone reads input, keeps the clock,
// prints and decides the move: it starts the helpers once its root list is
// final (`threads_search_begin`), stops them when it is done
// (`threads_search_end`) and then takes a helper's deeper result where that
// is better (`threads_vote`). With one thread none of this runs.

#include <cstdint>

#include "board/board.h"
#include "search/search.h"

enum { THREADS_MAX = 256 };

// Threads of the search, the main one included (1 .. THREADS_MAX).
int threads_count();
// Sets the count; false (the count kept) when the helpers' records would not
// fit in the memory the process can have, or a thread cannot be started.
// During a search the change waits for its end.
bool threads_set(int count);
// The bytes each helper holds of its own (its records and caches), which the
// memory check counts once per helper.
uint64_t threads_helper_bytes();

// The main thread's root search: begin with the board and root moves final,
// end before the result is reported.
void threads_search_begin();
void threads_search_end();
// The helpers' nodes so far (as of their last stop tests), or all of them
// after threads_search_end; 0 with one thread.
uint64_t threads_helper_nodes();
// Their endgame-table hits, likewise.
uint64_t threads_helper_table_hits();
// A helper's stop test: also where it publishes its node count and waits
// while the main thread holds the helpers.
int threads_helper_stop();

// A command run during a search may change what the helpers read (a table's
// size): the main thread holds them in their stop tests around it.
void threads_hold();
void threads_release();

// What a helper found: its deepest completed iteration, the score and the line.
struct THREAD_RESULT {
    int depth;  // quarter plies; 0 = none
    int score;
    MOVE line[MAX_PLY];
};
// After threads_search_end: the helper with the best result at least as deep
// as `depth` (the main thread's), better than `score`, or any mate found;
// nullptr when the main thread's own stands.
const THREAD_RESULT *threads_vote(int depth, int score);

// Each helper's search, in search/root.cpp: runs until threads_helper_stop.
void search_root_helper(int index, THREAD_RESULT *result);
