// Iterative deepening at the root and the search output.
#include "search/root.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "base/print.h"
#include "base/session.h"
#include "base/thread.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "syzygy/egbb.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "eval/wdl.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/timectl.h"

thread_local ROOT_MOVE root_moves[ROOT_MOVES_MAX];
thread_local int root_count = 0;
thread_local int root_next = 0;
thread_local int iteration_depth = 4;
thread_local int pv_changes = 0;
thread_local int16_t iteration_scores[130];
thread_local int32_t iteration_changes[130];
int last_search_score = 0;
MOVE ponder_move = 0;
int search_start = 0;
int last_search_elapsed = 0;
char root_move_name[32] = "NULL";
int omin = 10000;
int ics_on = 0;
int search_game_moves = -1;

void build_root_list() {
    MOVE list[MAX_MOVES];
    MOVE *end = gen_moves(list);
    legal_moves(list, &end);
    root_count = (int)(end - list);
    for (int i = 0; i < root_count; i++) {
        root_moves[i].move = list[i];
        root_moves[i].nodes = 0;
        root_moves[i].best_order = 0;
        root_moves[i].score = 0;
        root_moves[i].line[0] = 0;
    }
    root_next = 0;
}

ROOT_CHOICE root_choice;

void root_choice_set(int kind, const MOVE *moves, int count) {
    if (count > ROOT_MOVES_MAX) count = ROOT_MOVES_MAX;
    root_choice.kind = kind;
    root_choice.count = kind == ROOT_CHOICE_ALL ? 0 : count;
    for (int i = 0; i < root_choice.count; i++) root_choice.moves[i] = moves[i] & MOVE_MASK;
    root_choice.key = board.hashkey;
    root_choice.game_moves = game_moves_made();
}

int root_choice_restricts() {
    return root_choice.kind != ROOT_CHOICE_ALL && root_choice.key == board.hashkey &&
           root_choice.game_moves == game_moves_made();
}

int root_choice_allows(MOVE move) {
    if (!root_choice_restricts()) return 1;
    int listed = 0;
    for (int i = 0; i < root_choice.count && !listed; i++) listed = root_choice.moves[i] == (move & MOVE_MASK);
    return root_choice.kind == ROOT_CHOICE_ONLY ? listed : !listed;
}

void root_choice_apply() {
    if (!root_choice_restricts()) return;
    int kept = 0;
    for (int e = 0; e < root_count; e++)
        if (root_choice_allows(root_moves[e].move)) root_moves[kept++] = root_moves[e];
    root_count = kept;
}

// Moves the next record to search to `first`: the latest best move, else the
// move that took the most nodes, unless the pick is the current best.
static void select_root_move(int first) {
    int pick = first;
    for (int e = first + 1; e < root_count; e++) {
        if (root_moves[pick].best_order < root_moves[e].best_order)
            pick = e;
        else if (root_moves[e].nodes > root_moves[pick].nodes && root_moves[pick].best_order != pv_changes)
            pick = e;
    }
    if (pick != first) {
        ROOT_MOVE t = root_moves[first];
        root_moves[first] = root_moves[pick];
        root_moves[pick] = t;
    }
}

// The main thread counts every thread's nodes; a helper its own.
static uint64_t node_total() {
    uint64_t own = search_stats.nodes + search_stats.qnodes;
    return thread_index == 0 ? own + threads_helper_nodes() : own;
}

// The root in the endgame tables: the score the tables give it, shown in
// place of the search's own unless the search has found a mate.
static int root_in_tables = 0;
static int root_table_score = 0;

static int shown_score(int score) {
    if (!root_in_tables) return score;
    if (score >= MATE_BAND || score <= -MATE_BAND) return score;
    return root_table_score;
}

