// Time control, clocks and the stop test.
#include "search/timectl.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/input.h"
#include "base/print.h"
#include "base/session.h"
#include "base/thread.h"
#include "base/tokens.h"
#include "board/board.h"
#include "board/makemove.h"
#include "eval/params.h"
#include "search/root.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/threads.h"

SEARCH_LIMITS search_limits;

void set_time_control(int moves, int base, int increment) {
    TIME_CONTROL &tc = search_limits.time_control;
    tc.tc_moves = moves;
    tc.tc_base = base;
    if (moves == 0 && base == 0) {
        tc.tc_increment = 0;
        tc.tc_fixed = increment;
    } else {
        tc.tc_increment = increment;
        tc.tc_fixed = 0;
        if (moves != 0) tc.tc_plies_left = 2 * moves;
    }
    tc.time_left[0] = tc.time_left[1] = base;
    tc.clock_stamp = 0;
    tc.clock_side = NO_SIDE;
}

void time_reset_clocks() {
    TIME_CONTROL &tc = search_limits.time_control;
    tc.time_left[0] = tc.time_left[1] = tc.tc_base;
    tc.clock_stamp = 0;
    tc.clock_side = NO_SIDE;
}

static int clamp_ms(long long v) {
    if (v > INT_MAX / 2) return INT_MAX / 2;
    if (v < INT_MIN / 2) return INT_MIN / 2;
    return (int)v;
}

void account_clocks() {
    TIME_CONTROL &tc = search_limits.time_control;
    int now = clock_ms();
    if (tc.clock_side != NO_SIDE && board.side_to_move != tc.clock_side) {
        int &mover = board.side_to_move == shell.engine_side ? tc.time_left[1] : tc.time_left[0];
        // Clocks saturate: huge increments and bases must not wrap them negative.
        if (tc.clock_stamp != 0) mover = clamp_ms((long long)mover - (now - tc.clock_stamp));
        if (tc.tc_increment != 0) mover = clamp_ms((long long)mover + tc.tc_increment);
        if (tc.tc_moves != 0) {
            if (tc.tc_plies_left > 0) {
                tc.tc_plies_left--;
            } else {
                tc.time_left[0] = clamp_ms((long long)tc.time_left[0] + tc.tc_base);
                tc.time_left[1] = clamp_ms((long long)tc.time_left[1] + tc.tc_base);
                tc.tc_plies_left = 2 * tc.tc_moves;
            }
        }
        tc.clock_stamp = now;
    }
    tc.clock_side = board.side_to_move;
}

void allocate_time() {
    SEARCH_LIMITS &lim = search_limits;
    const TIME_CONTROL &tc = lim.time_control;
    if (tc.tc_fixed || lim.depth_limit || lim.node_limit || lim.mate_limit) return;
    // In 64 bits: a level of 10^9 moves has 2 * 10^9 plies, and four times a
    // huge increment passes the int range.
    long long t = tc.time_left[0] - lim.move_overhead;
    long long p;
    if (tc.tc_increment != 0) {
        p = t / 32 + tc.tc_increment / 2;
    } else if (tc.tc_moves != 0) {
        p = t / (2LL * tc.tc_plies_left + 2);
        if (t < 60000) p = (2 * p) / 3;
    } else {
        p = t / 64;
    }
    // The time row may lengthen the soft limit (it pairs with a rule that
    // starts no iteration late, which ends most moves before that limit).
    long long q = time_rule.soft_percent > 0 && time_rule.soft_percent != 100 ? p * time_rule.soft_percent / 100 : p;
    lim.soft_limit = clamp_ms(t / 8 < q ? t / 8 : q);
    lim.hard_limit = clamp_ms(t / 2 < 4 * p ? t / 2 : 4 * p);
    if (shell.mode != MODE_UCI && shell.mode != MODE_ANALYZE && shell.mode != MODE_XBOARD_ANALYZE)
        print("Time: (us=%T them=%T) soft=%T hard=%T\n", tc.time_left[0], tc.time_left[1], lim.soft_limit,
              lim.hard_limit);
}

// A fixed time per move, less what is kept back for the way to the GUI.
static int fixed_time_limit() {
    const SEARCH_LIMITS &lim = search_limits;
    if (lim.move_overhead == 0) return lim.time_control.tc_fixed;
    int t = lim.time_control.tc_fixed - lim.move_overhead;
    return t > 0 ? t : 1;
}

// How much a change of score since the last search stretches the soft limit.
static int score_change_factor(int d) {
    if (d < -300) return 16;
    if (d <= -181) return 10;
    if (d <= -101) return 6;
    if (d <= -61) return 3;
    if (d <= -31) return 1;
    if (d <= 30) return 0;
    if (d <= 70) return 1;
    if (d <= 160) return 3;
    return 7;
}

