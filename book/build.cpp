// Building a book from a PGN collection: `bookc`.
#include "book/build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "book/choice.h"
#include "book/polyglot.h"
#include "pgn/pgn.h"
#include "search/hash.h"
#include "search/timectl.h"

BOOK_RECORD *book_buffer = nullptr;

BOOK_RECORD *book_slot(BOOK_CONTEXT *context, HASHKEY key) {
    if (context->slots == 0) return nullptr;
    for (uint64_t s = key % context->slots; s < context->slots; s++) {
        BOOK_RECORD *r = &context->buffer[s];
        if (r->key == 0 || r->key == key) return r;
    }
    return nullptr;
}

static void count_up(int16_t *counter) {
    if (*counter < BOOK_COUNT_MAX) (*counter)++;
}

void book_add(BOOK_CONTEXT *context, HASHKEY key, int outcome) {
    // Key 0 marks an empty slot: a position with that key cannot be told
    // from one, so it is left out rather than merged into whatever comes next.
    if (key == 0) return;
    BOOK_RECORD *r = book_slot(context, key);
    if (!r) return;
    r->key = key;
    if (outcome > 0)
        count_up(&r->wins);
    else if (outcome < 0)
        count_up(&r->losses);
    else
        count_up(&r->draws);
}

int book_game_winner(const char *result) {
    if (!strncmp(result, "1-0", 3)) return WHITE;
    if (!strncmp(result, "0-1", 3)) return BLACK;
    if (!strncmp(result, "1/2-1/2", 7)) return BOOK_DRAW;
    return BOOK_NO_RESULT;
}

static void polyglot_record_history(BOOK_CONTEXT *context, int winner);

void book_record_history(BOOK_CONTEXT *context, int winner) {
    if (context->polyglot) {
        polyglot_record_history(context, winner);
        return;
    }
    int moves = game_moves_made();
    int last = moves < context->max_depth ? moves : context->max_depth;
    const GAME_ENTRY *history = board.game_stack;
    for (int ply = context->recorded + 1; ply <= last; ply++) {
        // The key before the next move is the key after this one.
        HASHKEY after = ply < moves ? history[ply].hashkey : board.hashkey;
        HASHKEY before = history[ply - 1].hashkey;
        // The side to move now made the last move an odd number of plies back.
        int mover = ((moves - ply) & 1) ? board.side_to_move : board.side_to_move ^ 1;
        int outcome = winner == BOOK_DRAW ? 0 : winner == mover ? 1 : -1;
        book_add(context, book_key(after, before), outcome);
    }
    if (last > context->recorded) context->recorded = last;
}

// The plies of the games for a Polyglot book, gathered by the replay.
static std::vector<POLYGLOT_PLY> polyglot_plies;

// Steps back to the first ply not yet entered and replays the game from
// there, noting each position's Polyglot key and move before the move.
static void polyglot_record_history(BOOK_CONTEXT *context, int winner) {
    int moves = game_moves_made();
    int last = moves < context->max_depth ? moves : context->max_depth;
    if (last <= context->recorded) return;
    static MOVE played[GAME_STACK_SIZE];
    for (int ply = context->recorded; ply < moves; ply++) played[ply] = board.game_stack[ply].move;
    for (int ply = context->recorded; ply < moves; ply++) unmake_move();
    for (int ply = context->recorded; ply < moves; ply++) {
        if (ply < last) {
            int mover = board.side_to_move;
            int outcome = winner == BOOK_DRAW ? 0 : winner == mover ? 1 : -1;
            polyglot_plies.push_back({polyglot_key(), polyglot_move_encode(played[ply]), (int8_t)outcome});
        }
        make_move(played[ply]);
    }
    context->recorded = last;
}

// The replay calls back before each move number and at the end of the move
// text; each call enters the plies played since the last one, so the
// positions after White's and Black's moves alike get records.
static int book_callback(void *context, GAME_RECORD *tags) {
    BOOK_CONTEXT *c = (BOOK_CONTEXT *)context;
    int winner = book_game_winner(tags->Result);
    if (winner == BOOK_NO_RESULT) return 1;
    book_record_history(c, winner);
    return game_moves_made() >= c->max_depth ? 1 : 0;
}

static int same_file(const char *a, const char *b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Where bookc writes: a new file beside the book, renamed over it once the
// book is complete, so that a build that fails (a mistyped PGN name, no games,
// no memory, a full disk) leaves the old book as it was. A book that is no
// regular file (a device, a pipe) is written in place, as it cannot be replaced.
struct BOOK_OUTPUT {
    FILE *file;
    std::string target;  // the book's own file (a link's target)
    std::string temp;    // empty when written in place
};

static int book_output_open(BOOK_OUTPUT *out, const std::string &name) {
    struct stat st;
    out->file = nullptr;
    out->target = name;
    out->temp.clear();
    int exists = stat(name.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;  // for the message
            return 0;
        }
        if (access(name.c_str(), W_OK) != 0) return 0;
        if (!S_ISREG(st.st_mode)) return (out->file = fopen(name.c_str(), "w+b")) != nullptr;
        // A link to a book stays a link: the new book replaces the file it names.
        char *real = realpath(name.c_str(), nullptr);
        if (real) out->target = real;
        free(real);
    }
    std::string temp = out->target + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) return 0;
    // mkstemp makes the file private; a book keeps the modes of the file it
    // replaces, or gets those of any new file.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask);
    out->file = fdopen(fd, "w+b");
    if (!out->file) {
        close(fd);
        remove(temp.c_str());
        return 0;
    }
    out->temp = temp;
    return 1;
}

