// EPD test suites, the benchmark and the ordering listing.
#include "search/testsuite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "base/files.h"
#include "base/input.h"
#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/gameend.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "syzygy/egbb.h"
#include "search/hash.h"
#include "search/movepick.h"
#include "search/root.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timectl.h"

enum { SOLUTIONS_MAX = 64 };

static MOVE solutions[SOLUTIONS_MAX];
static int solution_count = 0;
static int solution_found = 0, solution_streak = 0, solution_depth = 0, solution_time = 0;
static int solutions_avoid = 0;

// A solution counts when the best move is one of the moves given; for an
// "am" record, when it is none of the moves to avoid.
static int is_solution(MOVE move) {
    int listed = 0;
    for (int i = 0; i < solution_count; i++)
        if ((solutions[i] & MOVE_MASK) == (move & MOVE_MASK)) listed = 1;
    return solutions_avoid ? !listed && (move & MOVE_MASK) != 0 : listed;
}

// Installed into the root for the suite's searches, after every completed
// iteration: 1 ends the search once a solution has been best at three
// iteration ends in a row.
static int solution_check(MOVE move, int depth) {
    if (shell.engine_state != ENGINE_TESTING) return 0;
    if (solution_found) solution_streak++;
    solution_found = is_solution(move);
    solution_depth = depth;
    solution_time = clock_ms() - search_start;
    if (!solution_found) {
        solution_streak = 0;
        return 0;
    }
    return solution_streak >= 2;
}

// One EPD record: the FEN text, the id, and the solutions parsed in its position.
// Returns RECORD_OK, or RECORD_SKIP after printing why the record is skipped.
enum { RECORD_OK = 0, RECORD_SKIP = 1 };

// Blank lines and comment lines ('#' first) are no records.
static int epd_no_record(const char *line) {
    while (*line == ' ' || *line == '\t') line++;
    return *line == 0 || *line == '#';
}

static int setup_record(const char *line, int counter, std::string *fen, std::string *id) {
    size_t n = strlen(line);
    if (n > LINE_MAX_CHARS) n = LINE_MAX_CHARS;
    memcpy(command_text, line, n);
    command_text[n] = 0;
    tokenize(" \t\n");
    if (token_count < 6) {
        print("Bad epd record at position %i: %s\n", counter, line);
        return RECORD_SKIP;
    }
    // Copy the words: the search may dispatch input and reuse the token buffers.
    std::string words[256];
    int count = token_count < 256 ? token_count : 256;
    for (int i = 0; i < count; i++) words[i] = tokens[i];

    fen->clear();
    if (words[0] != "id")
        for (int i = 0; i < count && i < 5; i++) {
            if (words[i] == "bm" || words[i] == "am" || words[i] == "id") break;
            *fen += words[i] + " ";
        }
    // A refused FEN leaves the start position, which is not the record's.
    if (!set_position(fen->c_str())) return RECORD_SKIP;
    game_end(1);

    solution_count = 0;
    solutions_avoid = 0;
    id->clear();
    for (int i = 0; i < count; i++) {
        if (words[i] == "bm" || words[i] == "am") {
            solutions_avoid = words[i] == "am";
            // Up to and including the word holding ';', or to the last word.
            for (i++; i < count; i++) {
                std::string text = words[i];
                size_t semi = text.find(';');
                std::string move_word = text.substr(0, semi);
                if (!move_word.empty()) {
                    char buffer[64];
                    snprintf(buffer, sizeof buffer, "%s", move_word.c_str());
                    MOVE m = (MOVE)parse_move(buffer, 0);
                    if (m && solution_count < SOLUTIONS_MAX)
                        solutions[solution_count++] = m;
                    else if (!m)
                        print("Illegal solution at position %i: %s\n", counter, move_word.c_str());
                }
                if (semi != std::string::npos) break;
            }
        } else if (words[i] == "id" && i + 1 < count) {
            *id = words[++i];
        }
    }
    if (solution_count == 0) {
        // One record without solutions cannot be scored; the rest of the suite can.
        print("No solutions given at position %i\n", counter);
        return RECORD_SKIP;
    }
    return RECORD_OK;
}

