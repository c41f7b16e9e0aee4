// Loading a game of the database: the replay of its move text on the board,
// and what the board then holds of it.
#include "pgn/pgn.h"

#include <climits>
#include <cstdlib>
#include <strings.h>
#include <cstring>

#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "pgn/find.h"
#include "pgn/game.h"
#include "pgn/lines.h"
#include "pgn/movetext.h"

GAME_RECORD *game_db = nullptr;
int game_count = 0;
GAME_RECORD game_tags;
FILE *pgn_file = nullptr;

static int64_t loaded_plies = -1;
static HASHKEY loaded_start_key, loaded_final_key;
static char loaded_marker[8];
static int loaded_cut = 0;

void pgn_loaded_game_forget() { loaded_plies = -1; }

void pgn_loaded_game_take(PGN_LOADED_GAME *saved) {
    saved->tags = game_tags;
    saved->plies = loaded_plies;
    saved->start_key = loaded_start_key;
    saved->final_key = loaded_final_key;
    memcpy(saved->marker, loaded_marker, sizeof saved->marker);
    saved->cut = loaded_cut;
}

void pgn_loaded_game_restore(const PGN_LOADED_GAME *saved) {
    game_tags = saved->tags;
    loaded_plies = saved->plies;
    loaded_start_key = saved->start_key;
    loaded_final_key = saved->final_key;
    memcpy(loaded_marker, saved->marker, sizeof loaded_marker);
    loaded_cut = saved->cut;
}

int pgn_loaded_game_intact() {
    if (loaded_plies < 0 || game_moves_made() != loaded_plies || board.hashkey != loaded_final_key) return 0;
    HASHKEY start = loaded_plies > 0 ? board.game_stack[0].hashkey : board.hashkey;
    return start == loaded_start_key;
}

int pgn_variant_is_chess960(const char *name) {
    static const char *const NAMES[] = {"chess960", "chess 960", "960", "fischerandom", "fischer random", "frc"};
    for (const char *n : NAMES)
        if (!strcasecmp(name, n)) return 1;
    return 0;
}

// Sets up the position a game starts from. A FEN tag that is refused leaves
// the board as it was: the moves of the game belong to no other position.
static int pgn_start_position(const GAME_RECORD *record, int number) {
    // The game's variant comes with it: a Variant tag of Chess960 (under any
    // of the names programs write) or none.
    chess960 = pgn_variant_is_chess960(record->Variant);
    if (!record->FEN[0]) return set_position(nullptr);
    GAME_SNAPSHOT *before = game_snapshot_take();
    if (set_position(record->FEN)) {
        game_snapshot_drop(before);
        return 1;
    }
    game_snapshot_restore(before);
    print("Game %i skipped: its FEN tag is refused.\n", number);
    return 0;
}

static int pgn_replay(int number, REPLAY_CALLBACK callback, void *context, PGN_LOAD_CHECK *check);

int load_game(int number, REPLAY_CALLBACK callback, void *context) {
    return pgn_replay(number, callback, context, nullptr);
}

int load_game_checked(int number, PGN_LOAD_CHECK *check) {
    check->reason = 0;
    check->move_text[0] = 0;
    return pgn_replay(number, nullptr, nullptr, check);
}

// The replay of load_game. With `check` it also hands out the game's tag
// lines and stops at the first move it cannot play. 0 when no game loaded.
static int pgn_replay(int number, REPLAY_CALLBACK callback, void *context, PGN_LOAD_CHECK *check) {
    // Step 1.
    if (game_count == 0 || !pgn_file) {
        print("No database loaded.\n");
        return 0;
    }
    if (number < 1 || number > game_count) {
        print("Invalid game number: %i. Valid numbers are 1-%i\n", number, game_count);
        return 0;
    }
    pgn_init_separators();

    // Step 2.
    const GAME_RECORD *record = &game_db[number - 1];
    if (!pgn_start_position(record, number)) return 0;
    game_tags = *record;
    shell.engine_side = NO_SIDE;
    loaded_plies = -1;
    loaded_marker[0] = 0;
    loaded_cut = 0;
    HASHKEY start_key = board.hashkey;

    // Steps 3-5.
    if (pgn_reader_seek(pgn_file, record->offset)) {
        PGN_MACHINE m = {PGN_BETWEEN, 0, {0, 0, 0}};
        PGN_PIECE piece;
        int done = 0, started = 0;
        while (!done && pgn_reader_next(&piece)) {
            int kind = pgn_machine_step(&m, &piece);
            if (kind == PGN_LINE_GAME_START) {
                // The next game's tags: this one ends here, as the count found.
                if (started) break;
                kind = m.state == PGN_MOVES ? PGN_LINE_MOVES : PGN_LINE_TAG;
                started = 1;
            }
            if (check && kind == PGN_LINE_TAG && piece.first) check->tag_line(piece.text, piece.length);
            if (kind != PGN_LINE_MOVES) continue;
            char *line = pgn_copy_piece(&piece);
            if (!line) break;
            pgn_blank_en_passant_marks(line, piece.length);
            size_t at = 0, length;
            const char *token;
            while (!done && pgn_next_token(line, piece.length, &at, &m.scan, &token, &length)) {
                char text[PGN_TOKEN_MAX + 1];
                int short_token = length <= PGN_TOKEN_MAX;
                if (short_token) {
                    memcpy(text, token, length);
                    text[length] = 0;
                }
                MOVE move = short_token ? pgn_token_move(text) : 0;
                if (move && game_moves_made() >= GAME_MOVES_MAX) {
                    loaded_cut = 1;  // no room for the rest of the game
                    done = 1;
                    continue;
                }
                if (move && make_move(move)) continue;
                if (short_token && pgn_is_result_marker(text, length)) {
                    memcpy(loaded_marker, text, length + 1);
                    done = 1;
                } else if (check && (check->reason = pgn_failed_move_reason(token, length)) != 0) {
                    size_t n = length < sizeof check->move_text - 1 ? length : sizeof check->move_text - 1;
                    memcpy(check->move_text, token, n);
                    check->move_text[n] = 0;
                    done = 1;
                } else if (callback && callback(context, &game_tags)) {
                    done = 1;
                }
            }
        }
    }
    loaded_plies = game_moves_made();
    loaded_start_key = start_key;
    loaded_final_key = board.hashkey;
    if (loaded_cut && !callback)
        print("Game %i is longer than %i plies: only the first %i are loaded.\n", number, (int)GAME_MOVES_MAX,
              (int)GAME_MOVES_MAX);
    return 1;
}

int pgn_loaded_game_cut() { return loaded_cut && pgn_loaded_game_intact(); }

// The result the loaded game ended with: its Result tag when that is a
// result marker, else the marker its move text ended at; nullptr for neither.
const char *pgn_loaded_result() {
    if (pgn_is_result_marker(game_tags.Result, strlen(game_tags.Result))) return game_tags.Result;
    if (loaded_marker[0]) return loaded_marker;
    return nullptr;
}

void cmd_load() {
    if (token_count != 2) {
        print("Usage: load game_number\n");
        return;
    }
    int step = !strcmp(tokens[1], "next") ? 1 : !strcmp(tokens[1], "prev") ? -1 : 0;
    if (step) {
        int n = find_neighbour(step);
        if (n > 0) game_load(n);
        return;
    }
    long long n = strtoll(tokens[1], nullptr, 10);
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
    game_load((int)n);
}
