// UCI protocol handlers.
#include "shell/uci.h"

#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/print.h"
#include "board/board.h"
#include "board/notation.h"
#include "search/timectl.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "shell/xboard.h"

enum { UCI_FEN_BUFFER = 256 };

int uci_position_refused = 0;

void cmd_uci() {
    if (print_line_open()) print("\n");  // the console prompt must not run into "id name"
    shell.mode = MODE_UCI;
    notation = NOTATION_COORDINATE;
    install_commands();
    print("id name VEK%s author Ardelux\n", VEK_VERSION);
    options_announce_uci();
    print("uciok\n");
}

// A GUI waits for the answer, so during a search it is given at once.
void cmd_isready() {
    if (shell.engine_state != ENGINE_IDLE) {
        print("readyok\n");
        return;
    }
    queue_ping(1);
}

void cmd_ponderhit() { shell.engine_state = ENGINE_THINKING; }

void cmd_stop() { shell.engine_state = ENGINE_IDLE; }

// Plays the words from `i` on as moves while they are legal; returns the index
// of the first word that is not (it is skipped by the caller's loop).
static int play_move_words(int i) {
    for (; i < token_count; i++) {
        if (game_moves_made() >= GAME_MOVES_MAX) return i;
        char text[16];
        size_t n = strlen(tokens[i]);
        if (n >= sizeof text) return i;
        memcpy(text, tokens[i], n + 1);
        if (!parse_move(text, 2)) return i;
        memcpy(text, tokens[i], n + 1);
        parse_move(text, 1);
    }
    return i;
}

// A refused position leaves the engine without the GUI's position: its moves
// are not played on another one, and `go` answers "bestmove (none)" until a
// position is accepted.
void cmd_position() {
    for (int i = 1; i < token_count; i++) {
        if (strcmp(tokens[i], "startpos") == 0) {
            set_position(nullptr);
            uci_position_refused = 0;
        } else if (strcmp(tokens[i], "fen") == 0) {
            char fen[UCI_FEN_BUFFER];
            size_t k = 0;
            int too_long = 0;
            for (i++; i < token_count && strcmp(tokens[i], "moves") != 0; i++) {
                size_t n = strlen(tokens[i]);
                if (k + n + 1 >= sizeof fen) {
                    too_long = 1;
                    continue;
                }
                memcpy(fen + k, tokens[i], n);
                k += n;
                fen[k++] = ' ';
            }
            fen[k] = 0;
            if (too_long) {
                print("info string FEN longer than %i characters: position refused\n", UCI_FEN_BUFFER - 1);
                uci_position_refused = 1;
                break;
            }
            if (!set_position(fen)) {  // its message reaches the GUI as an info string
                uci_position_refused = 1;
                break;
            }
            uci_position_refused = 0;
            i--;  // the loop looks at "moves" next
        } else if (strcmp(tokens[i], "moves") == 0) {
            i = play_move_words(i + 1);
        }
    }
    shell.engine_side = NO_SIDE;
}

// The value after a keyword, if there is one.
static int next_number(int *i, long long *value) {
    if (*i + 1 >= token_count) return 0;
    *value = read_number(tokens[++*i]);
    return 1;
}

void cmd_go_uci() {
    TIME_CONTROL &tc = time_control;
    shell.engine_side = board.side_to_move;
    tc.tc_moves = tc.tc_base = tc.tc_increment = tc.tc_fixed = 0;
    tc.time_left[0] = tc.time_left[1] = 0;
    tc.clock_stamp = 0;
    tc.clock_side = NO_SIDE;
    depth_limit = 0;
    node_limit = 0;
    // Limits of an earlier timed search must not hold back a depth or node search.
    soft_limit = hard_limit = 0;
    int white = board.side_to_move == WHITE;
    for (int i = 1; i < token_count; i++) {
        const char *w = tokens[i];
        long long v;
        if (strcmp(w, "wtime") == 0 || strcmp(w, "btime") == 0) {
            if (!next_number(&i, &v)) break;
            int ours = (w[0] == 'w') == white;
            tc.time_left[ours ? 0 : 1] = (int)v;
            tc.clock_stamp = clock_ms();
        } else if (strcmp(w, "winc") == 0 || strcmp(w, "binc") == 0) {
            if (!next_number(&i, &v)) break;
            if ((w[0] == 'w') == white) tc.tc_increment = (int)v;
        } else if (strcmp(w, "movestogo") == 0) {
            if (!next_number(&i, &v)) break;
            if (v > 0) {
                tc.tc_moves = (int)v;
                tc.tc_plies_left = 2 * (int)v;
            }
        } else if (strcmp(w, "movetime") == 0) {
            if (!next_number(&i, &v)) break;
            tc.tc_fixed = v > 0 ? (int)v : 1;
        } else if (strcmp(w, "depth") == 0) {
            if (!next_number(&i, &v)) break;
            if (v > 0) depth_limit = (int)(v > 128 ? 128 : v) * 4;
        } else if (strcmp(w, "nodes") == 0) {
            if (!next_number(&i, &v)) break;
            if (v > 0) node_limit = (uint64_t)v;
        } else if (strcmp(w, "infinite") == 0 || strcmp(w, "ponder") == 0) {
            shell.engine_state = ENGINE_INFINITE;
        } else if (strcmp(w, "moves") == 0) {
            i = play_move_words(i + 1);
        }
    }
}