// Keeps only the root moves that keep the tables' result: of a win the moves
// nearest the next capture, pawn move or mate, so that every move makes
// progress and the win comes within the fifty-move rule; of a loss those that
// put it off longest; of a draw every drawing move, for the search to choose
// among. With the fifty-move rule off, a win or loss it would spoil counts
// in full.
static void root_table_filter() {
    root_in_tables = 0;
    // Several lines are the search's to rank: the tables score its leaves.
    if (!egbb_loaded || root_count == 0 || search_limits.multi_pv > 1) return;
    MOVE moves[ROOT_MOVES_MAX];
    int results[ROOT_MOVES_MAX], distances[ROOT_MOVES_MAX];
    int n = egbb_rank_root(moves, results, distances, ROOT_MOVES_MAX);
    if (n <= 0) return;
    int rank[ROOT_MOVES_MAX];  // 2 win, 1 draw, 0 loss
    int best = -1;
    for (int i = 0; i < n; i++) {
        int r = results[i];
        if (!egbb_fifty_rule) r = r == EGBB_CURSED_WIN ? EGBB_WIN : r == EGBB_BLESSED_LOSS ? EGBB_LOSS : r;
        rank[i] = r == EGBB_WIN ? 2 : r == EGBB_LOSS ? 0 : 1;
        // The best of the moves the search may choose (all, unless a GUI chose some).
        int searched = 0;
        for (int e = 0; e < root_count && !searched; e++) searched = (root_moves[e].move & MOVE_MASK) == moves[i];
        if (searched && rank[i] > best) best = rank[i];
    }
    if (best < 0) return;
    int distance = best == 2 ? 1 << 30 : -1;
    for (int i = 0; i < n; i++) {
        int searched = 0;
        for (int e = 0; e < root_count && !searched; e++) searched = (root_moves[e].move & MOVE_MASK) == moves[i];
        if (rank[i] != best || !searched) continue;
        if (best == 2 && distances[i] < distance) distance = distances[i];
        if (best == 0 && distances[i] > distance) distance = distances[i];
    }
    int kept = 0;
    for (int e = 0; e < root_count; e++) {
        MOVE m = root_moves[e].move & MOVE_MASK;
        int keep = 0;
        for (int i = 0; i < n && !keep; i++)
            keep = moves[i] == m && rank[i] == best && (best == 1 || distances[i] == distance);
        if (keep) root_moves[kept++] = root_moves[e];
    }
    // Moves the tables and the board do not agree on: search them all.
    if (kept == 0) return;
    root_count = kept;
    root_in_tables = 1;
    root_table_score = best == 2 ? egbb_win_value(distance) : best == 0 ? -egbb_win_value(distance) : 0;
}

static int elapsed_ms() { return clock_ms() - search_start; }

// A score as xboard GUIs read it: centipawns, or 100000 + N for a mate in N
// moves and -100000 - N for being mated in N.
static int xboard_score(int score) {
    if (score >= 32639) return 100000 + ((32768 - score) >> 1);
    if (score <= -32639) return -100000 - ((score + 32767) >> 1);
    return score;
}

// The material of the root, which the rates of its scores depend on.
static int root_material = 0;

// The rates of a shown score: the model's, or a draw the tables hold for
// certain at the root.
static WDL shown_wdl(int score) {
    if (root_in_tables && score == 0 && root_table_score == 0) return {0, 1000, 0};
    return wdl_of_score(score, root_material);
}

// Whether the search has printed a line yet.
static int lines_printed = 0;

static int nodes_per_second();

