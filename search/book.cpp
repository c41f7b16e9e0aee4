// The opening book: building it, loading it, probing it.
#include "search/book.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "pgn/pgn.h"
#include "search/hash.h"
#include "search/polyglot.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timectl.h"

FILE *book_file = nullptr;
int book_kind = BOOK_KIND_VEK_LIST;
long long book_entries = 0;
int book_on = 1;
BOOK_SETTINGS book_settings = {0, 0, 0, 0};
int book_misses = 0;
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

// A position passes when enough games were played and the side that moved
// into it scored well enough.
static int book_counts_pass(long long wins, long long losses, long long draws, int min_play, int win_percent) {
    long long games = wins + losses + draws;
    if (games <= 0 || games < min_play) return 0;
    return (wins + draws / 2) * 100LL / games > win_percent;
}

static int book_record_passes(const BOOK_RECORD &r, int min_play, int win_percent) {
    return r.key != 0 && book_counts_pass(r.wins, r.losses, r.draws, min_play, win_percent);
}

// Writes fixed-size records through one buffer; `failed` once a write fails.
struct BOOK_WRITER {
    FILE *file;
    int pending;
    int failed;
    unsigned char chunk[4096 * BOOK_RECORD_SIZE];
};

static void book_writer_put(BOOK_WRITER *w, const unsigned char bytes[BOOK_RECORD_SIZE]) {
    memcpy(w->chunk + w->pending * BOOK_RECORD_SIZE, bytes, BOOK_RECORD_SIZE);
    if (++w->pending * BOOK_RECORD_SIZE == (int)sizeof w->chunk) {
        if (fwrite(w->chunk, BOOK_RECORD_SIZE, w->pending, w->file) != (size_t)w->pending) w->failed = 1;
        w->pending = 0;
    }
}

static int book_writer_end(BOOK_WRITER *w) {
    if (w->pending && fwrite(w->chunk, BOOK_RECORD_SIZE, w->pending, w->file) != (size_t)w->pending) w->failed = 1;
    w->pending = 0;
    if (fflush(w->file) != 0) w->failed = 1;
    return !w->failed;
}

static BOOK_WRITER book_writer;

uint64_t book_table_slots(uint64_t records) { return records + records / 3 + 1; }

// The table the file is: a quarter of its slots or more stay empty, so that a
// probe for a position that is not there ends after a few records.
long long book_dump(const BOOK_RECORD *buffer, uint64_t slots, FILE *file, int min_play, int win_percent) {
    uint64_t records = 0;
    for (uint64_t s = 0; s < slots; s++) records += book_record_passes(buffer[s], min_play, win_percent);
    uint64_t table_slots = book_table_slots(records);
    BOOK_RECORD *table = (BOOK_RECORD *)calloc(table_slots, sizeof(BOOK_RECORD));
    if (!table) return -1;
    for (uint64_t s = 0; s < slots; s++) {
        if (!book_record_passes(buffer[s], min_play, win_percent)) continue;
        uint64_t at = buffer[s].key % table_slots;
        while (table[at].key != 0) at = (at + 1) % table_slots;
        table[at] = buffer[s];
    }
    book_writer.file = file;
    book_writer.pending = book_writer.failed = 0;
    unsigned char bytes[BOOK_RECORD_SIZE];
    for (uint64_t s = 0; s < table_slots; s++) {
        book_record_encode(&table[s], bytes);
        book_writer_put(&book_writer, bytes);
    }
    free(table);
    return book_writer_end(&book_writer) ? (long long)records : -1;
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

long long polyglot_dump(POLYGLOT_PLY *plies, size_t count, FILE *file, int min_play, int win_percent) {
    std::sort(plies, plies + count, [](const POLYGLOT_PLY &a, const POLYGLOT_PLY &b) {
        return a.key != b.key ? a.key < b.key : a.move < b.move;
    });
    // The moves of one position, with their counts.
    struct MOVE_COUNT {
        uint16_t move;
        long long wins, losses, draws;
    };
    std::vector<MOVE_COUNT> moves;
    std::vector<POLYGLOT_ENTRY> entries;
    std::vector<long long> weights;  // of the entries, before scaling
    book_writer.file = file;
    book_writer.pending = book_writer.failed = 0;
    long long written = 0;
    for (size_t i = 0; i < count;) {
        uint64_t key = plies[i].key;
        moves.clear();
        for (; i < count && plies[i].key == key; i++) {
            if (moves.empty() || moves.back().move != plies[i].move) moves.push_back({plies[i].move, 0, 0, 0});
            MOVE_COUNT &m = moves.back();
            (plies[i].outcome > 0 ? m.wins : plies[i].outcome < 0 ? m.losses : m.draws)++;
        }
        // Weight: two for a win, one for a draw, scaled down together so that
        // the heaviest move of the position fits the 16 bits.
        entries.clear();
        weights.clear();
        long long heaviest = 0;
        for (const MOVE_COUNT &m : moves) {
            if (!book_counts_pass(m.wins, m.losses, m.draws, min_play, win_percent)) continue;
            // A move that never scored would never be drawn: left out, as
            // the other makers of Polyglot books do.
            long long weight = 2 * m.wins + m.draws;
            if (weight == 0) continue;
            if (weight > heaviest) heaviest = weight;
            entries.push_back({key, m.move, 0, 0});
            weights.push_back(weight);
        }
        for (size_t e = 0; e < entries.size(); e++)
            entries[e].weight = (uint16_t)(heaviest > 65535 ? weights[e] * 65535 / heaviest : weights[e]);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const POLYGLOT_ENTRY &a, const POLYGLOT_ENTRY &b) { return a.weight > b.weight; });
        unsigned char bytes[POLYGLOT_ENTRY_SIZE];
        for (const POLYGLOT_ENTRY &e : entries) {
            polyglot_entry_encode(&e, bytes);
            book_writer_put(&book_writer, bytes);
            written++;
        }
    }
    return book_writer_end(&book_writer) ? written : -1;
}

