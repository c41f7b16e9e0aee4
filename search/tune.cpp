// The tuner: random changes of the parameter table, kept when the games'
// error total falls.
#include "search/tune.h"

#include <climits>
#include <cstring>
#include <string>

#include "base/input.h"
#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "eval/network.h"
#include "eval/params.h"
#include "search/hash.h"
#include "search/search.h"

uint64_t tune_positions = 0;

// The first best score: any iteration of a real file comes in below it.
static const uint32_t TUNE_FIRST_BEST = 2147483648u;

// Only the evaluation's rows of the fixed design: the later rows (search terms
// among them) are left to the match-based tuning.
static int tune_rows() {
    int rows = 0;
    while (rows < EVAL_PARAM_DESIGN_ROWS && eval_params[rows].values) rows++;
    return rows;
}

// The draw r picks the row by its low 32 bits, the vector index or matrix row
// by bits 16..47 and the matrix column by its high 32 bits; the top 16 bits
// give a factor of 0.7808..1.2808 and r mod 5 a further step of -2..+2.
int tune_change(uint64_t r) {
    uint32_t lo = (uint32_t)r, mid = (uint32_t)(r >> 16), hi = (uint32_t)(r >> 32);
    int p = (int)(lo % (uint32_t)tune_rows());
    EVAL_PARAM *row = &eval_params[p];
    int i = 0, j = 0, cell = 0;
    switch (row->dims) {
    case 0:
        break;
    case 1:
        i = (int)(mid % (uint32_t)row->size1);
        cell = i;
        break;
    case 2:
        i = (int)(mid % (uint32_t)row->size1);
        j = (int)(hi % (uint32_t)row->size2);
        cell = i * row->size2 + j;
        break;
    default:
        print("Bad data in eval parameters: dimension %i == %i\n", p, row->dims);
        return 0;
    }
    double factor = (double)(hi >> 16) / 131070.0 + 0.7807764064;
    int old_value = row->values[cell];
    int scaled = (int)(factor * old_value);  // toward zero
    print("Modifying %i[%i][%i] by %.3f: %i to %i\n", p, i, j, factor, old_value, scaled);
    row->values[cell] = (int16_t)(scaled + (int)(r % 5) - 2);
    return 1;
}

int tune_mutate(int fails) {
    int changes = fails / 4 <= 0 ? 4 : 3;
    for (int n = 0; n < changes; n++) tune_change(random64());
    return changes;
}

static int tune_winner(const char *result) {
    if (strncmp(result, "1-0", 3) == 0) return WHITE;
    if (strncmp(result, "0-1", 3) == 0) return BLACK;
    return NO_SIDE;
}

// A full-window search of the position on the board, from the side to move.
// The tuner reads input itself between iterations, so its searches run to
// their depth: neither a waiting line nor the end of input stops them (and
// no line is dispatched into the replay's tokens while a game is read).
static int tune_search(int plies) {
    stop_countdown = INT_MAX;
    return search_stack_run(search_prepare_root_block(plies * 4, -VALUE_MATE, VALUE_MATE));
}

int tune_error_callback(void *context, GAME_RECORD *tags) {
    // 1. Decisive games only.
    int winner = tune_winner(tags->Result);
    if (winner == NO_SIDE) return 1;
    // 2-3. Past the opening, with the loser's move just played.
    if (game_moves_made() <= TUNE_OPENING_PLIES) return 0;
    if (board.side_to_move != winner) return 0;
    // 4. The loser's own choice.
    unmake_move();
    MOVE game_move = board.game_top->move;
    int choice = tune_search(TUNE_CHOICE_DEPTH);
    // 5. The game move, valued for the loser.
    make_move(game_move);
    int played = -tune_search(TUNE_REPLY_DEPTH);
    // 6.
    if (played < choice) *(uint32_t *)context += (uint32_t)(choice - played);
    tune_positions++;
    return 0;
}

uint32_t tune_error(int games) {
    uint32_t score = 0;
    for (int g = 1; g <= games; g++) load_game(g, tune_error_callback, &score);
    return score;
}