// One search line: `line` with its score, printed when a move becomes best
// (`new_best`) and at the end of an iteration; `multipv` > 0 numbers it among
// several lines. `always` ignores the output minimum, which a UCI GUI is
// never held to: it is shown every line, as the strong engines show them.
static void print_line(const MOVE *line, int score, int new_best, int multipv, int always) {
    if (thread_index != 0 || !shell.post || (!always && shell.mode != MODE_UCI && node_total() <= (uint64_t)omin)) return;
    lines_printed = 1;
    score = shown_score(score);
    int depth = iteration_depth / 4;
    int elapsed = elapsed_ms();
    switch (shell.mode) {
    case MODE_XBOARD:
    case MODE_XBOARD_ANALYZE:
        print("%i %+i %i %L %lM\n", depth, xboard_score(score), elapsed / 10, node_total(), line);
        break;
    case MODE_UCI: {
        char numbered[32] = "", tables[48] = "", rates[48] = "";
        if (multipv > 0) snprintf(numbered, sizeof numbered, " multipv %i", multipv);
        if (egbb_pieces > 0)
            snprintf(tables, sizeof tables, " tbhits %llu", (unsigned long long)(egbb_hits + threads_helper_table_hits()));
        if (wdl_shown) {
            WDL r = shown_wdl(score);
            snprintf(rates, sizeof rates, " wdl %i %i %i", r.win, r.draw, r.loss);
        }
        print("info depth %i seldepth %i%s score %V%s time %i nodes %L nps %i hashfull %i%s pv %lM\n", depth,
              search_stats.seldepth, numbered, score, rates, elapsed, node_total(), nodes_per_second(),
              hash_full_permille(), tables, line);
        break;
    }
    default: {
        // `wdl on` puts the rates after the score; the columns are otherwise as ever.
        char rates[48] = "";
        if (wdl_shown) {
            WDL r = shown_wdl(score);
            snprintf(rates, sizeof rates, "  WDL %i %i %i", r.win, r.draw, r.loss);
        }
        if (multipv > 0)
            print("[%2i/%2i]#%-2i%9s    %6s%s   %lM (%L)\n", depth, search_stats.seldepth, multipv,
                  time_text(elapsed), value_text(score), rates, line, node_total());
        else {
            if (new_best)
                print(" %2i/%2i ", depth, search_stats.seldepth);
            else
                print("[%2i/%2i]", depth, search_stats.seldepth);
            print("   %9s    %6s%s   %lM (%L)\n", time_text(elapsed), value_text(score), rates, line, node_total());
        }
        break;
    }
    }
}

static void print_search_line(int score, int new_best, int always = 0) { print_line(pv[0], score, new_best, 0, always); }

static double percent(uint64_t part, uint64_t whole) { return whole ? 100.0 * (double)part / (double)whole : 0.0; }

static int nodes_per_second() {
    int elapsed = elapsed_ms();
    return elapsed > 0 ? (int)(node_total() * 1000 / (uint64_t)elapsed) : 0;
}

static void print_statistics() {
    print("search: nodes=%L q=%.1f%% time=%T nps=%i\n", node_total(), percent(search_stats.qnodes, node_total()),
          elapsed_ms(), nodes_per_second());
    print("        fail highs=%-10L pv nodes=%-10L fail lows=%-10L\n", search_stats.fail_highs, search_stats.pv_nodes,
          search_stats.fail_lows);
    print("        fh first=%3.1f%%        pv first=%.1f%%\n", percent(search_stats.fh_first, search_stats.fail_highs),
          percent(search_stats.pv_first, search_stats.pv_nodes));
    print("ext:    check=%i one-rep=%i threat=%i passed-pawn=%i\n", search_stats.ext_check, search_stats.ext_one_reply,
          search_stats.ext_threat, search_stats.ext_passed_pawn);
    print("hash:   hits=%3.1f%% cutoffs=%3.1f%% full=%3.1f%% pawn=%3.1f%% eval=%3.1f%% qsearch=%3.1f%%\n",
          percent(search_stats.trans_hits, search_stats.trans_probes),
          percent(search_stats.trans_cutoffs, search_stats.trans_probes),
          percent(trans_filled, 2 * trans_table.bucket_count), percent(pawn_hits, pawn_probes),
          percent(eval_hits, eval_probes), percent(search_stats.qsearch_hits, search_stats.qsearch_probes));
    if (egbb_pieces > 0) print("tables: hits=%L\n", egbb_hits + threads_helper_table_hits());
}

static void print_ics_line() {
    print("tellall depth=%i/%i nodes=%L(q=%.1f%%) time=%T nps=%i score=%V pv=%lM\n", iteration_depth / 4,
          search_stats.seldepth, node_total(), percent(search_stats.qnodes, node_total()), elapsed_ms(),
          nodes_per_second(), last_search_score, pv[0]);
    print("\n");
}

