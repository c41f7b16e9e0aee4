// VEK's book format: its records, its table, and the probe of an open VEK book.
#include "book/vek.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "board/makemove.h"
#include "search/root.h"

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

static int book_record_passes(const BOOK_RECORD &r, int min_play, int win_percent) {
    return r.key != 0 && book_counts_pass(r.wins, r.losses, r.draws, min_play, win_percent);
}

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
    book_write_start(file);
    unsigned char bytes[BOOK_RECORD_SIZE];
    for (uint64_t s = 0; s < table_slots; s++) {
        book_record_encode(&table[s], bytes);
        book_write_record(bytes);
    }
    free(table);
    return book_write_end() ? (long long)records : -1;
}

static int book_record_usable(const BOOK_RECORD &r) {
    return r.wins >= 0 && r.losses >= 0 && r.draws >= 0 && r.wins + r.losses + r.draws > 0;
}

// A record found for one of the root moves, in file order.
struct BOOK_CANDIDATE {
    BOOK_RECORD record;
    int root;  // index into root_moves
};

static BOOK_CANDIDATE book_candidates[BOOK_CHOICES_MAX];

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

void book_vek_index() {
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
                if (count < BOOK_CHOICES_MAX) book_candidates[count++] = {r, j};
                break;
            }
        });
        return count;
    }
    for (int j = 0; j < root_count; j++) {
        auto at = std::lower_bound(book_index.begin(), book_index.end(), child_keys[j],
                                   [](const BOOK_RECORD &r, HASHKEY key) { return r.key < key; });
        for (; at != book_index.end() && at->key == child_keys[j] && count < BOOK_CHOICES_MAX; ++at)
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

// At most one record per root move: the root list is no longer than the room.
static int book_table_candidates(const HASHKEY *child_keys) {
    int count = 0;
    for (int j = 0; j < root_count; j++) {
        BOOK_RECORD r;
        if (book_table_find(child_keys[j], &r) && book_record_usable(r)) book_candidates[count++] = {r, j};
    }
    return count;
}

int book_vek_choices(BOOK_CHOICE *choices) {
    static HASHKEY child_keys[ROOT_MOVES_MAX];
    const HASHKEY parent = board.hashkey;
    for (int j = 0; j < root_count; j++) {
        make_move(root_moves[j].move);
        child_keys[j] = book_key(board.hashkey, parent);
        unmake_move();
    }
    int candidates =
        book_kind == BOOK_KIND_VEK_TABLE ? book_table_candidates(child_keys) : book_list_candidates(child_keys);
    int count = 0;
    for (int j = 0; j < root_count; j++) {
        for (int c = 0; c < candidates; c++) {
            if (book_candidates[c].root != j) continue;
            const BOOK_RECORD &r = book_candidates[c].record;
            choices[count++] = {root_moves[j].move & MOVE_MASK, r.wins + r.losses + r.draws, r.wins, r.losses,
                                r.draws};
        }
    }
    return count;
}
