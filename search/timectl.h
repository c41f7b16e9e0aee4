#pragma once
// Time control: the settings, the two clocks, the search limits and the stop test.
//
// `time_left`[0] is always the engine's clock and [1] the opponent's. The main
// loop charges every move to the side that made it (`account_clocks`); each
// search derives a soft and a hard limit from the engine's clock
// (`allocate_time`); the search asks `stop_test` every stop_interval steps.

#include <cstdint>

struct TIME_CONTROL {
    int tc_moves;       // moves per period; 0 = the whole game is one period
    int tc_plies_left;  // plies left in the current period
    int tc_base;        // time per period
    int tc_increment;   // time added after each move
    int tc_fixed;       // fixed time per move; 0 = none
    int time_left[2];   // [0] the engine's, [1] the opponent's
    int clock_stamp;    // process clock at the last clock update; 0 = none
    int clock_side;     // side to move at the last account_clocks; 6 = none
};

// What bounds a search, one record that every way of starting one fills: the
// console and xboard commands (`level`, `st`, `sd`, `time`, `otim`), UCI `go`,
// the test suite and bench. The clocks of time_control run on between
// searches; soft_limit and hard_limit are derived from them when a search
// starts (allocate_time) and kept when it skips the computation.
struct SEARCH_LIMITS {
    TIME_CONTROL time_control;
    int depth_limit;      // quarter plies; 0 = none
    uint64_t node_limit;  // 0 = none
    int soft_limit;       // elapsed ms
    int hard_limit;       // elapsed ms
    // Bounds every search, whatever the commands have set; 0 = none. Only the
    // fuzzer sets it, so that no input can make a run search for long.
    uint64_t node_ceiling;
    // Milliseconds kept back from every move's time for the way to the GUI and
    // back; 0 unless an option sets it.
    int move_overhead;
};
extern SEARCH_LIMITS search_limits;

// Milliseconds a first iteration may take past a time limit smaller than
// this: enough for depth 1 of any game position, far below any real clock.
enum { FIRST_ITERATION_FLOOR_MS = 50 };

void set_time_control(int moves, int base, int increment);
void account_clocks();
void allocate_time();
int stop_test();  // 1: stop the search
// Between iterations of a timed game search: 0 when the time row says the
// next one would start too late to finish (past its share of the soft limit).
int next_iteration_has_time();
// Resets the clocks to the control's base time (a new position).
void time_reset_clocks();

void cmd_level();
void cmd_st();
void cmd_sd();
void cmd_time();
void cmd_otim();