// A timed search that has found a mate for the side to move, with the
// iterations well past its length, is done: deeper ones only show the same
// mate at ever greater depths, up to the 128 plies of the last, and spend the
// clock on it. Depth, node and test searches run as they are told.
static int mate_is_settled(int best) {
    if (shell.engine_state != ENGINE_THINKING || search_limits.depth_limit != 0 || search_limits.node_limit != 0 ||
        search_limits.mate_limit != 0 || best < 32639)
        return 0;
    int plies_to_mate = 32767 - best;
    return iteration_depth / 4 >= 2 * plies_to_mate + 2;
}

// Searches the root move just made in the window alpha..beta, with a scout
// first once a move has finished.
static int search_root_move(int alpha, int beta, int first) {
    int depth = iteration_depth - 4;
    if (first) return -search_stack_run(search_prepare_root_block(depth, -beta, -alpha));
    int v = -search_stack_run(search_prepare_root_block(depth, -alpha - 1, -alpha));
    if (v > alpha && v < beta && !stop_test()) v = -search_stack_run(search_prepare_root_block(depth, -beta, -alpha));
    return v;
}

// The window of an iteration: the whole range, or with an aspiration window
// the last score plus and minus the width, widened on each side that failed.
static void root_window(int fails_low, int fails_high, int *lo, int *hi) {
    *lo = -32767;
    *hi = 32767;
    int previous = iteration_scores[iteration_depth / 4 - 1];
    if (!aspiration.window || iteration_depth < 4 * aspiration.from_iteration || previous == -32767 ||
        previous <= -MATE_BAND || previous >= MATE_BAND)
        return;
    // A side that failed too often, or with no widening given, opens fully.
    int grow = aspiration.widening;
    if (!fails_low || (grow > 0 && fails_low < 8))
        *lo = previous - aspiration.window - (fails_low ? grow << (fails_low - 1) : 0);
    if (!fails_high || (grow > 0 && fails_high < 8))
        *hi = previous + aspiration.window + (fails_high ? grow << (fails_high - 1) : 0);
    if (*lo < -32767) *lo = -32767;
    if (*hi > 32767) *hi = 32767;
}

enum { ROOT_PASS_DONE, ROOT_PASS_ABOVE, ROOT_PASS_STOPPED };

// GUIs are told which root move is searched once a search has run this long.
enum { CURRMOVE_AFTER_MS = 3000 };

thread_local int root_first_pending = 0;

// Lines the running search reports: MultiPV, at most the root moves.
static thread_local int root_lines = 1;

// The move followed by the row of its reply, zero-terminated, into `line`.
static void root_line_save(MOVE move, MOVE *line) {
    line[0] = move;
    int k = 0;
    while (k < MAX_PLY - 2 && pv[1][k]) {
        line[k + 1] = pv[1][k];
        k++;
    }
    line[k + 1] = 0;
}

// One pass over the root moves from `first` on in the window lo..hi; alpha
// ends as the best score inside it (lo when none), best as the best score
// found and best_index as its record (-1: none raised alpha). The pass from
// the first record is the search of the best move; a pass from a later one
// is the search of a further line (MultiPV), which leaves the best move's
// state (pv[0], the iteration's score and changes) alone and prints nothing.
static int root_pass(int first, int lo, int hi, int *alpha_out, int *best_out, int *best_index) {
    int alpha = lo, best = -32767, result = ROOT_PASS_DONE;
    *best_index = -1;
    for (int index = first; index < root_count; index++) {
        select_root_move(index);
        root_next = index + 1;
        ROOT_MOVE &r = root_moves[index];
        uint64_t start_count = node_total();
        // Named now: during the search the board is not at the root.
        if (thread_index == 0) {
            snprintf(root_move_name, sizeof root_move_name, "%s", move_text(r.move & MOVE_MASK));
            if (shell.mode == MODE_UCI && shell.post && elapsed_ms() > CURRMOVE_AFTER_MS)
                print("info depth %i currmove %M currmovenumber %i\n", iteration_depth / 4, r.move & MOVE_MASK,
                      index + 1);
        }
        make_move(r.move);
        int v = search_root_move(alpha, hi, alpha == lo);
        unmake_move();
        // The first move's result is kept when the stop test held back for it.
        int first_result = root_first_pending && elapsed_ms() < FIRST_ITERATION_FLOOR_MS;
        root_first_pending = 0;
        if (!first_result && stop_test()) {
            result = ROOT_PASS_STOPPED;
            break;
        }
        r.score = (int16_t)v;
        r.nodes = node_total() - start_count;
        if (v > alpha) {
            best = v;
            *best_index = index;
            alpha = v;
            if (first > 0) {
                root_line_save(r.move, r.line);
                continue;
            }
            pv_changes++;
            r.best_order = pv_changes;
            iteration_scores[iteration_depth / 4] = (int16_t)v;
            iteration_changes[iteration_depth / 4]++;
            root_line_save(r.move, pv[0]);
            memcpy(r.line, pv[0], sizeof r.line);
            if (root_lines <= 1) print_search_line(v, 1);
            // Above the window: the move is best, but its score is only a bound.
            if (v >= hi) {
                result = ROOT_PASS_ABOVE;
                break;
            }
        }
    }
    *alpha_out = alpha;
    *best_out = best;
    return result;
}