// A search with no time limit can only end on input, so the end of input
// ends it. A mate search with no other limit ends there too when no mate is found.
static int untimed_search() {
    const SEARCH_LIMITS &lim = search_limits;
    int open_mate_search = shell.engine_state == ENGINE_THINKING && lim.mate_limit != 0 && lim.depth_limit == 0 &&
                           lim.node_limit == 0 && lim.time_control.tc_fixed == 0;
    return shell.engine_state == ENGINE_PONDERING || shell.engine_state == ENGINE_ANALYZING ||
           shell.engine_state == ENGINE_INFINITE || open_mate_search;
}

// A command run during the search sees the game position, not the node the
// search has reached: the search's moves are taken back around it and played
// again afterwards. The command may make moves of its own over their entries
// of the game stack, so the entries are kept aside.
// The helpers wait in their stop tests while commands run during the search:
// a command may change what they read (a table's size). They are held from
// the first line of a stop test to its end, so that a flood of lines costs
// one wait for them.
static int helpers_held = 0;

static int dispatch_with_helpers_held(const char *line) {
    if (!helpers_held) {
        threads_hold();
        helpers_held = 1;
    }
    return session_dispatch(line);
}

static void helpers_release() {
    if (!helpers_held) return;
    threads_release();
    helpers_held = 0;
}

static int dispatch_at_game_position(const char *line) {
    if (search_game_moves < 0 || game_moves_made() <= search_game_moves) return dispatch_with_helpers_held(line);
    static GAME_ENTRY line_moves[GAME_STACK_SIZE];
    int base = search_game_moves, count = game_moves_made() - base;
    memcpy(line_moves, board.game_stack + base, (size_t)count * sizeof(GAME_ENTRY));
    while (game_moves_made() > base) unmake_move();
    int r = dispatch_with_helpers_held(line);
    while (game_moves_made() > base) unmake_move();  // a command that played on is not the search's business
    for (int i = 0; i < count; i++) make_move(line_moves[i].move);
    return r;
}

// A GUI may send lines faster than one per stop test (an isready flood): all
// that are waiting are taken in one call, up to this many so that the clock
// is still looked at.
enum { INPUT_DRAIN_MAX = 4096 };

// Takes the lines that wait on standard input and dispatches them: a command
// that may run during the search is done at once and the search goes on;
// anything else (but a UCI line that is no command) stays in input_line and
// stops the search.
static int input_stops_search() {
    if (shell.input_line[0]) return 1;
    // Typing at the console interrupts a search; a script's next line does
    // not: from a file or a pipe each console command runs to its end. A
    // search without a time limit still ends on input, as it can end no other way.
    if (shell.mode == MODE_CONSOLE && !input_is_terminal() && !untimed_search()) return 0;
    for (int taken = 0; taken < INPUT_DRAIN_MAX; taken++) {
        if (!input_line_waiting()) return input_at_eof() && untimed_search();
        int r = read_standard_input_line();
        if (r == INPUT_EOF) return untimed_search();
        if (r == INPUT_TOO_LONG) continue;
        r = dispatch_at_game_position(shell.input_line);
        // A UCI GUI's line that is no command is passed over, as when no
        // search runs: only stop, quit and the commands that need the search
        // ended (go, position, setoption, ...) end it.
        if (r == 0 && shell.mode == MODE_UCI) r = 1;
        if (r != 1) return 1;
        shell.input_line[0] = 0;
    }
    return 0;
}

// The soft limit, stretched by how far the score has moved since the last
// search and how often the best move changed (past the third iteration).
static long long stretched_soft_limit() {
    int i = iteration_depth / 4;
    int d, c;
    if (iteration_scores[i] == -32767) {
        d = (int16_t)(iteration_scores[i - 1] - last_search_score);
        c = iteration_changes[i - 1];
    } else {
        d = (int16_t)(iteration_scores[i] - last_search_score);
        c = iteration_changes[i];
    }
    // After a book move there is no earlier score: no change to answer.
    if (last_search_score == LAST_SCORE_NONE) d = 0;
    int g = c / 2 - 1;
    if (g < 0) g = 0;
    g += score_change_factor(d);
    if (g > 16) g = 16;
    return search_limits.soft_limit + ((long long)search_limits.soft_limit * g) / 4;
}

// Every thread's nodes: the main thread's own and what the helpers published.
static uint64_t nodes_searched() { return search_stats.nodes + search_stats.qnodes + threads_helper_nodes(); }

