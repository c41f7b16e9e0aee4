// Start-up, the main loop, the command hash, the dispatcher and the tokenizer.
#include "shell/shell.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/files.h"
#include "base/input.h"
#include "base/log.h"
#include "base/print.h"
#include "board/attacks.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "syzygy/egbb.h"
#include "eval/eval.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/timectl.h"
#include "book/choice.h"
#include "shell/commands.h"
#include "shell/options.h"
#include "shell/uci.h"
#include "shell/xboard.h"


const char *VEK_VERSION = "0.9.1187 QX";

int position_refused = 0;

static COMMAND command_hash[COMMAND_HASH_SIZE];  // name nullptr: empty slot

enum { UNKNOWN_ECHO_MAX = 200 };  // of a word that is not known, so much is repeated



int command_hash_slot(const char *name) {
    size_t n = strlen(name);
    if (n == 0) return -1;
    const signed char *s = (const signed char *)name;
    uint32_t h = ((uint32_t)n * 319u + (uint32_t)(int32_t)s[0]) * (uint32_t)(int32_t)s[n / 2] -
                 (uint32_t)(int32_t)s[n - 1];
    return (int32_t)h % COMMAND_HASH_SIZE;
}

void install_commands() {
    for (auto &slot : command_hash) slot = COMMAND{nullptr, nullptr, 0, nullptr};
    for (const COMMAND *row = command_table_for_mode(shell.mode); row->name; row++) {
        if (!row->handler) continue;
        int slot = command_hash_slot(row->name);
        if (slot < 0) continue;
        while (slot < COMMAND_HASH_SIZE && command_hash[slot].name) slot++;
        if (slot < COMMAND_HASH_SIZE) command_hash[slot] = *row;
    }
}

const COMMAND *command_lookup(const char *name) {
    int slot = command_hash_slot(name);
    if (slot < 0) return nullptr;
    for (; slot < COMMAND_HASH_SIZE && command_hash[slot].name; slot++)
        if (strcmp(command_hash[slot].name, name) == 0) return &command_hash[slot];
    return nullptr;
}

int dispatch(const char *line) {
    // A GUI's input may carry other people's text (an ICS relays it): the
    // shell escape is for a person at the console or in VEK.ini only.
    if (line[0] == '!' && !shell.protocol_seen) {
        fflush(stdout);
        int status = system(line + 1);
        (void)status;
        return 1;
    }
    if (line != command_text) {
        size_t n = strlen(line);
        if (n > LINE_MAX_CHARS) n = LINE_MAX_CHARS;
        memcpy(command_text, line, n);
        command_text[n] = 0;
    }
    tokenize(" \t\n");
    if (token_count == 0) return 0;
    if (tokens[0][0] == '#') return 1;
    const COMMAND *c = command_lookup(tokens[0]);
    if (!c) {
        // An xboard GUI is told which of its words VEK does not know; such a
        // word is never taken for a move, so it does not stop a search either.
        if ((shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE) && !move_text_shaped(tokens[0])) {
            print("Error (unknown command): %.*s\n", UNKNOWN_ECHO_MAX, tokens[0]);
            return 1;
        }
        return 0;
    }
    if ((c->busy == 1 && shell.engine_state != ENGINE_IDLE) ||
        (c->busy == 2 && shell.engine_state == ENGINE_PONDERING))
        return 2;
    c->handler();
    return 1;
}

void print_prompt() {
    if (shell.from_file) return;
    const char *dots = board.side_to_move == BLACK ? ".." : "";
    if (shell.mode == MODE_CONSOLE)
        print("(vek)%i.%s ", board.move_count, dots);
    else if (shell.mode == MODE_ANALYZE)
        print("(vek.analyze)%i.%s ", board.move_count, dots);
}

// The command file being read (VEK.ini or a `source` file), and how many
// files have been chained by `source` since input last came from standard
// input: a file that sources itself, or two that source each other, stop there.
enum { SOURCE_DEPTH_MAX = 16 };
static FILE_LINES command_file = {nullptr, nullptr, 0};
static int source_depth = 0;

static char *command_file_name = nullptr;

static void set_command_file(FILE *f, const char *name) {
    if (shell.input_stream) fclose(shell.input_stream);
    free(command_file_name);
    command_file_name = f ? strdup(name) : nullptr;
    shell.input_stream = f;
    shell.from_file = f != nullptr;
    command_file = FILE_LINES{f, command_file_name ? command_file_name : "command file", 0};
    if (!f) source_depth = 0;
}

const char *command_file_being_read() { return shell.from_file ? command_file_name : nullptr; }

static void switch_to_standard_input() { set_command_file(nullptr, nullptr); }

// One line of a command file; 0 at its end. Overlong lines are skipped whole.
static int read_file_line() {
    for (;;) {
        int r = file_read_line(&command_file, shell.input_line, sizeof shell.input_line);
        if (r == INPUT_EOF) return 0;
        if (r == INPUT_LINE) return 1;
    }
}