static void root_swap(int a, int b) {
    if (a == b) return;
    ROOT_MOVE t = root_moves[a];
    root_moves[a] = root_moves[b];
    root_moves[b] = t;
}

// The further lines of an iteration (MultiPV): with the best move at the
// front, line k is the best of the moves not in lines 1..k-1, each searched
// with the whole window so that its score is exact. Returns the lines done
// (the best move's included); a stop ends them early.
static int root_more_lines(int best_index, int lines, int *stopped) {
    root_swap(0, best_index);
    int done = 1;
    for (int k = 1; k < lines; k++) {
        int alpha, best, index;
        if (root_pass(k, -32767, 32767, &alpha, &best, &index) == ROOT_PASS_STOPPED) {
            *stopped = 1;
            break;
        }
        if (index < 0) break;
        root_swap(k, index);
        done++;
    }
    // Best first: a later line can come out above an earlier one when the
    // tables changed between their searches.
    for (int i = 1; i < done; i++)
        for (int j = i; j > 0 && root_moves[j].score > root_moves[j - 1].score; j--) root_swap(j, j - 1);
    // The next iteration takes them in this order.
    pv_changes += done;
    for (int i = 0; i < done; i++) root_moves[i].best_order = pv_changes - i;
    int depth = iteration_depth / 4;
    if (iteration_scores[depth] != root_moves[0].score) iteration_changes[depth]++;
    iteration_scores[depth] = root_moves[0].score;
    memcpy(pv[0], root_moves[0].line, sizeof root_moves[0].line);
    return done;
}

// The check after each completed iteration, when one is installed.
static ROOT_ITERATION_CHECK iteration_check = nullptr;

void root_iteration_check_set(ROOT_ITERATION_CHECK check) { iteration_check = check; }

// The clock at the start of the search, before the shell asks the book: a
// large book takes a few milliseconds a probe, and they belong to this move's time.
static int root_clock_start = 0;

void search_root_begin() {
    // 1. Counters and per-search state.
    search_clear_counters();
    pawn_probes = pawn_hits = eval_probes = eval_hits = 0;
    stop_countdown = shell.stop_interval;
    for (int i = 0; i < 130; i++) {
        iteration_scores[i] = -32767;
        iteration_changes[i] = 0;
    }
    pv_changes = 0;
    lines_printed = 0;
    // A search stopped before its first root move must not report an old move.
    pv[0][0] = 0;
    pv[0][1] = 0;

    // 2. The expected reply survives only a ponder search.
    if (shell.engine_state != ENGINE_PONDERING) ponder_move = 0;

    root_clock_start = clock_ms();
}

