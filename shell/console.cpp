// Console commands: help, moves, history, new, undo, setboard, setfen, omin, quit.
#include "shell/console.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files.h"
#include "base/input.h"
#include "base/print.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "pgn/game.h"
#include "search/hash.h"
#include "search/root.h"
#include "base/tokens.h"
#include "search/timectl.h"
#include "search/search.h"
#include "search/testsuite.h"
#include "book/choice.h"
#include "shell/commands.h"
#include "shell/shell.h"

// Room for the FEN text that setboard joins from its words, and setfen from
// the fields of a file line.
enum { SETBOARD_TEXT_SIZE = 256, SETFEN_TEXT_SIZE = 512 };

// Joins words, each followed by one blank; 0 when they do not fit in size.
static int console_join(char *out, size_t size, char *const *words, int count) {
    size_t len = 0;
    out[0] = 0;
    for (int i = 0; i < count; i++) {
        size_t n = strlen(words[i]);
        if (len + n + 1 >= size) return 0;
        memcpy(out + len, words[i], n);
        len += n;
        out[len++] = ' ';
        out[len] = 0;
    }
    return 1;
}

void cmd_help() {
    for (const COMMAND *row = command_table_for_mode(shell.mode); row->name; row++)
        if (row->help) print("%-10s    %s\n", row->name, row->help);
}

void cmd_moves() {
    MOVE list[MAX_MOVES];
    MOVE *end = gen_moves(list);
    legal_moves(list, &end);
    int count = (int)(end - list);
    print("%i move%s: ", count, count == 1 ? "" : "s");
    for (MOVE *m = list; m < end; m++) print("%M ", *m);
    print("\n");
}

// Rewinds the game to the position that was set and replays it, printing each
// move in the position it was played from.
void cmd_history() {
    GAME_ENTRY *top = board.game_top;
    while (board.game_top > board.game_stack) unmake_move();
    if (board.side_to_move == BLACK && board.game_top < top) {
        print("%i. ...\t%M\n", board.move_count, board.game_top->move);
        if (!make_move(board.game_top->move)) return;
    }
    while (board.game_top < top) {
        MOVE m = board.game_top->move;
        if (board.side_to_move == WHITE)
            print("%i. %M", board.move_count, m);
        else
            print("\t%M\n", m);
        if (!make_move(m)) return;
    }
    if (board.side_to_move == BLACK) print("\n");
}

void cmd_new() {
    set_position(nullptr);
    // xboard names a variant after each `new`; UCI keeps its option.
    if (shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE) chess960 = 0;
    // A UCI GUI names its position with `position` after ucinewgame.
    if (shell.mode != MODE_UCI) position_refused = 0;
    game_forget();
    clear_search_tables();
    book_misses = 0;  // a new game asks the book again, wherever it starts
}

// The benchmark searches with the book switched off, as a `book` typed
// while it runs shows, and switched back as it was afterwards.
void cmd_bench_without_book() {
    int saved_book = book_on;
    book_on = 0;
    cmd_bench();
    book_on = saved_book;
}

void cmd_undo() {
    if (game_moves_made() > 0) unmake_move();
    game_line_cut();
    // Below 0 the age becomes 256: new entries still carry age 0 in their low
    // bits, and no age distance turns negative.
    hash_age--;
    if (hash_age < 0) hash_age = 256;
    shell.engine_side = NO_SIDE;
    shell.game_over = 0;
    game_result = RESULT_NONE;
    root_choice_set(ROOT_CHOICE_ALL, nullptr, 0);  // the position taken back to has all its moves
}

void cmd_setboard() {
    char fen[SETBOARD_TEXT_SIZE];
    int gui = shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE;
    if (token_count < 3 || token_count > 7 || !console_join(fen, sizeof fen, tokens + 1, token_count - 1)) {
        if (gui) {
            // The GUI believes its position set; the old one is not it either.
            position_refused = 1;
            shell.engine_side = NO_SIDE;
            print("tellusererror Illegal position\n");
            return;
        }
        print("Usage: setboard board_position side_to_move [castle_status [ep_square [move_count "
              "[fifty_move_count]]]]\n");
        return;
    }
    int set = set_position(fen);
    game_forget();
    if (gui) position_refused = !set;
    if (!set && gui) {
        // The GUI keeps its own position, not the start position set up instead:
        // playing a side of it would answer its moves with moves of another game.
        shell.engine_side = NO_SIDE;
        print("tellusererror Illegal position\n");
    }
}