int read_line() {
    if (shell.from_file) {
        if (read_file_line()) return 1;
        switch_to_standard_input();
        log_start();  // VEK.ini and what it sourced are read
        print_prompt();
    }
    for (;;) {
        int r = read_standard_input_line();
        if (r == INPUT_EOF) exit(0);
        if (r == INPUT_LINE) return 1;
        print_prompt();
    }
}


void cmd_nothing() {}

void cmd_source() {
    if (token_count != 2) {
        print("Usage: source source_file\n");
        return;
    }
    if (shell.from_file && source_depth >= SOURCE_DEPTH_MAX) {
        print("%s: not read: more than %i command files sourced one from another.\n", tokens[1],
              (int)SOURCE_DEPTH_MAX);
        return;
    }
    FILE *f = open_regular_file(tokens[1], "r");
    if (!f) {
        int err = errno;
        switch_to_standard_input();
        fprintf(stderr, "%s: %s\n", tokens[1], file_system_error_text(err));
        return;
    }
    int depth = shell.from_file ? source_depth : 0;
    set_command_file(f, tokens[1]);
    source_depth = depth + 1;
}

void cmd_exit() { exit(0); }

// A Chess960 game also shows its variant and FEN, whose castling field names
// the rooks as the GUI in use writes it: Shredder-FEN under UCI, X-FEN else.
void cmd_display() {
    print("%B", &board);
    if (chess960) print("Variant: Chess960\nFen: %s\n", board_fen(shell.mode == MODE_UCI));
}

// The shell's part of a new position: the clocks start again from the
// control's base time, hash entries count their age from it, and the engine
// plays Black in a new game and neither side in a set-up position.
static void shell_new_position(int start_position) {
    hash_age = 0;
    shell.engine_side = start_position ? BLACK : NO_SIDE;
    root_choice_set(ROOT_CHOICE_ALL, nullptr, 0);
    time_reset_clocks();
}

static const char *print_board(const void *position) { return board_text((const BOARD *)position); }

// UCI peers read promotions in lower case ("e7e8q"); VEK's own notation writes
// them in upper case everywhere else. Coordinate text has no other capitals.
static const char *uci_lower(const char *text) {
    static char out[1024];  // as long as the notation's own list text
    size_t i = 0;
    for (; text[i] && i + 1 < sizeof out; i++)
        out[i] = strchr("NBRQ", text[i]) ? (char)(text[i] - 'A' + 'a') : text[i];
    out[i] = 0;
    return out;
}

static const char *shell_move_text(MOVE m) {
    return shell.mode == MODE_UCI ? uci_lower(move_text(m)) : move_text(m);
}

static const char *shell_move_list_text(const MOVE *list) {
    return shell.mode == MODE_UCI ? uci_lower(move_list_text(list)) : move_list_text(list);
}

// The lower floors call upward only through these tables, filled here once.
static void connect_floors() {
    print_conversions = {shell_move_text, shell_move_list_text, print_board, search_block_text, return_point_name};
    session_hooks = {dispatch, install_commands};
    new_position_hook = shell_new_position;
    notation_continuation = hash_lookup_move;
}

// The tables every later step needs, in start-up order; the tests call this too.
void engine_init_tables() {
    connect_floors();
    init_square_bb();
    init_step_tables();
    init_keys();
    install_commands();
    init_sliding_tables();
    hash_init();
    eval_init_tables();
    options_init();
}

void shell_init() {
    shell.mode = MODE_CONSOLE;
    shell.engine_state = ENGINE_IDLE;
    shell.engine_side = BLACK;
    shell.input_stream = nullptr;
    shell.from_file = 0;
    shell.protocol_seen = 0;
    shell.input_line[0] = 0;
    shell.log_file = nullptr;
    setvbuf(stdout, nullptr, _IONBF, 0);
    // The log opens once VEK.ini is read, which may move or stop it.
    log_hold();
    char banner[128];
    snprintf(banner, sizeof banner, "VEK Version %s\n\n", VEK_VERSION);
    fputs(banner, stdout);
    log_bytes(banner, strlen(banner));
    shell.post = 1;
    shell.ponder_on = 1;
    shell.pending_ping = 0;
    shell.ping_due = 0;
    set_time_control(0, 300000, 0);
    shell.stop_interval = 10000;
    clock_ms();
    engine_init_tables();
    set_position(nullptr);
    egbb_start();
    FILE *ini = open_regular_file("VEK.ini", "r");
    if (ini) {
        set_command_file(ini, "VEK.ini");
        source_depth = 1;
    } else {
        log_start();
    }
}

// Hands a line that is no command to the move parser, which plays it or says why not.
static void play_typed_move() {
    if (position_refused && (shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE)) {
        print("Illegal move (no position: the last setboard was refused): %s\n", shell.input_line);
        return;
    }
    if (game_moves_made() >= GAME_MOVES_MAX) {
        print("Game too long: no room for more moves.\n");
        return;
    }
    parse_move(shell.input_line, 1);
}

static int analysis_mode() { return shell.mode == MODE_ANALYZE || shell.mode == MODE_XBOARD_ANALYZE; }