void search_root_run() {
    // 3. The book is the shell's to ask, between the two steps.

    // 4. Limits.
    search_game_moves = game_moves_made() - (shell.engine_state == ENGINE_PONDERING ? 1 : 0);
    search_start = root_clock_start;
    allocate_time();

    // The endgame tables: the moves that keep the root's result, and at most
    // one line about a position they do not hold.
    egbb_new_search(shell.mode == MODE_CONSOLE);
    root_table_filter();
    root_material = wdl_material();
    // The helpers search the same root moves from here on, with the terms
    // the rows give made ready once.
    search_terms_refresh();
    threads_search_begin();

    // 5. Header.
    if (shell.post && shell.mode != MODE_UCI && shell.mode != MODE_XBOARD_ANALYZE)
        print("Depth          Time     Score   PV (nodes)\n");

    // 6-7. Iterations. The first root move's result is always had (the stop
    // test waits for it), so that every search has a line and a move to show.
    iteration_depth = 4;
    root_lines = search_limits.multi_pv > 1 ? search_limits.multi_pv : 1;
    // A limited search searches the lines it chooses among, and shows those asked for.
    int shown_lines = root_lines;
    strength_search_start();
    const STRENGTH_LEVEL *level = strength_running();
    if (level && root_lines < level->lines) root_lines = level->lines;
    if (root_lines > root_count) root_lines = root_count > 0 ? root_count : 1;
    if (shown_lines > root_lines) shown_lines = root_lines;
    root_first_pending = root_count > 0;
    int shown_depth = 0, shown_score_value = 0;  // the last iteration line's
    // Without a root move there is nothing to search or show.
    int stopped = root_count == 0 || stop_test();
    while (!stopped) {
        int fails_low = 0, fails_high = 0, lo, hi, alpha, best, best_index = -1;
        for (;;) {
            root_window(fails_low, fails_high, &lo, &hi);
            int result = root_pass(0, lo, hi, &alpha, &best, &best_index);
            if (result == ROOT_PASS_STOPPED) stopped = 1;
            // Outside the window: search the iteration again with that side widened.
            if (result == ROOT_PASS_ABOVE)
                fails_high++;
            else if (result == ROOT_PASS_DONE && alpha == lo && lo > -32767)
                fails_low++;
            else
                break;
        }
        if (alpha == lo) alpha = -32767;  // no root move finished inside the window
        int score = best;
        if (alpha == -32767 && iteration_depth > 4) score = iteration_scores[iteration_depth / 4 - 1];
        int lines_done = 0;
        if (root_lines > 1 && !stopped && best_index >= 0) {
            lines_done = root_more_lines(best_index, root_lines, &stopped);
            score = best = root_moves[0].score;
        }
        // A first iteration stopped before any root move finished has no score or line to show.
        if (alpha != -32767 || iteration_depth > 4) {
            // Several lines are shown together, once all of the depth are searched.
            if (root_lines <= 1)
                print_search_line(score, 0);
            else if (lines_done == root_lines)
                for (int k = 0; k < shown_lines; k++)
                    print_line(root_moves[k].line, root_moves[k].score, 0, shown_lines > 1 ? k + 1 : 0, 0);
            if (lines_done == root_lines) strength_depth_done(root_moves, lines_done);
            shown_depth = iteration_depth;
            shown_score_value = score;
        }
        if (stopped || stop_test()) break;
        if (mate_is_settled(best)) break;
        // A limited search starts no depth past its budget; a ponder search
        // at its level waits there for the move to be played or not.
        if (level && level->nodes && node_total() >= level->nodes) {
            while ((shell.engine_state == ENGINE_INFINITE || shell.engine_state == ENGINE_PONDERING) && !stop_test())
                usleep(1000);
            break;
        }
        // A mate search ends with a mate of its length or shorter.
        if (search_limits.mate_limit && best >= VALUE_MATE - 2 * search_limits.mate_limit) break;
        if (iteration_check && iteration_check(pv[0][0], iteration_depth)) break;
        iteration_depth += 4;
        if (iteration_depth > 512) break;
        if (stop_test()) break;
        if (!next_iteration_has_time()) break;
    }
    root_first_pending = 0;

    // 8. An infinite search waits for its stop even after its last iteration.
    if (shell.engine_state == ENGINE_INFINITE)
        while (!stop_test()) usleep(1000);

    // 9. The score the next search's stop test compares with.
    int i = iteration_depth / 4;
    last_search_score = iteration_scores[i] != -32767 ? iteration_scores[i] : iteration_scores[i - 1];

    // The helpers stop; a deeper or better line of theirs is the answer, as
    // long as one line of a free search is asked for (a depth, a mate or
    // the tables decide otherwise).
    threads_search_end();
    if (threads_count() > 1 && root_lines <= 1 && !root_in_tables && search_limits.depth_limit == 0 &&
        search_limits.mate_limit == 0 && pv[0][0]) {
        int own_depth = iteration_scores[i] != -32767 ? iteration_depth : iteration_depth - 4;
        const THREAD_RESULT *r = threads_vote(own_depth, last_search_score);
        if (r) {
            memcpy(pv[0], r->line, sizeof r->line);
            last_search_score = r->score;
            int depth = iteration_depth;
            iteration_depth = r->depth;
            print_search_line(r->score, 0);
            iteration_depth = depth;
        }
    }

    // A GUI is always shown the score and line of its move: a search too
    // small for the output minimum (one the table answered quickly) prints
    // its last iteration's line once.
    int protocol = shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE || shell.mode == MODE_UCI;
    if (protocol && !lines_printed && shown_depth && pv[0][0]) {
        int depth = iteration_depth;
        iteration_depth = shown_depth;
        print_search_line(shown_score_value, 0, 1);
        iteration_depth = depth;
    }

    // 10. Output.
    if (shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE || shell.mode == MODE_UCI || !shell.post) {
        if (ics_on) print_ics_line();
    } else {
        print_statistics();
    }

    last_search_elapsed = elapsed_ms();
    search_game_moves = -1;

    // The move a limited search plays: one of its lines, also when a GUI
    // stopped it early (a ponder search that missed discards it).
    strength_choose(pv[0], MAX_PLY);
    strength_search_end();

    // 11-12.
    if (shell.engine_state == ENGINE_THINKING) ponder_move = pv[0][1] & MOVE_MASK;
    hash_age++;
}