void cmd_test() {
    if (token_count != 3) {
        print("Usage: test file_name time_per_position\n");
        return;
    }
    std::string name = tokens[1];
    int time_per_position = (int)read_number(tokens[2]);
    set_time_control(0, 0, time_per_position);
    FILE_LINES lines = {open_regular_file(name.c_str(), "r"), name.c_str(), 0};
    if (!lines.file) {
        fprintf(stderr, "%s: %s\n", name.c_str(), file_system_error_text(errno));
        return;
    }
    // The suite's positions replace the game only while it runs.
    GAME_SNAPSHOT *game = game_snapshot_take();
    shell.input_line[0] = 0;
    shell.engine_state = ENGINE_TESTING;
    // A suite is scored on the best move alone.
    int saved_lines = search_limits.multi_pv;
    search_limits.multi_pv = 1;
    int records = 0, positions = 0, solved = 0;  // positions: records searched and scored
    long long depth_sum = 0, time_sum = 0, square_sum = 0;
    static char line[LINE_MAX_CHARS + 1];
    int r;
    while ((r = file_read_line(&lines, line, sizeof line)) != INPUT_EOF) {
        if (r != INPUT_LINE || epd_no_record(line)) continue;
        records++;
        hash_age += 4;
        std::string fen, id;
        if (setup_record(line, records, &fen, &id) == RECORD_SKIP) continue;
        positions++;
        print("-------------------------------------------\n");
        print("id=%s %s=", id.c_str(), solutions_avoid ? "am" : "bm");
        for (int i = 0; i < solution_count; i++) print("%M ", solutions[i]);
        print("fen=%s\n", fen.c_str());
        solution_streak = 0;
        solution_found = 0;
        build_root_list();
        root_iteration_check_set(solution_check);
        if (!shell.game_over) search_root();
        root_iteration_check_set(nullptr);
        if (shell.input_line[0]) {
            keep_input_line();  // the line that stopped the suite is handled next
            break;
        }
        if (solution_found) solved++;
        depth_sum += solution_depth;
        time_sum += solution_time;
        square_sum += (long long)(solution_time / 100) * (solution_time / 100);
    }
    fclose(lines.file);
    search_limits.multi_pv = saved_lines;
    game_snapshot_restore(game);
    double per = positions ? 1.0 / positions : 0.0;
    print("score=%i/%i %.1f%%\n", solved, positions, 100.0 * solved * per);
    print("avg.depth=%.1f avg.time=%T avg.time^2=%.2f\n", depth_sum * per * 0.25,
          positions ? (int)(time_sum / positions) : 0, square_sum * 10000.0 * per / 1000.0);
    shell.engine_state = ENGINE_IDLE;
}

struct BENCH_POSITION {
    const char *fen;
    int depth;
};

static const BENCH_POSITION bench_positions[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 13},
    {"2Q2bk1/5pp1/p3p2p/q1p1P2P/1pP5/1P2B1P1/P4PK1/8 w - -", 16},
    {"r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq -", 12},
    {"rnbqk2r/pp2ppbp/3p1np1/8/3NP3/2N5/PPP1BPPP/R1BQK2R w KQkq -", 11},
    {"4q1kr/p6p/1prQPppB/4n3/4P3/2P5/PP2B2P/R5K1 w - -", 13},
    {"k2N4/1qpK1p2/1p6/1P4p1/1P4P1/8/8/8 w - -", 26},
    {"5k2/1p4pP/p7/1p1p4/8/2r3K1/6PP/8 w - -", 14},
};

// The limits as they were before a measuring run, but for the clocks: a
// clock command typed while it ran (`time`, `level`) holds.
static void bench_limits_restore(SEARCH_LIMITS saved) {
    saved.time_control = search_limits.time_control;
    search_limits = saved;
}

