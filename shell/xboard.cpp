// xboard protocol handlers.
#include "shell/xboard.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/print.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/root.h"
#include "search/search.h"
#include "search/strength.h"
#include "book/choice.h"
#include "shell/console.h"
#include "shell/options.h"
#include "shell/shell.h"


// A GUI reads whole lines: the console prompt before this command must not
// run into the first protocol line.
void cmd_xboard() {
    if (print_line_open()) print("\n");
    shell.mode = MODE_XBOARD;
    shell.protocol_seen = 1;
    install_commands();
}

void cmd_protover() {
    if (token_count != 2) {
        print("Usage: protover protocol_version\n");
        return;
    }
    if (read_number(tokens[1]) < 2) {
        print("tellusererror Only protover > 2 supported.\n");
        exit(1);
    }
    options_gui_defaults();
    print("feature ping=1\n");
    print("feature setboard=1\n");
    print("feature playother=0\n");
    print(notation == NOTATION_SAN ? "feature san=1\n" : "feature san=0\n");
    print("feature usermove=0\n");
    print("feature time=1\n");
    print("feature draw=0\n");
    print("feature sigint=0\n");
    print("feature sigterm=0\n");
    print("feature reuse=1\n");
    print("feature analyze=1\n");
    print("feature myname=\"VEK%s\"\n", VEK_VERSION);
    print("feature colors=0\n");
    print("feature ics=1\n");
    print("feature name=0\n");
    print("feature pause=0\n");
    print("feature memory=1\n");
    print("feature smp=1\n");
    print("feature egt=\"syzygy\"\n");
    print("feature exclude=1\n");
    print("feature variants=\"normal,fischerandom\"\n");
    options_announce_xboard();
    print("feature done=1\n");
}

void answer_pings() {
    for (int i = 0; i < shell.ping_due; i++) {
        if (shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE)
            print("pong %i\n", shell.ping_queue[i]);
        else
            print("readyok\n");
    }
    shell.ping_due = 0;
    shell.pending_ping = 0;
}

void queue_ping(int n) {
    // A GUI that sends more pings than there is room for before one is
    // answered gets the older answers now, still in order.
    if (shell.ping_due == PING_QUEUE_MAX) answer_pings();
    shell.ping_queue[shell.ping_due++] = n;
    shell.pending_ping = n;
}

// While pondering or analysing the answer cannot wait for the end of the search; while
// thinking it comes after the move, with those of the pings before it.
void cmd_ping() {
    if (token_count != 2) {
        print("Usage: ping ping_number\n");
        return;
    }
    long long n = strtoll(tokens[1], nullptr, 10);
    queue_ping(n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n);
    // An analysis has no end to wait for either.
    if (shell.engine_state == ENGINE_PONDERING || shell.engine_state == ENGINE_ANALYZING) answer_pings();
}

// The GUI takes back the last move of each side; the engine keeps its side.
void cmd_remove() {
    int side = shell.engine_side;
    for (int i = 0; i < 2 && game_moves_made() > 0; i++) cmd_undo();
    shell.engine_side = side;
    ponder_move = 0;
}

// The move the engine expects from the opponent, when it has one for this position.
void cmd_hint() {
    MOVE reply = ponder_move & MOVE_MASK;
    if (reply && is_valid_move(reply) && is_legal(reply)) print("Hint: %M\n", reply);
}

// The book's moves for the position, as lines starting with a blank and
// ended by an empty line. A search may be running: its root list is kept.
void cmd_bk() {
    static ROOT_MOVE saved_moves[ROOT_MOVES_MAX];
    static BOOK_CHOICE choices[ROOT_MOVES_MAX];
    int saved_count = root_count, saved_next = root_next;
    memcpy(saved_moves, root_moves, (size_t)saved_count * sizeof *saved_moves);
    int count = book_moves(choices);
    memcpy(root_moves, saved_moves, (size_t)saved_count * sizeof *saved_moves);
    root_count = saved_count;
    root_next = saved_next;
    if (count == 0) print(" no book moves\n");
    for (int i = 0; i < count; i++) {
        const BOOK_CHOICE &c = choices[i];
        if (c.wins + c.losses + c.draws == 0)
            print(" %M weight %i\n", c.move, c.games);  // a Polyglot book
        else
            print(" %M %i games, score %.1f%%\n", c.move, c.games, (2.0 * c.wins + c.draws) * 100.0 / c.games * 0.5);
    }
    print("\n");
}

// The one legal move a word names, 15 bits; 0 when none (said to the GUI).
static MOVE named_move(const char *word, const char *command) {
    MOVE m = parse_move_word(word);
    if (!m) print("Error (no legal move): %s %.20s\n", command, word);
    return m;
}