int book_pick(const BOOK_CHOICE *choices, int count, long long r) {
    for (int i = 0; i < count; i++) {
        r -= choices[i].games;
        if (r <= 0) return i;
    }
    return -1;
}

// The draw's own generator (splitmix64), apart from random64: the tuner's
// sequence stays the same whatever the book has drawn, and the book's is
// seeded from the clock at its first use, so two runs open differently.
static uint64_t book_random_state;
static int book_random_seeded = 0;

void book_set_seed(uint64_t seed) {
    book_random_state = seed;
    book_random_seeded = 1;
    book_settings.seed = seed;
    book_settings.seed_fixed = 1;
}

uint64_t book_random() {
    if (!book_random_seeded) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        book_random_state = ((uint64_t)now.tv_sec * 1000000000ULL + (uint64_t)now.tv_nsec) ^ ((uint64_t)getpid() << 40);
        book_random_seeded = 1;
    }
    uint64_t z = (book_random_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Up to `count` records from record `index` on; returns how many were read.
static long long book_read_records(long long index, unsigned char *bytes, long long count) {
    if (index >= book_entries) return 0;
    if (count > book_entries - index) count = book_entries - index;
    ssize_t n = pread(fileno(book_file), bytes, (size_t)count * BOOK_RECORD_SIZE, (off_t)index * BOOK_RECORD_SIZE);
    return n < 0 ? 0 : n / BOOK_RECORD_SIZE;
}

static int book_record_usable(const BOOK_RECORD &r) {
    return r.wins >= 0 && r.losses >= 0 && r.draws >= 0 && r.wins + r.losses + r.draws > 0;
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

// A book of records in no particular order (as VEK wrote them before its
// books became tables) is read once when it is opened, into its usable
// records sorted by key, file order kept among equal keys; a probe looks its
// children up there. Records whose counters are negative (written by no
// bookc) or all zero cannot be weighed and are left out. Books too large to
// hold are read whole at every probe instead.
static std::vector<BOOK_RECORD> book_index;
static int book_indexed = 0;
enum : long long { BOOK_INDEX_MAX = 1LL << 24 };

// Calls `use` for every usable record of the file, in file order.
template <typename USE>
static void book_each_record(USE use) {
    constexpr int CHUNK_RECORDS = 4096;
    static unsigned char chunk[CHUNK_RECORDS * BOOK_RECORD_SIZE];
    long long n;
    for (long long at = 0; (n = book_read_records(at, chunk, CHUNK_RECORDS)) > 0; at += n) {
        for (long long i = 0; i < n; i++) {
            BOOK_RECORD r = book_record_decode(chunk + i * BOOK_RECORD_SIZE);
            if (book_record_usable(r)) use(r);
        }
    }
}

static void book_index_build() {
    std::vector<BOOK_RECORD>().swap(book_index);
    book_indexed = book_kind == BOOK_KIND_VEK_LIST && book_entries <= BOOK_INDEX_MAX;
    if (!book_indexed) return;
    book_index.reserve((size_t)book_entries);
    book_each_record([](const BOOK_RECORD &r) { book_index.push_back(r); });
    std::stable_sort(book_index.begin(), book_index.end(),
                     [](const BOOK_RECORD &a, const BOOK_RECORD &b) { return a.key < b.key; });
}

static int book_list_candidates(const HASHKEY *child_keys) {
    int count = 0;
    if (!book_indexed) {
        // In file order, at most one root move per record.
        book_each_record([&](const BOOK_RECORD &r) {
            for (int j = 0; j < root_count; j++) {
                if (child_keys[j] != r.key) continue;
                if (count < BOOK_CANDIDATES_MAX) book_candidates[count++] = {r, j};
                break;
            }
        });
        return count;
    }
    for (int j = 0; j < root_count; j++) {
        auto at = std::lower_bound(book_index.begin(), book_index.end(), child_keys[j],
                                   [](const BOOK_RECORD &r, HASHKEY key) { return r.key < key; });
        for (; at != book_index.end() && at->key == child_keys[j] && count < BOOK_CANDIDATES_MAX; ++at)
            book_candidates[count++] = {*at, j};
    }
    return count;
}

// A book that is a table: the record of `key` sits at slot key mod slots or
// in the first slots after it (wrapping), before the next empty one.
static int book_table_find(HASHKEY key, BOOK_RECORD *found) {
    constexpr int RUN_RECORDS = 32;
    unsigned char run[RUN_RECORDS * BOOK_RECORD_SIZE];
    if (book_entries <= 0 || key == 0) return 0;
    long long at = (long long)(key % (uint64_t)book_entries);
    for (long long seen = 0; seen < book_entries;) {
        long long n = book_read_records(at, run, RUN_RECORDS);
        if (n <= 0) return 0;
        for (long long i = 0; i < n && seen < book_entries; i++, seen++) {
            BOOK_RECORD r = book_record_decode(run + i * BOOK_RECORD_SIZE);
            if (r.key == 0) return 0;
            if (r.key == key) {
                *found = r;
                return 1;
            }
        }
        at = (at + n) % book_entries;
    }
    return 0;
}

static int book_table_candidates(const HASHKEY *child_keys) {
    int count = 0;
    for (int j = 0; j < root_count; j++) {
        BOOK_RECORD r;
        if (book_table_find(child_keys[j], &r) && book_record_usable(r)) book_candidates[count++] = {r, j};
    }
    return count;
}

// VEK's books: the root moves in list order, each with its records in file order.
static int book_vek_choices() {
    static HASHKEY child_keys[ROOT_MOVES_MAX];
    const HASHKEY parent = board.hashkey;
    for (int j = 0; j < root_count; j++) {
        make_move(root_moves[j].move);
        child_keys[j] = book_key(board.hashkey, parent);
        unmake_move();
    }
    int candidates =
        book_kind == BOOK_KIND_VEK_TABLE ? book_table_candidates(child_keys) : book_list_candidates(child_keys);
    int choices = 0;
    for (int j = 0; j < root_count; j++) {
        for (int c = 0; c < candidates; c++) {
            if (book_candidates[c].root != j) continue;
            const BOOK_RECORD &r = book_candidates[c].record;
            book_choices[choices++] = {root_moves[j].move & MOVE_MASK, r.wins + r.losses + r.draws, r.wins, r.losses,
                                       r.draws};
        }
    }
    return choices;
}

// The first entry whose key is not below `key`, by binary search on the sorted file.
static long long polyglot_lower_bound(uint64_t key) {
    long long low = 0, high = book_entries;
    while (low < high) {
        long long mid = low + (high - low) / 2;
        unsigned char bytes[POLYGLOT_ENTRY_SIZE];
        if (book_read_records(mid, bytes, 1) != 1) return book_entries;
        if (polyglot_entry_decode(bytes).key < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// A Polyglot book: the position's entries in file order (the makers sort them
// by weight), each move once, legal moves only.
static int book_polyglot_choices() {
    const uint64_t key = polyglot_key();
    int choices = 0;
    unsigned char bytes[POLYGLOT_ENTRY_SIZE];
    for (long long at = polyglot_lower_bound(key); choices < BOOK_CANDIDATES_MAX && at < book_entries; at++) {
        if (book_read_records(at, bytes, 1) != 1) break;
        POLYGLOT_ENTRY e = polyglot_entry_decode(bytes);
        if (e.key != key) break;
        MOVE move = polyglot_move_decode(e.move);
        int legal = 0, seen = 0;
        for (int j = 0; j < root_count; j++) legal |= (root_moves[j].move & MOVE_MASK) == move;
        for (int c = 0; c < choices; c++) seen |= book_choices[c].move == move;
        if (legal && !seen) book_choices[choices++] = {move, e.weight, 0, 0, 0};
    }
    return choices;
}

static int book_best_choice(int choices) {
    int best = -1;
    for (int i = 0; i < choices; i++)
        if (book_choices[i].games > 0 && (best < 0 || book_choices[i].games > book_choices[best].games)) best = i;
    return best;
}

// Lists the book moves and puts the chosen one into pv[0][0]; with `mark`
// the chosen one's line says so.
static int book_probe_listing(int mark) {
    if (!book_file) return 0;
    build_root_list();
    int choices = book_kind == BOOK_KIND_POLYGLOT ? book_polyglot_choices() : book_vek_choices();
    long long total = 0;
    for (int i = 0; i < choices; i++) total += book_choices[i].games;
    int pick = -1;
    if (total > 0) pick = book_settings.best ? book_best_choice(choices) : book_pick(book_choices, choices, (long long)(book_random() % (uint64_t)total));
    for (int i = 0; i < choices; i++) {
        const BOOK_CHOICE &c = book_choices[i];
        if (shell.mode == MODE_XBOARD) {
            print(i == 0 ? "0 0 0 0 (" : " ");
            print("%M=%i", c.move, c.games);
            continue;
        }
        if (book_kind == BOOK_KIND_POLYGLOT)
            print("%M: weight=%i", c.move, c.games);
        else
            print("%M: games=%i winp=%.1f%%", c.move, c.games, (2.0 * c.wins + c.draws) * 100.0 / c.games * 0.5);
        print(mark && i == pick ? " (chosen)\n" : "\n");
    }
    if (shell.mode == MODE_XBOARD && choices > 0) print(")\n");
    if (pick < 0) return 0;
    pv[0][0] = book_choices[pick].move;
    return 1;
}

int book_probe() { return book_probe_listing(0); }

int book_moves(BOOK_CHOICE *choices) {
    if (!book_file) return 0;
    build_root_list();
    int count = book_kind == BOOK_KIND_POLYGLOT ? book_polyglot_choices() : book_vek_choices();
    memcpy(choices, book_choices, (size_t)count * sizeof *choices);
    return count;
}

// Where in the game the book was last asked, to tell a new game from the next
// move of the same one.
static HASHKEY book_game_start = 0;
static int book_game_ply = -1;

int book_probe_game() {
    if (!book_file || !book_on) return 0;
    int ply = game_moves_made();
    HASHKEY start = ply > 0 ? board.game_stack[0].hashkey : board.hashkey;
    if (start != book_game_start || ply < book_game_ply) book_misses = 0;
    book_game_start = start;
    book_game_ply = ply;
    if (book_misses >= BOOK_MISSES_MAX) return 0;
    if (book_settings.depth > 0 && ply >= 2 * book_settings.depth) return 0;
    if (book_probe()) {
        book_misses = 0;
        return 1;
    }
    book_misses++;
    return 0;
}

// What a file holds, from its size and a sample of its records: VEK's table
// (it always has empty slots), a Polyglot book (keys in ascending order,
// sound move words), VEK's older unordered records, or none of them (-1).
int book_kind_of(FILE *file, long long *records) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size % BOOK_RECORD_SIZE != 0) return -1;
    long long n = st.st_size / BOOK_RECORD_SIZE;
    *records = n;
    if (n == 0) return BOOK_KIND_VEK_LIST;
    constexpr long long SAMPLE = 2048;
    int vek = 1, empty_slot = 0, polyglot = 1;
    uint64_t last_key = 0;
    unsigned char bytes[BOOK_RECORD_SIZE];
    for (long long s = 0; s < SAMPLE && s < n; s++) {
        long long at = n <= SAMPLE ? s : s * (n / SAMPLE);
        if (pread(fileno(file), bytes, sizeof bytes, (off_t)at * BOOK_RECORD_SIZE) != (ssize_t)sizeof bytes) return -1;
        BOOK_RECORD r = book_record_decode(bytes);
        if (r.key == 0 && r.wins == 0 && r.losses == 0 && r.draws == 0) empty_slot = 1;
        if (bytes[14] || bytes[15] || r.wins < 0 || r.losses < 0 || r.draws < 0) vek = 0;
        POLYGLOT_ENTRY e = polyglot_entry_decode(bytes);
        int from = (e.move >> 6) & 63, to = e.move & 63;
        if (e.key < last_key || from == to || (e.move >> 12) > QUEEN) polyglot = 0;
        last_key = e.key;
    }
    if (vek && empty_slot) return BOOK_KIND_VEK_TABLE;
    if (polyglot) return BOOK_KIND_POLYGLOT;
    if (vek) return BOOK_KIND_VEK_LIST;
    return -1;
}

void cmd_bookl() {
    if (token_count != 2) {
        print("Usage: bookl book_file\n");
        return;
    }
    print("Trying opening book %s... ", tokens[1]);
    // Only a regular file holds records: a directory has none, and reading a
    // pipe or a terminal would wait at every probe. A file that is no book
    // leaves the open one in place.
    FILE *file = open_regular_file(tokens[1], "rb");
    if (!file) {
        print_file_error(tokens[1]);
        return;
    }
    long long records = 0;
    int kind = book_kind_of(file, &records);
    if (kind < 0) {
        fclose(file);
        print("%s: neither a VEK nor a Polyglot book; %s.\n", tokens[1],
              book_file ? "the open book stays" : "no book is open");
        return;
    }
    book_use_file(file, kind, records);
    print("successful.\n");
}

void book_use_file(FILE *file, int kind, long long records) {
    if (book_file && book_file != file) fclose(book_file);
    book_file = file;
    book_kind = kind;
    book_entries = records;
    book_misses = 0;
    book_index_build();
}

void cmd_bookp() { book_probe_listing(1); }

static const char *const BOOK_KIND_NAMES[] = {"VEK records", "VEK table", "Polyglot"};

void cmd_book() {
    BOOK_SETTINGS &b = book_settings;
    if (token_count == 1) {
        print("book %s, %s, depth %i%s, seed ", book_on ? "on" : "off", b.best ? "best move" : "weighted draw", b.depth,
              b.depth ? " moves" : " (no limit)");
        if (b.seed_fixed)
            print("%L\n", b.seed);
        else
            print("from the clock\n");
        if (book_file)
            print("open book: %s, %L records\n", BOOK_KIND_NAMES[book_kind], (uint64_t)book_entries);
        else
            print("no book open\n");
        return;
    }
    const char *word = tokens[1];
    if (token_count == 2 && !strcmp(word, "on"))
        book_on = 1;
    else if (token_count == 2 && !strcmp(word, "off"))
        book_on = 0;
    else if (token_count == 2 && !strcmp(word, "best"))
        b.best = 1;
    else if (token_count == 2 && !strcmp(word, "weighted"))
        b.best = 0;
    else if (token_count == 3 && !strcmp(word, "depth") && read_number(tokens[2]) >= 0 && isdigit((unsigned char)tokens[2][0]))
        b.depth = (int)read_number(tokens[2]);
    else if (token_count == 3 && !strcmp(word, "seed") && isdigit((unsigned char)tokens[2][0]))
        book_set_seed(strtoull(tokens[2], nullptr, 10));
    else
        print("Usage: book [on|off|best|weighted|depth moves|seed number]\n");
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
