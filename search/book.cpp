// The opening book: building it, loading it, probing it.
#include "search/book.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "board/makemove.h"
#include "search/root.h"
#include "search/search.h"
#include "shell/print.h"
#include "shell/shell.h"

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
    enum { CHUNK_RECORDS = 4096 };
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
    enum { CHUNK_RECORDS = 4096 };
    static unsigned char chunk[CHUNK_RECORDS * BOOK_RECORD_SIZE];
    const HASHKEY tag = board.hashkey & ~BOOK_LOW_BITS;
    int count = 0;
    rewind(book_file);
    size_t n;
    while ((n = fread(chunk, BOOK_RECORD_SIZE, CHUNK_RECORDS, book_file)) > 0) {
        for (size_t i = 0; i < n; i++) {
            const unsigned char *bytes = chunk + i * BOOK_RECORD_SIZE;
            // The top two key bytes first: most records belong to other positions.
            if ((bytes[7] != (unsigned char)(tag >> 56)) || bytes[6] != (unsigned char)(tag >> 48)) continue;
            BOOK_RECORD r = book_record_decode(bytes);
            if (r.wins < 0 || r.losses < 0 || r.draws < 0 || r.wins + r.losses + r.draws == 0) continue;
            for (int j = 0; j < root_count; j++) {
                if (child_keys[j] != r.key) continue;
                if (count < BOOK_CANDIDATES_MAX) book_candidates[count++] = {r, j};
                break;
            }
        }
        if (n < CHUNK_RECORDS) break;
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
    book_file = fopen(tokens[1], "rb");
    // A directory opens for reading here but holds no records.
    struct stat st;
    if (book_file && (fstat(fileno(book_file), &st) != 0 || S_ISDIR(st.st_mode))) {
        fclose(book_file);
        book_file = nullptr;
    }
    if (book_file)
        print("successful.\n");
    else
        print("%s: file not found.\n", tokens[1]);
}

void cmd_bookp() { book_probe(); }