// exclude MOVE | exclude all, include MOVE | include all: the root moves an
// analysis searches, from all of the position's; a new position (a move,
// undo, new, setboard) has all again. The running analysis starts again
// with the new set; with none left it waits for one to be included.
static void change_root_choice(int include) {
    const char *command = include ? "include" : "exclude";
    if (token_count != 2) {
        print("Error (usage: %s MOVE | %s all): %s\n", command, command, command);
        return;
    }
    static MOVE list[ROOT_MOVES_MAX];
    int kind = root_choice_restricts() ? root_choice.kind : ROOT_CHOICE_ALL;
    int count = kind == ROOT_CHOICE_ALL ? 0 : root_choice.count;
    memcpy(list, root_choice.moves, (size_t)count * sizeof *list);
    if (strcmp(tokens[1], "all") == 0) {
        root_choice_set(include ? ROOT_CHOICE_ALL : ROOT_CHOICE_ONLY, list, 0);
        return;
    }
    MOVE m = named_move(tokens[1], command);
    if (!m) return;
    int at = -1;
    for (int i = 0; i < count; i++)
        if (list[i] == m) at = i;
    if (kind == ROOT_CHOICE_ALL) {
        if (include) return;
        kind = ROOT_CHOICE_EXCLUDE;
    }
    // Listed moves are the only ones searched, or the ones left out.
    int listed = (kind == ROOT_CHOICE_ONLY) == (include != 0);
    if (listed && at < 0 && count < ROOT_MOVES_MAX) list[count++] = m;
    if (!listed && at >= 0) list[at] = list[--count];
    if (kind == ROOT_CHOICE_EXCLUDE && count == 0) kind = ROOT_CHOICE_ALL;
    root_choice_set(kind, list, count);
}

void cmd_exclude() { change_root_choice(0); }
void cmd_include() { change_root_choice(1); }

// variant [NAME]: Chess960 (xboard's fischerandom) or standard chess. The
// board plays any position by the same rules; the variant says how castling
// and the castling field of a FEN are written, and that a game of Chess960
// is saved as one. xboard sends it after `new`, and `new` puts standard
// chess back there.
void cmd_variant() {
    int xboard = shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE;
    if (token_count == 1 && !xboard) {
        print("variant %s\n", chess960 ? "chess960" : "normal");
        return;
    }
    const char *name = token_count == 2 ? tokens[1] : "";
    if (!strcmp(name, "fischerandom") || !strcmp(name, "chess960") || !strcmp(name, "960")) {
        chess960 = 1;
    } else if (!strcmp(name, "normal") || !strcmp(name, "standard")) {
        chess960 = 0;
    } else if (xboard) {
        if (token_count == 2)
            print("Error (unsupported variant): %.40s\n", tokens[1]);
        else
            print("Error (variant takes one name): variant\n");
        return;
    } else {
        print("Usage: variant [normal | chess960]\n");
        return;
    }
    if (!xboard) print("variant %s\n", chess960 ? "chess960" : "normal");
}

void cmd_force() { shell.engine_side = NO_SIDE; }
// After a refused setboard the board holds the start position, not the GUI's.
void cmd_go_xboard() {
    if (position_refused && shell.mode == MODE_XBOARD) {
        print("Error (no position: the last setboard was refused; send new or a legal setboard): go\n");
        return;
    }
    shell.engine_side = board.side_to_move;
}
void cmd_hard() { shell.ponder_on = 1; }
void cmd_easy() { shell.ponder_on = 0; }
void cmd_post() { shell.post = 1; }
void cmd_nopost() { shell.post = 0; }
void cmd_result() { shell.game_over = 1; }

void cmd_ics() {
    if (token_count != 2) {
        print("Usage: ics ics_host\n");
        return;
    }
    if (tokens[1][0] == '-' && tokens[1][1] == 0) return;
    ics_on = 1;
    print("tellall Hello! This is VEK %s playing (a computer program).\n", VEK_VERSION);
}

void cmd_analyze() {
    shell.mode = shell.mode == MODE_XBOARD ? MODE_XBOARD_ANALYZE : MODE_ANALYZE;
    shell.engine_side = NO_SIDE;
    install_commands();
}

void cmd_exit_analysis() {
    shell.engine_state = ENGINE_IDLE;
    shell.mode = shell.mode == MODE_XBOARD_ANALYZE ? MODE_XBOARD : MODE_CONSOLE;
    install_commands();
}

// Search status for `.`: the running search, or the last one when idle.
void cmd_status() {
    int elapsed = shell.engine_state != ENGINE_IDLE ? clock_ms() - search_start : last_search_elapsed;
    int current = root_next > 0 ? root_next - 1 : 0;
    print("stat01: %i %L 0 %i %i %s\n", elapsed / 10, search_stats.nodes + search_stats.qnodes, root_count - current,
          root_count, root_move_name);
}

// Thinks on the opponent's time: plays the expected reply and searches the
// position after it until input arrives. Only the hash tables keep the result.
void ponder() {
    MOVE reply = ponder_move & MOVE_MASK;
    // The reply was found in an earlier position; a new game or a take-back can leave it stale.
    if (!reply || !is_valid_move(reply) || !is_legal(reply)) return;
    if (shell.mode == MODE_XBOARD) {
        print("Hint: %M\n", reply);
    } else {
        print_prompt();
        print("%M (pondering)\n", reply);
    }
    if (!make_move(reply)) return;
    int saved_result = game_result, saved_over = shell.game_over;
    if (game_end(0)) {
        unmake_move();
        game_result = saved_result;
        shell.game_over = saved_over;
        return;
    }
    shell.engine_state = ENGINE_PONDERING;
    build_root_list();
    search_root_begin();
    strength_next_search = 1;  // a set strength ponders at its level
    search_root_run();
    unmake_move();
    shell.engine_state = ENGINE_IDLE;
}