uint64_t bench_run(int depth_override) {
    uint64_t total = 0;
    // Tables left by earlier searches would change the tree: start clean so the
    // total is the same in every session.
    clear_search_tables();
    int saved_post = shell.post, saved_state = shell.engine_state;
    SEARCH_LIMITS saved_limits = search_limits;
    // A soft limit left by an earlier timed search would let the fixed-depth
    // searches run on past their depth and change the node counts.
    search_limits.soft_limit = search_limits.hard_limit = 0;
    search_limits.multi_pv = 1;  // the count is of one line's search
    search_limits.mate_limit = 0;
    shell.post = 0;
    shell.engine_state = ENGINE_THINKING;
    // Tables found at start-up would cut the tree where they are installed
    // and not elsewhere.
    int saved_tables = egbb_probe_limit;
    egbb_probe_limit = 0;
    for (const BENCH_POSITION &p : bench_positions) {
        if (depth_override == 0) print(".");
        std::string fen = std::string(p.fen) + " ";
        set_position(fen.c_str());
        build_root_list();
        search_limits.depth_limit = (depth_override ? depth_override : p.depth) * 4;
        search_root();
        total += search_stats.nodes + search_stats.qnodes + threads_helper_nodes();
        if (shell.input_line[0]) break;
    }
    egbb_probe_limit = saved_tables;
    shell.post = saved_post;
    bench_limits_restore(saved_limits);
    shell.engine_state = saved_state;
    return total;
}

uint64_t bench_position_nodes(int index, int depth) {
    int saved_post = shell.post, saved_state = shell.engine_state;
    SEARCH_LIMITS saved_limits = search_limits;
    search_limits.soft_limit = search_limits.hard_limit = 0;
    search_limits.multi_pv = 1;
    search_limits.mate_limit = 0;
    shell.post = 0;
    shell.engine_state = ENGINE_THINKING;
    clear_search_tables();
    std::string fen = std::string(bench_positions[index].fen) + " ";
    set_position(fen.c_str());
    build_root_list();
    search_limits.depth_limit = depth * 4;
    int saved_tables = egbb_probe_limit;
    egbb_probe_limit = 0;
    search_root();
    egbb_probe_limit = saved_tables;
    shell.post = saved_post;
    bench_limits_restore(saved_limits);
    shell.engine_state = saved_state;
    return search_stats.nodes + search_stats.qnodes;
}

uint64_t bench_nodes = 0, bench_nps = 0;

// bench [threads]: on one thread (the default) the total is the engine's
// signature; on more the trees differ from run to run, and only the speed counts.
void cmd_bench() {
    int threads = threads_count(), wanted = threads;
    if (token_count > 2) {
        print("Usage: bench [threads]\n");
        return;
    }
    if (token_count == 2) {
        char *end;
        long n = strtol(tokens[1], &end, 10);
        if (end == tokens[1] || *end || n < 1 || n > THREADS_MAX) {
            print("Usage: bench [threads]\n");
            print("(threads: 1 to %i)\n", (int)THREADS_MAX);
            return;
        }
        wanted = (int)n;
    }
    if (wanted != threads && !threads_set(wanted)) {
        print("Not enough memory for %i threads.\n", wanted);
        return;
    }
    shell.input_line[0] = 0;
    int start = clock_ms();
    print("Running benchmark");
    uint64_t total = bench_run(0);
    int elapsed = clock_ms() - start;
    if (wanted != threads) threads_set(threads);
    bench_nodes = total;
    bench_nps = elapsed > 0 ? total * 1000 / (uint64_t)elapsed : (uint64_t)0;
    print("\n");
    print("Total nodes=%L\n", total);
    print("Total time=%T\n", elapsed);
    print("Nodes per second=%L\n", bench_nps);
    if (wanted > 1) print("Threads=%i\n", wanted);
    shell.engine_state = ENGINE_IDLE;
}

void cmd_sort() {
    // During a search the lists below search_list_free belong to its nodes.
    int list_start = search_game_moves >= 0 ? search_list_free : 0;
    if (list_start + MAX_MOVES > MOVE_STACK_SIZE) return;
    // The picker reads the parent block for the previous move: give it an empty one.
    SEARCH_BLOCK blocks[2];
    memset(blocks, 0, sizeof blocks);
    SEARCH_BLOCK &sb = blocks[1];
    sb.ply = 0;
    sb.stage = STAGE_HASH;
    sb.hash_move = 0;
    sb.checkers = attackers(board.king_square[(int)board.side_to_move], board.opponent);
    sb.list_start = sb.list_next = sb.list_end = list_start;
    for (MOVE m; (m = next_move(&sb)) != 0;) print("%5M: %5i\n", m & MOVE_MASK, (int)(m >> ORDER_SHIFT));
}
