// The opening book: building it, loading it, probing it.
#include "search/book.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "pgn/pgn.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timectl.h"

FILE *book_file = nullptr;
int book_on = 1;
BOOK_RECORD *book_buffer = nullptr;

static const HASHKEY BOOK_LOW_BITS = 0x0000ffffffffffffULL;

// Byte by byte, so that a book is the same file on every machine.
void book_record_encode(const BOOK_RECORD *record, unsigned char bytes[BOOK_RECORD_SIZE]) {
    for (int i = 0; i < 8; i++) bytes[i] = (unsigned char)(record->key >> (8 * i));
    const int16_t counts[4] = {record->wins, record->losses, record->draws, 0};
    for (int i = 0; i < 4; i++) {
        uint16_t u = (uint16_t)counts[i];
        bytes[8 + 2 * i] = (unsigned char)(u & 0xff);
        bytes[9 + 2 * i] = (unsigned char)(u >> 8);
    }
}

BOOK_RECORD book_record_decode(const unsigned char bytes[BOOK_RECORD_SIZE]) {
    BOOK_RECORD r;
    r.key = 0;
    for (int i = 7; i >= 0; i--) r.key = (r.key << 8) | bytes[i];
    int16_t counts[3];
    for (int i = 0; i < 3; i++) counts[i] = (int16_t)(uint16_t)(bytes[8 + 2 * i] | (bytes[9 + 2 * i] << 8));
    r.wins = counts[0];
    r.losses = counts[1];
    r.draws = counts[2];
    r.unused = 0;
    return r;
}

HASHKEY book_key(HASHKEY position, HASHKEY parent) { return (position & BOOK_LOW_BITS) | (parent & ~BOOK_LOW_BITS); }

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