void shell_search() {
    // The root moves a GUI or the console chose for this position.
    int chosen = root_choice_restricts();
    root_choice_apply();
    search_root_begin();
    // The book answers a game's timed search only: never a ponder, an
    // analysis, an infinite search or a test suite, which must search the
    // position. A book move leaves no score for the next search to compare with.
    if (shell.engine_state != ENGINE_PONDERING && shell.engine_state != ENGINE_ANALYZING &&
        shell.engine_state != ENGINE_INFINITE && shell.engine_state != ENGINE_TESTING && !chosen && book_probe_game()) {
        last_search_score = LAST_SCORE_NONE;
        return;
    }
    // A set strength holds for the moves of a game, pondered or not; an
    // analysis, an infinite search and a mate search are at full strength.
    strength_next_search = shell.engine_state == ENGINE_THINKING
                               ? search_limits.mate_limit == 0
                               : shell.engine_state == ENGINE_INFINITE && shell.mode == MODE_UCI && uci_go_ponder;
    search_root_run();
}

// Step 5: searches for the side to move and reports (and in the console and
// xboard modes plays) the move. Returns 1 when the next pass must start at
// once, without reading input.
static int think() {
    if (shell.mode != MODE_XBOARD_ANALYZE && shell.mode != MODE_ANALYZE && shell.engine_state != ENGINE_INFINITE)
        shell.engine_state = ENGINE_THINKING;
    else if (analysis_mode())
        shell.engine_state = ENGINE_ANALYZING;
    // Searched without moves, the refused position answers "bestmove (none)"
    // when the search ends (for go infinite, at stop).
    if (shell.mode != MODE_CONSOLE && shell.mode != MODE_ANALYZE && position_refused) root_count = 0;
    // A position without a legal move has its score without a search, as
    // UCI GUIs are used to: mated or stalemated. A refused one has none.
    if (shell.mode == MODE_UCI && root_count == 0 && !position_refused)
        print("info depth 0 score %s\n", in_check() ? "mate 0" : "cp 0");
    shell_search();
    shell.engine_state = ENGINE_IDLE;
    MOVE move = pv[0][0] & MOVE_MASK;
    MOVE reply = pv[0][1] & MOVE_MASK;
    // A GUI waits for a move after every search: one stopped before any root
    // move finished answers with the first legal move.
    if (!move && root_count > 0 && (shell.mode == MODE_XBOARD || shell.mode == MODE_UCI)) {
        move = root_moves[0].move & MOVE_MASK;
        reply = 0;
    }
    if (!move) {
        if (shell.mode == MODE_UCI) {
            print("bestmove (none)\n");
            shell.engine_side = NO_SIDE;
        } else if (shell.mode != MODE_XBOARD_ANALYZE) {  // an xboard GUI gets protocol lines only
            print("No move.\n");
        }
        return 0;
    }
    switch (shell.mode) {
    case MODE_CONSOLE:
        print_prompt();
        print("%M\n", move);
        break;
    case MODE_XBOARD:
        print("move %M\n", move);
        break;
    case MODE_UCI:
        if (reply)
            print("bestmove %M ponder %M\n", move, reply);
        else
            print("bestmove %M\n", move);
        shell.engine_side = NO_SIDE;
        return 0;
    default:
        return 0;
    }
    if (game_moves_made() >= GAME_MOVES_MAX) {
        print("Game too long: no room for more moves.\n");
        shell.engine_side = NO_SIDE;
        return 0;
    }
    make_move(move);
    return 1;
}

// Step 6: pondering needs a game in progress with a move played, and no input waiting.
static int may_ponder() {
    return shell.ponder_on && shell.engine_side != NO_SIDE && game_moves_made() > 0 && !shell.input_line[0] &&
           !shell.game_over && shell.mode != MODE_UCI;
}

void main_loop() {
    for (;;) {
        // Steps 1-3: root moves, the end of the game, the clocks.
        build_root_list();
        game_end(1);
        if (!analysis_mode()) account_clocks();
        // Step 4.
        answer_pings();
        // Steps 5-6. A UCI GUI decides the end of the game itself: every go is
        // searched, and answered "bestmove (none)" only without a legal move.
        int uci_go = shell.mode == MODE_UCI && board.side_to_move == shell.engine_side;
        if (uci_go || (!shell.game_over && (analysis_mode() || board.side_to_move == shell.engine_side))) {
            if (think()) continue;
        } else if (may_ponder()) {
            ponder();
        }
        // Steps 7-10.
        print_prompt();
        if (shell.input_line[0]) {
            // The echo is for a person at the console; a GUI gets protocol lines only.
            if (shell.mode != MODE_XBOARD && shell.mode != MODE_XBOARD_ANALYZE && shell.mode != MODE_UCI)
                print("%s\n", shell.input_line);
        } else {
            read_line();
        }
        int r = dispatch(shell.input_line);
        if (r == 2) {
            // Refused as busy, yet no search runs (a ponderhit or go infinite that
            // started none): the state is stale, so reset it rather than lose the line.
            shell.engine_state = ENGINE_IDLE;
            r = dispatch(shell.input_line);
        }
        if (r == 0 && shell.mode != MODE_UCI) play_typed_move();
        // A line that stopped a long command is the next one to handle.
        if (!take_kept_input_line()) shell.input_line[0] = 0;
    }
}