void search_root() {
    search_root_begin();
    search_root_run();
}

// Helpers start at differing depths: helper k skips the depths where
// (depth + phase) / size is odd, sizes and phases in a cycle of 20, so that
// at any time some of them search one or two plies beyond the main thread.
static const int SKIP_SIZE[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
static const int SKIP_PHASE[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

void search_root_helper(int index, THREAD_RESULT *result) {
    search_clear_counters();
    pawn_probes = pawn_hits = eval_probes = eval_hits = 0;
    for (int i = 0; i < 130; i++) {
        iteration_scores[i] = -32767;
        iteration_changes[i] = 0;
    }
    pv_changes = 0;
    pv[0][0] = pv[0][1] = 0;
    root_first_pending = 0;
    result->depth = 0;
    int k = (index - 1) % 20;
    int plies = game_moves_made();
    for (iteration_depth = 4; iteration_depth <= 512 && root_count > 0; iteration_depth += 4) {
        int d = iteration_depth / 4;
        if (d > 1 && ((d + plies + SKIP_PHASE[k]) / SKIP_SIZE[k]) % 2) {
            // The skipped depth's score still centres the next window.
            iteration_scores[d] = iteration_scores[d - 1];
            continue;
        }
        int fails_low = 0, fails_high = 0, lo, hi, alpha, best, best_index = -1, stopped = 0;
        for (;;) {
            root_window(fails_low, fails_high, &lo, &hi);
            int r = root_pass(0, lo, hi, &alpha, &best, &best_index);
            if (r == ROOT_PASS_STOPPED) {
                stopped = 1;
                break;
            }
            if (r == ROOT_PASS_ABOVE)
                fails_high++;
            else if (r == ROOT_PASS_DONE && alpha == lo && lo > -32767)
                fails_low++;
            else
                break;
        }
        if (stopped || stop_test()) break;
        if (iteration_scores[d] != -32767 && pv[0][0]) {
            result->depth = iteration_depth;
            result->score = iteration_scores[d];
            memcpy(result->line, pv[0], sizeof result->line);
        }
    }
}