// Ends the output: 1 when the book is in place under its name, still open.
static int book_output_close(BOOK_OUTPUT *out, int complete) {
    if (complete && (out->temp.empty() || rename(out->temp.c_str(), out->target.c_str()) == 0)) return 1;
    int error = errno;  // for the message
    fclose(out->file);
    if (!out->temp.empty()) remove(out->temp.c_str());
    errno = error;
    return 0;
}

void cmd_bookc() {
    int polyglot = token_count == 7 && !strcmp(tokens[6], "polyglot");
    if ((token_count != 6 && !polyglot) || read_number(tokens[4]) < 1) {
        print("Usage: bookc pgn_file book_file min_play max_depth win_percent [polyglot]\n");
        return;
    }
    // The replay may tokenize lines of its own: keep the arguments.
    std::string pgn_name = tokens[1], book_name = tokens[2];
    int min_play = (int)read_number(tokens[3]);
    int max_depth = (int)read_number(tokens[4]);
    int win_percent = (int)read_number(tokens[5]);
    // No game is longer than the game stack.
    if (max_depth > GAME_MOVES_MAX) max_depth = GAME_MOVES_MAX;
    if (same_file(pgn_name.c_str(), book_name.c_str())) {
        print("%s: is the PGN file the book is built from; nothing written.\n", book_name.c_str());
        return;
    }

    // 1. The loaded book stays loaded until the new one is in place.
    BOOK_OUTPUT out;
    if (!book_output_open(&out, book_name)) {
        print_file_error(book_name.c_str());
        return;
    }
    // 2.
    int count = open_pgn(pgn_name.c_str());
    if (count <= 0) {
        if (count == 0) print("%s: no games found.\n", pgn_name.c_str());
        book_output_close(&out, 0);
        return;
    }
    // 3. Every ply up to max_depth has a record, White's and Black's: twice
    // max_depth slots a game keep the buffer at most half full, so that few
    // positions run off its end. A Polyglot book keeps every ply instead, to
    // sort them by position and move.
    uint64_t slots = polyglot ? 0 : 2 * (uint64_t)max_depth * (uint64_t)count;
    if (!polyglot) print("Allocating book buffer of %L positions...\n", slots);
    book_buffer = polyglot ? nullptr : (BOOK_RECORD *)calloc(slots, sizeof(BOOK_RECORD));
    polyglot_plies.clear();
    if (!polyglot && !book_buffer) {
        print("Failed to allocate book_buffer.\n");
        book_output_close(&out, 0);
        return;
    }
    // 4. The replay sets up each game as a new one; the game being played, with
    // its clocks, is put back afterwards: building a book does not end it.
    static BOARD saved_board;
    saved_board = board;
    int saved_side = shell.engine_side, saved_over = shell.game_over, saved_result = game_result;
    int saved_age = hash_age;
    TIME_CONTROL saved_clocks = search_limits.time_control;
    static PGN_LOADED_GAME saved_game;
    pgn_loaded_game_take(&saved_game);
    BOOK_CONTEXT context = {book_buffer, slots, max_depth, 0, polyglot};
    for (int game = 1; game <= count; game++) {
        context.recorded = 0;
        if (!load_game(game, book_callback, &context)) continue;  // a game that could not be set up
        // Plies after the replay's last call back (a game without a result token).
        int winner = book_game_winner(game_tags.Result);
        if (winner != BOOK_NO_RESULT) book_record_history(&context, winner);
    }
    board = saved_board;
    shell.engine_side = saved_side;
    shell.game_over = saved_over;
    game_result = saved_result;
    hash_age = saved_age;
    search_limits.time_control = saved_clocks;
    pgn_loaded_game_restore(&saved_game);
    // 5.
    print("Dumping positions to book... ");
    long long written = polyglot ? polyglot_dump(polyglot_plies.data(), polyglot_plies.size(), out.file, min_play,
                                                 win_percent)
                                 : book_dump(book_buffer, slots, out.file, min_play, win_percent);
    free(book_buffer);
    book_buffer = nullptr;
    std::vector<POLYGLOT_PLY>().swap(polyglot_plies);
    if (!book_output_close(&out, written >= 0)) {
        print("\n%s: %s; the book is not written.\n", book_name.c_str(), strerror(errno));
        return;
    }
    // 6. The file stays open under its own name; a device or pipe written in
    // place is no book to read from.
    if (out.temp.empty()) {
        fclose(out.file);
        out.file = nullptr;
    }
    if (out.file) {
        book_use_file(out.file, polyglot ? BOOK_KIND_POLYGLOT : BOOK_KIND_VEK_TABLE,
                      polyglot ? written : (long long)book_table_slots((uint64_t)written));
    } else if (book_file) {
        // Written into a device: the old book is replaced by none.
        fclose(book_file);
        book_file = nullptr;
    }
    print(polyglot ? "%L entries written.\n" : "%L positions written.\n", (uint64_t)written);
}