void book_record_history(BOOK_CONTEXT *context, int winner) {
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

long long book_dump(const BOOK_RECORD *buffer, uint64_t slots, FILE *file, int min_play, int win_percent) {
    constexpr int CHUNK_RECORDS = 4096;
    static unsigned char chunk[CHUNK_RECORDS * BOOK_RECORD_SIZE];
    long long written = 0;
    int pending = 0, failed = 0;
    for (uint64_t s = 0; s < slots; s++) {
        const BOOK_RECORD &r = buffer[s];
        if (r.key == 0) continue;
        long long games = (long long)r.wins + r.losses + r.draws;
        if (games <= 0 || games < min_play) continue;
        if ((r.wins + r.draws / 2) * 100LL / games <= win_percent) continue;
        book_record_encode(&r, chunk + pending * BOOK_RECORD_SIZE);
        written++;
        if (++pending == CHUNK_RECORDS) {
            if (fwrite(chunk, BOOK_RECORD_SIZE, pending, file) != (size_t)pending) failed = 1;
            pending = 0;
        }
    }
    if (pending && fwrite(chunk, BOOK_RECORD_SIZE, pending, file) != (size_t)pending) failed = 1;
    if (fflush(file) != 0) failed = 1;
    return failed ? -1 : written;
}

int book_pick(const BOOK_CHOICE *choices, int count, long long r) {
    for (int i = 0; i < count; i++) {
        r -= choices[i].games;
        if (r <= 0) return i;
    }
    return -1;
}

// A record found for one of the root moves, in file order.
struct BOOK_CANDIDATE {
    BOOK_RECORD record;
    int root;  // index into root_moves
};

// A sound book has one record per position, so one per root move is room
// enough; records beyond that (a book concatenated with itself, a damaged
// file) are left out.
enum { BOOK_CANDIDATES_MAX = ROOT_MOVES_MAX };
static BOOK_CANDIDATE book_candidates[BOOK_CANDIDATES_MAX];
static BOOK_CHOICE book_choices[BOOK_CANDIDATES_MAX];

// Reads the open book once from its start and keeps the records of the
// positions one root move after the current one. A trailing part of a record
// is ignored; records whose counters are negative (written by no bookc) or
// all zero cannot be weighed and are skipped.
static int book_read_candidates(const HASHKEY *child_keys) {
    constexpr int CHUNK_RECORDS = 4096;
    static unsigned char chunk[CHUNK_RECORDS * BOOK_RECORD_SIZE];
    const HASHKEY tag = board.hashkey & ~BOOK_LOW_BITS;
    int count = 0;
    rewind(book_file);
    size_t n;
    while ((n = fread(chunk, BOOK_RECORD_SIZE, CHUNK_RECORDS, book_file)) > 0) {
        for (size_t i = 0; i < n; i++) {
            const unsigned char *bytes = chunk + i * BOOK_RECORD_SIZE;
            // The top two key bytes first: most records belong to other positions.
            if (bytes[7] != (unsigned char)(tag >> 56) || bytes[6] != (unsigned char)(tag >> 48)) continue;
            BOOK_RECORD r = book_record_decode(bytes);
            if (r.wins < 0 || r.losses < 0 || r.draws < 0 || r.wins + r.losses + r.draws == 0) continue;
            for (int j = 0; j < root_count; j++) {
                if (child_keys[j] != r.key) continue;
                if (count < BOOK_CANDIDATES_MAX) book_candidates[count++] = {r, j};
                break;
            }
        }
        if (n < (size_t)CHUNK_RECORDS) break;
    }
    clearerr(book_file);
    return count;
}

int book_probe() {
    // 1.
    if (!book_file) return 0;
    // 3. The root moves first, so that only their children are kept from the file.
    build_root_list();
    static HASHKEY child_keys[ROOT_MOVES_MAX];
    const HASHKEY parent = board.hashkey;
    for (int j = 0; j < root_count; j++) {
        make_move(root_moves[j].move);
        child_keys[j] = book_key(board.hashkey, parent);
        unmake_move();
    }
    // 2.
    int candidates = book_read_candidates(child_keys);

    // 4. Root moves in list order, each with its records in file order.
    int choices = 0;
    long long total = 0;
    for (int j = 0; j < root_count; j++) {
        for (int c = 0; c < candidates; c++) {
            if (book_candidates[c].root != j) continue;
            const BOOK_RECORD &r = book_candidates[c].record;
            int games = r.wins + r.losses + r.draws;
            MOVE move = root_moves[j].move & MOVE_MASK;
            if (shell.mode == MODE_XBOARD) {
                print(total == 0 ? "0 0 0 0 (" : " ");
                print("%M=%i", move, games);
            } else {
                print("%M: games=%i winp=%.1f%%\n", move, games, (2.0 * r.wins + r.draws) * 100.0 / games * 0.5);
            }
            book_choices[choices++] = {move, games};
            total += games;
        }
    }
    // 5.
    if (total <= 0) return 0;
    if (shell.mode == MODE_XBOARD) print(")\n");
    // 6-7.
    long long r = (long long)((uint32_t)random64() % (uint64_t)total);
    int pick = book_pick(book_choices, choices, r);
    if (pick < 0) return 0;
    pv[0][0] = book_choices[pick].move;
    return 1;
}

void cmd_bookl() {
    if (token_count != 2) {
        print("Usage: bookl book_file\n");
        return;
    }
    print("Trying opening book %s... ", tokens[1]);
    if (book_file) fclose(book_file);
    // Only a regular file holds records: a directory has none, and reading a
    // pipe or a terminal would wait at every probe.
    struct stat st;
    book_file = stat(tokens[1], &st) == 0 && S_ISREG(st.st_mode) ? fopen(tokens[1], "rb") : nullptr;
    if (book_file)
        print("successful.\n");
    else
        print("%s: file not found.\n", tokens[1]);
}

void cmd_bookp() { book_probe(); }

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
        if (S_ISDIR(st.st_mode) || access(name.c_str(), W_OK) != 0) return 0;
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
    if (token_count != 6 || read_number(tokens[4]) < 1) {
        print("Usage: bookc pgn_file book_file min_play max_depth win_percent\n");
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

    // 1.
    if (book_file) fclose(book_file);
    book_file = nullptr;
    BOOK_OUTPUT out;
    if (!book_output_open(&out, book_name)) {
        print("%s: file not found.\n", book_name.c_str());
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
    // positions run off its end.
    uint64_t slots = 2 * (uint64_t)max_depth * (uint64_t)count;
    print("Allocating book buffer of %L positions...\n", slots);
    book_buffer = (BOOK_RECORD *)calloc(slots, sizeof(BOOK_RECORD));
    if (!book_buffer) {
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
    TIME_CONTROL saved_clocks = time_control;
    BOOK_CONTEXT context = {book_buffer, slots, max_depth, 0};
    for (int game = 1; game <= count; game++) {
        context.recorded = 0;
        load_game(game, book_callback, &context);
        // Plies after the replay's last call back (a game without a result token).
        int winner = book_game_winner(game_tags.Result);
        if (winner != BOOK_NO_RESULT) book_record_history(&context, winner);
    }
    board = saved_board;
    shell.engine_side = saved_side;
    shell.game_over = saved_over;
    game_result = saved_result;
    hash_age = saved_age;
    time_control = saved_clocks;
    // 5.
    print("Dumping positions to book... ");
    long long written = book_dump(book_buffer, slots, out.file, min_play, win_percent);
    free(book_buffer);
    book_buffer = nullptr;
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
    book_file = out.file;
    print("%L positions written.\n", (uint64_t)written);
}