int stop_test() {
    // A helper stops when the main thread says.
    if (thread_index != 0) return threads_helper_stop();
    const SEARCH_LIMITS &lim = search_limits;
    // The first root move is searched to its end, stops and all, for a few
    // milliseconds: it is what every search shows and answers at the least.
    if (root_first_pending && clock_ms() - search_start < FIRST_ITERATION_FLOOR_MS)
        return lim.node_ceiling != 0 && nodes_searched() > lim.node_ceiling;
    int input_stops = input_stops_search();
    helpers_release();
    if (input_stops) return 1;
    int elapsed = clock_ms() - search_start;
    const TIME_CONTROL &tc = lim.time_control;
    uint64_t searched = nodes_searched();
    if (lim.node_ceiling != 0 && searched > lim.node_ceiling) return 1;
    // The hard limits hold at any depth: a first iteration can take far longer
    // than the time there is (a board full of queens). Without a finished root
    // move the first legal one is the answer. But a clock too small or too bad
    // to read (go wtime -1000) still gets its first iteration, up to a floor:
    // a move is never sent unsearched when a few milliseconds would find one.
    if (shell.engine_state == ENGINE_THINKING || shell.engine_state == ENGINE_TESTING) {
        if (lim.node_limit != 0 && searched > lim.node_limit) return 1;
        if (strength_node_ceiling != 0 && searched > strength_node_ceiling) return 1;
        int floor_passed = iteration_depth > 4 || elapsed >= FIRST_ITERATION_FLOOR_MS;
        if (floor_passed && tc.tc_fixed != 0 && elapsed > fixed_time_limit()) return 1;
        if (floor_passed && lim.depth_limit == 0 && lim.node_limit == 0 && tc.tc_fixed == 0 && lim.mate_limit == 0 &&
            elapsed > lim.hard_limit)
            return 1;
    }
    if (elapsed < lim.soft_limit) return 0;
    if (iteration_depth <= 4) return 0;
    if (shell.engine_state != ENGINE_THINKING && shell.engine_state != ENGINE_TESTING) return 0;
    if (lim.depth_limit != 0) {
        if (iteration_depth > lim.depth_limit) return 1;
    } else if (lim.node_limit == 0 && tc.tc_fixed == 0 && lim.mate_limit == 0) {
        if (elapsed > lim.hard_limit) return 1;
        if (iteration_depth <= 12) return 0;
        return elapsed >= stretched_soft_limit() ? 1 : 0;
    }
    if (lim.node_limit != 0 && searched > lim.node_limit) return 1;
    if (tc.tc_fixed != 0 && elapsed > fixed_time_limit()) return 1;
    return 0;
}

int next_iteration_has_time() {
    const SEARCH_LIMITS &lim = search_limits;
    if (!time_rule.iteration_percent || shell.engine_state != ENGINE_THINKING || lim.depth_limit || lim.node_limit ||
        lim.time_control.tc_fixed || lim.mate_limit)
        return 1;
    if (iteration_depth <= 12) return 1;  // the soft limit never stops the first three iterations either
    return clock_ms() - search_start < stretched_soft_limit() * time_rule.iteration_percent / 100;
}

void cmd_level() {
    if (token_count != 4) {
        print("Usage: level moves base increment\n");
        return;
    }
    int moves = (int)read_number(tokens[1]);
    long long base = read_number(tokens[2]) * 60000LL;
    const char *colon = strchr(tokens[2], ':');
    if (colon) base += read_number(colon + 1) * 1000LL;
    // GUIs send fractional increments ("0.1"): read the seconds with their fraction.
    double increment = strtod(tokens[3], nullptr);
    if (!(increment > -1e6 && increment < 1e6)) increment = 0;
    set_time_control(moves, clamp_ms(base), clamp_ms((long long)(increment * 1000.0)));
}

void cmd_st() {
    if (token_count != 2) {
        print("Usage: st time\n");
        return;
    }
    set_time_control(0, 0, clamp_ms(read_number(tokens[1]) * 1000LL));
}

void cmd_sd() {
    if (token_count != 2) {
        print("Usage: sd depth\n");
        return;
    }
    long long depth = read_number(tokens[1]);
    if (depth < 1 || depth > 63) {
        print("tellusererror Depth must be between 1 and 63.\n");
        return;
    }
    search_limits.depth_limit = (int)depth * 4;
}

void cmd_time() {
    if (token_count != 2) {
        print("Usage: time time_in_centiseconds\n");
        return;
    }
    search_limits.time_control.time_left[0] = clamp_ms(read_number(tokens[1]) * 10LL);
    search_limits.time_control.clock_stamp = clock_ms();
}

void cmd_otim() {
    if (token_count != 2) {
        print("Usage: otim time_in_centiseconds\n");
        return;
    }
    search_limits.time_control.time_left[1] = clamp_ms(read_number(tokens[1]) * 10LL);
    search_limits.time_control.clock_stamp = clock_ms();
}
