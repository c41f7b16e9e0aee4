// UCI protocol handlers.
#include "shell/uci.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/print.h"
#include "board/board.h"
#include "board/notation.h"
#include "eval/wdl.h"
#include "search/root.h"
#include "board/perft.h"
#include "search/timectl.h"
#include "search/strength.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "shell/xboard.h"

enum { UCI_FEN_BUFFER = 256 };

int uci_go_ponder = 0;

void cmd_uci() {
    if (print_line_open()) print("\n");  // the console prompt must not run into "id name"
    shell.mode = MODE_UCI;
    shell.protocol_seen = 1;
    // UCI_ShowWDL starts as it is announced: off, whatever the console set.
    wdl_shown = 0;
    notation = NOTATION_COORDINATE;
    install_commands();
    print("id name VEK%s author Ardelux\n", VEK_VERSION);
    // Loaded before the options are listed, whose defaults show what it loaded.
    options_gui_defaults();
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

// Plays the words from `i` on as moves while they are legal. The first that
// is not ends the list, and the GUI's log is told which it was: the position
// before it is the one searched.
static void play_move_words(int i) {
    for (int first = i; i < token_count; i++) {
        int place = i - first + 1;
        if (game_moves_made() >= GAME_MOVES_MAX) {
            print("info string no room for move %i of the list (%.20s): the moves from it on are not played\n",
                  place, tokens[i]);
            return;
        }
        char text[16];
        size_t n = strlen(tokens[i]);
        if (n < sizeof text) {
            memcpy(text, tokens[i], n + 1);
            if (parse_move(text, 2)) {
                memcpy(text, tokens[i], n + 1);
                parse_move(text, 1);
                continue;
            }
        }
        print("info string illegal move %.20s%s (move %i of the list): the position before it is searched\n",
              tokens[i], n > 20 ? "..." : "", place);
        return;
    }
}

// A refused position leaves the engine without the GUI's position: its moves
// are not played on another one, and `go` answers "bestmove (none)" until a
// position is accepted.
void cmd_position() {
    for (int i = 1; i < token_count; i++) {
        if (strcmp(tokens[i], "startpos") == 0) {
            set_position(nullptr);
            position_refused = 0;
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
                position_refused = 1;
                break;
            }
            if (!set_position(fen)) {  // its message reaches the GUI as an info string
                position_refused = 1;
                break;
            }
            position_refused = 0;
            i--;  // the loop looks at "moves" next
        } else if (strcmp(tokens[i], "moves") == 0) {
            play_move_words(i + 1);
            break;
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

// A clock value (milliseconds) of `go`: whole digits, at least `low`. Any
// other is read as `low` and the GUI's log is told; the search still runs.
static int clock_number(int *i, long long low, long long *value) {
    if (*i + 1 >= token_count) return 0;
    const char *word = tokens[*i], *text = tokens[++*i];
    const char *p = text;
    if (*p == '+' || *p == '-') p++;
    int digits = *p != 0;
    for (; *p; p++) digits = digits && *p >= '0' && *p <= '9';
    long long v = read_number(text);
    if (!digits || v < low) {
        print("info string go %s %.20s is no clock value: read as %lli\n", word, text, low);
        v = low;
    }
    *value = v > INT_MAX ? INT_MAX : v;
    return 1;
}

// The words of `go` that are no moves: searchmoves' list ends at one.
static int go_keyword(const char *w) {
    static const char *const words[] = {"wtime", "btime",    "winc",   "binc",  "movestogo", "movetime", "depth",
                                        "nodes", "infinite", "ponder", "mate",  "moves",     "searchmoves"};
    for (const char *k : words)
        if (strcmp(w, k) == 0) return 1;
    return 0;
}

// searchmoves m1 m2 ...: the moves from `*i` + 1 on, up to the next keyword
// of go. A word that is no legal move is named to the GUI's log and left
// out; with none legal the search chooses among all.
static void read_search_moves(int *i) {
    static MOVE chosen[ROOT_MOVES_MAX];
    int count = 0;
    while (*i + 1 < token_count && !go_keyword(tokens[*i + 1])) {
        const char *word = tokens[++*i];
        size_t n = strlen(word);
        MOVE m = parse_move_word(word);
        if (!m) {
            print("info string searchmoves: %.20s%s is no legal move here: left out\n", word, n > 20 ? "..." : "");
            continue;
        }
        int seen = 0;
        for (int k = 0; k < count && !seen; k++) seen = chosen[k] == m;
        if (!seen && count < ROOT_MOVES_MAX) chosen[count++] = m;
    }
    if (count == 0) print("info string searchmoves: no legal move named: all moves are searched\n");
    root_choice_set(count ? ROOT_CHOICE_ONLY : ROOT_CHOICE_ALL, chosen, count);
}

// The limits of the coming search are those its words give, from none: they
// are filled in a record of their own that then takes the old one's place
// (the move overhead and the node ceiling are not go's and stay).
void cmd_go_uci() {
    // go perft N counts the position and starts no search.
    if (token_count >= 2 && strcmp(tokens[1], "perft") == 0) {
        long long depth = token_count >= 3 ? read_number(tokens[2]) : 0;
        shell.engine_side = NO_SIDE;
        if (depth < 1 || depth > 63) {
            print("info string go perft needs a depth of 1 to 63\n");
            return;
        }
        print_uci_verbatim(1);
        perft_divide_uci((int)depth);
        print_uci_verbatim(0);
        return;
    }
    SEARCH_LIMITS lim = search_limits;
    TIME_CONTROL &tc = lim.time_control;
    shell.engine_side = board.side_to_move;
    tc.tc_moves = tc.tc_base = tc.tc_increment = tc.tc_fixed = 0;
    tc.time_left[0] = tc.time_left[1] = 0;
    tc.clock_stamp = 0;
    tc.clock_side = NO_SIDE;
    lim.depth_limit = 0;
    lim.node_limit = 0;
    lim.mate_limit = 0;
    uci_go_ponder = 0;
    // Limits of an earlier timed search must not hold back a depth or node search.
    lim.soft_limit = lim.hard_limit = 0;
    int white = board.side_to_move == WHITE;
    root_choice_set(ROOT_CHOICE_ALL, nullptr, 0);
    for (int i = 1; i < token_count; i++) {
        const char *w = tokens[i];
        long long v;
        if (strcmp(w, "wtime") == 0 || strcmp(w, "btime") == 0) {
            if (!clock_number(&i, 0, &v)) break;
            int ours = (w[0] == 'w') == white;
            tc.time_left[ours ? 0 : 1] = (int)v;
            tc.clock_stamp = clock_ms();
        } else if (strcmp(w, "winc") == 0 || strcmp(w, "binc") == 0) {
            if (!clock_number(&i, 0, &v)) break;
            if ((w[0] == 'w') == white) tc.tc_increment = (int)v;
        } else if (strcmp(w, "movestogo") == 0) {
            if (!next_number(&i, &v)) break;
            if (v > 0) {
                tc.tc_moves = (int)v;
                tc.tc_plies_left = 2 * (int)v;
            }
        } else if (strcmp(w, "movetime") == 0) {
            if (!clock_number(&i, 1, &v)) break;
            tc.tc_fixed = (int)v;
        } else if (strcmp(w, "depth") == 0) {
            if (!next_number(&i, &v)) break;
            if (v > 0) lim.depth_limit = (int)(v > 128 ? 128 : v) * 4;
        } else if (strcmp(w, "nodes") == 0) {
            if (!next_number(&i, &v)) break;
            if (v > 0) lim.node_limit = (uint64_t)v;
        } else if (strcmp(w, "mate") == 0) {
            if (!next_number(&i, &v)) break;
            if (v > 0) lim.mate_limit = (int)(v > 64 ? 64 : v);
        } else if (strcmp(w, "infinite") == 0 || strcmp(w, "ponder") == 0) {
            shell.engine_state = ENGINE_INFINITE;
            uci_go_ponder = w[0] == 'p';
        } else if (strcmp(w, "searchmoves") == 0) {
            read_search_moves(&i);
        } else if (strcmp(w, "moves") == 0) {
            play_move_words(i + 1);
            break;
        }
    }
    search_limits = lim;
}