int tune_begin(const char *name, TUNE_RUN *run) {
    // 1.
    int games = open_pgn(name);
    if (games < 0) return 0;
    if (games == 0) {
        print("%s: no games found.\n", name);
        return 0;
    }
    int decisive = 0;
    for (int g = 0; g < game_count; g++) decisive += tune_winner(game_db[g].Result) != NO_SIDE;
    if (decisive == 0) {
        print("%s: no decisive games (1-0 or 0-1) to tune on.\n", name);
        return 0;
    }
    // 2.
    run->best = eval_param_set_make();
    if (!run->best) {
        print("Not enough memory to tune.\n");
        return 0;
    }
    eval_param_set_copy(run->best, eval_params);
    run->games = games;
    run->fails = 0;
    run->score = 0;
    run->best_score = TUNE_FIRST_BEST;
    shell.engine_state = ENGINE_ANALYZING;
    shell.input_line[0] = 0;
    return 1;
}

void tune_iteration(TUNE_RUN *run) {
    // 1-2.
    eval_param_set_copy(eval_params, run->best);
    tune_mutate(run->fails);
    // 3. eval_params_changed re-derives the Black piece-square half and
    // empties the evaluation cache and the pawn hash: entries computed under
    // an earlier set would score this set's positions with the wrong weights.
    eval_params_changed();
    clear_search_tables();
    search_clear_counters();
    // 4.
    run->score = tune_error(run->games);
    // 5.
    if (run->score < run->best_score) {
        run->best_score = run->score;
        eval_param_set_copy(run->best, eval_params);
        run->fails = 0;
    } else {
        run->fails++;
    }
    // 6.
    print("Score delta=%u best=%u\n", run->score, run->best_score);
}

// 7. A line that dispatches to anything but 0 ends tuning (`exit` is refused
// as busy, a comment or a shell line is handled). A line that is no tuning
// command is dropped with a hint, so that the next line can still be read.
int tune_input_ends() {
    if (!shell.input_line[0]) {
        if (!input_line_waiting()) return input_at_eof();
        if (read_standard_input_line() == INPUT_EOF) return 1;
        if (!shell.input_line[0]) return 0;  // an overlong line, reported and dropped
    }
    if (session_dispatch(shell.input_line) != 0) return 1;
    print("Not a tuning command (\"exit\" ends tuning): %s\n", shell.input_line);
    shell.input_line[0] = 0;
    return 0;
}

void tune_end(TUNE_RUN *run) {
    // The last iteration may have been rejected: the set printed is the one in force.
    eval_param_set_copy(eval_params, run->best);
    eval_params_changed();
    eval_param_set_print(run->best);
    eval_param_set_free(run->best);
    run->best = nullptr;
    shell.engine_state = ENGINE_IDLE;
}

void cmd_tune() {
    if (token_count != 2) {
        print("Usage: tune file_name\n");
        return;
    }
    // The dispatches between iterations reuse the token buffers.
    std::string name = tokens[1];
    shell.mode = MODE_TUNE;
    session_install_commands();
    TUNE_RUN run;
    // The replays set up the file's games; the game in progress comes back after.
    GAME_SNAPSHOT *game = game_snapshot_take();
    static PGN_LOADED_GAME loaded;
    pgn_loaded_game_take(&loaded);
    // The tuner fits the parameter table, which only the built-in evaluation
    // reads: a loaded network rests while it runs.
    bool network = network_on;
    if (network) {
        print("A network is in force: tune works on the parameter table with the built-in evaluation; the network "
              "comes back when tuning ends.\n");
        network_enable(false);
    }
    if (tune_begin(name.c_str(), &run)) {
        do tune_iteration(&run);
        while (!tune_input_ends());
        tune_end(&run);
    }
    if (network) network_enable(true);
    game_snapshot_restore(game);
    pgn_loaded_game_restore(&loaded);
    shell.mode = MODE_CONSOLE;
    session_install_commands();
}