void cmd_setfen() {
    if (token_count != 3) {
        print("Usage: setfen fen_file position_number\n");
        return;
    }
    // The lines before the wanted one are passed over without a word.
    FILE_LINES lines = {open_regular_file(tokens[1], "r"), nullptr, 0};
    if (!lines.file) {
        fprintf(stderr, "%s: %s\n", tokens[1], file_system_error_text(errno));
        return;
    }
    std::string name = tokens[1];
    long n = strtol(tokens[2], nullptr, 10);
    int r = INPUT_EOF;
    while (n >= 1 && lines.number < n && (r = file_read_line(&lines, command_text, sizeof command_text)) != INPUT_EOF) {
    }
    fclose(lines.file);
    if (n < 1 || lines.number < n) return;
    if (r == INPUT_TOO_LONG) {
        print("%s: line %li is longer than %i characters: position not set.\n", name.c_str(), n, (int)LINE_MAX_CHARS);
        return;
    }

    // The FEN fields end where the EPD operations begin.
    tokenize(" \t\n");
    int fields = 0;
    while (fields < token_count && strcmp(tokens[fields], "am") && strcmp(tokens[fields], "bm") &&
           strcmp(tokens[fields], "id"))
        fields++;
    char fen[SETFEN_TEXT_SIZE];
    if (!console_join(fen, sizeof fen, tokens, fields)) {
        print("FEN text too long: position not set.\n");
        return;
    }
    set_position(fen);
    game_forget();
}

// searchmoves [MOVE ...]: the searches of this position choose only among
// these moves (words that are no legal move are named and left out); alone,
// or with no legal move named, among all. A new position has all again.
void cmd_searchmoves() {
    static MOVE chosen[ROOT_MOVES_MAX];
    int count = 0;
    for (int i = 1; i < token_count; i++) {
        MOVE m = parse_move_word(tokens[i]);
        if (!m) {
            print("%.20s is no legal move here: left out\n", tokens[i]);
            continue;
        }
        int seen = 0;
        for (int k = 0; k < count && !seen; k++) seen = chosen[k] == m;
        if (!seen && count < ROOT_MOVES_MAX) chosen[count++] = m;
    }
    root_choice_set(count ? ROOT_CHOICE_ONLY : ROOT_CHOICE_ALL, chosen, count);
    if (count == 0) {
        print("searchmoves: all moves\n");
        return;
    }
    print("searchmoves:");
    for (int k = 0; k < count; k++) print(" %M", chosen[k]);
    print("\n");
}

// mate N: searches the position, without playing, until a mate in N moves or
// fewer is proved, or `sd` or `st` end it (without either, a typed line or
// the end of the input); prints the mate found, or that none was.
void cmd_mate() {
    long long n = token_count == 2 ? read_number(tokens[1]) : 0;
    if (n < 1 || n > 64) {
        print("Usage: mate moves\n");
        return;
    }
    build_root_list();
    if (root_count == 0) {
        print("No move.\n");
        return;
    }
    shell.input_line[0] = 0;  // this command's own line must not stop the search
    SEARCH_LIMITS saved = search_limits;
    int saved_state = shell.engine_state, saved_score = last_search_score;
    MOVE saved_reply = ponder_move;
    search_limits.mate_limit = (int)n;
    search_limits.soft_limit = search_limits.hard_limit = 0;
    shell.engine_state = ENGINE_THINKING;
    root_choice_apply();
    search_root();
    int score = iteration_scores[iteration_depth / 4] != -32767 ? iteration_scores[iteration_depth / 4]
                                                                 : iteration_scores[iteration_depth / 4 - 1];
    if (pv[0][0] && score >= VALUE_MATE - 2 * n)
        print("mate in %i: %lM\n", (VALUE_MATE + 1 - score) / 2, pv[0]);
    else
        print("no mate in %lli found\n", n);
    // The game's search goes on as before: its limits, its last score, its reply.
    saved.time_control = search_limits.time_control;
    search_limits = saved;
    shell.engine_state = saved_state;
    last_search_score = saved_score;
    ponder_move = saved_reply;
}

void cmd_omin() {
    if (token_count != 2) {
        print("Usage: omin node_count\n");
        return;
    }
    // A count past the setting's range is taken as the largest it holds.
    long long n = strtoll(tokens[1], nullptr, 10);
    if (n < 0) {
        print("Node count must be >= 0.\n");
        return;
    }
    if (n > INT_MAX) n = INT_MAX;
    omin = (int)n;
    print("Output minimum set at %i nodes.\n", omin);
}

void cmd_quit() { exit(0); }
