// The transposition tables: probing, storing, sizing and the hash commands.
#include "search/hash.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "base/memory.h"
#include "base/print.h"
#include "base/table.h"
#include "base/thread.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/pawns.h"
#include "search/movepick.h"
#include "search/stats.h"
#include "search/threads.h"

HASH_TABLE trans_table;
HASH_TABLE qsearch_table;
int hash_age = 0;

uint64_t trans_filled;
// A helper thread counts its fills here; the main thread adds them up when
// the search ends (a counter all threads wrote at every fill would bounce
// between cores, and the main thread's own stays a plain count).
static thread_local uint64_t trans_filled_here = 0;

uint64_t hash_fills_take() {
    uint64_t n = trans_filled_here;
    trans_filled_here = 0;
    return n;
}

// The tables are shared by the search threads without a lock: each word is
// read and written whole (relaxed atomics, plain moves on this processor),
// and an entry counts only when its two words agree with the key, so that
// one torn by two writers reads as a miss.
static inline uint64_t word_load(const uint64_t *w) { return __atomic_load_n(w, __ATOMIC_RELAXED); }
static inline void word_store(uint64_t *w, uint64_t v) { __atomic_store_n(w, v, __ATOMIC_RELAXED); }

// Field positions in the data word.
enum {
    DATA_AGE_SHIFT = 9,
    DATA_TYPE_SHIFT = 17,
    DATA_THREAT_SHIFT = 19,
    DATA_VALUE_SHIFT = 20,
    DATA_MOVE_SHIFT = 36
};

// A cleared slot: every field 0 but the value, which encodes VALUE 0.
static const uint64_t CLEARED_DATA = (uint64_t)32767 << DATA_VALUE_SHIFT;

static inline int data_depth(uint64_t d) { return (int)(d & 511); }
static inline int data_age(uint64_t d) { return (int)((d >> DATA_AGE_SHIFT) & 255); }
static inline int data_type(uint64_t d) { return (int)((d >> DATA_TYPE_SHIFT) & 3); }
static inline int data_threat(uint64_t d) { return (int)((d >> DATA_THREAT_SHIFT) & 1); }
static inline int data_value(uint64_t d) { return (int)((d >> DATA_VALUE_SHIFT) & 65535) - 32767; }
static inline MOVE data_move(uint64_t d) { return (MOVE)((d >> DATA_MOVE_SHIFT) & MOVE_MASK); }

// Per mille of trans_table in use by the current search, sampled from its
// first 1000 slots (all of them in a smaller table) as GUIs expect it.
int hash_full_permille() {
    uint64_t slots = 2 * trans_table.bucket_count;
    if (slots == 0 || !trans_table.buckets) return 0;
    if (slots > 1000) slots = 1000;
    uint64_t used = 0;
    int now = hash_age & 255;
    for (uint64_t i = 0; i < slots; i++) {
        uint64_t d = word_load(&trans_table.buckets[i / 2].slot[i % 2].data);
        if ((data_type(d) != HASH_NONE || data_move(d) != 0) && data_age(d) == now) used++;
    }
    return (int)(used * 1000 / slots);
}

VALUE value_to_hash(VALUE v, int ply) {
    int x = v;
    if (x >= MATE_BAND)
        x += ply;
    else if (x <= -MATE_BAND)
        x -= ply;
    else if (x >= KNOWN_WIN)
        x += KNOWN_WIN_STEP * ply;
    else if (x <= -KNOWN_WIN)
        x -= KNOWN_WIN_STEP * ply;
    return (VALUE)x;
}

VALUE value_from_hash(VALUE v, int ply) {
    int x = v;
    if (x >= MATE_BAND)
        x -= ply;
    else if (x <= -MATE_BAND)
        x += ply;
    else if (x >= KNOWN_WIN)
        x -= KNOWN_WIN_STEP * ply;
    else if (x <= -KNOWN_WIN)
        x += KNOWN_WIN_STEP * ply;
    return (VALUE)x;
}

// The data word of the position's slot, read once; false when none matches.
static inline bool hash_match(const HASH_BUCKET *bucket, HASHKEY key, uint64_t *data) {
    for (int i = 0; i < 2; i++) {
        uint64_t d = word_load(&bucket->slot[i].data);
        if ((word_load(&bucket->slot[i].lock) ^ d) == key) {
            *data = d;
            return true;
        }
    }
    return false;
}

// Searches since the entry was stored. Only the low 8 bits of the age are
// kept, so the distance is taken modulo 256: an entry of the current search
// is at distance 0 whatever hash_age has grown to.
static inline int age_distance(uint64_t data, int now) {
    int stored = data_age(data);
    if (stored > now) stored -= 256;
    return now - stored;
}

int hash_probe(SEARCH_BLOCK *sb, HASH_TABLE *table) {
    int main_table = table == &trans_table;
    // 1. Count the probe.
    if (main_table)
        search_stats.trans_probes++;
    else
        search_stats.qsearch_probes++;
    // 2. The first slot of the bucket that belongs to the position.
    uint64_t d;
    if (!hash_match(hash_bucket(table, board.hashkey), board.hashkey, &d)) return HASH_MISS;
    // 3. A hit gives its move whatever its depth.
    if (main_table)
        search_stats.trans_hits++;
    else
        search_stats.qsearch_hits++;
    sb->hash_move = data_move(d);
    // 4. A shallower entry gives only its move.
    if (data_depth(d) < sb->depth) return HASH_HIT;
    // 5. Narrow the window by the bound.
    int v = value_from_hash((VALUE)data_value(d), sb->ply);
    switch (data_type(d)) {
    case HASH_EXACT:
        sb->alpha = (int16_t)v;
        if (main_table) search_stats.trans_cutoffs++;
        return HASH_CUTOFF;
    case HASH_UPPER:
        if (v < sb->beta) sb->beta = (int16_t)(v + 1);
        break;
    case HASH_LOWER:
        if (v > sb->alpha) sb->alpha = (int16_t)v;
        break;
    }
    // 6. A closed window cuts off.
    if (sb->alpha >= sb->beta) {
        if (main_table) search_stats.trans_cutoffs++;
        return HASH_CUTOFF;
    }
    return HASH_HIT;
}

void hash_store(const SEARCH_BLOCK *sb, MOVE move, VALUE value, int type, HASH_TABLE *table) {
    // Everything the store decides by is read before the table's words: the
    // compiler keeps no value of memory across an atomic read, so read after
    // them, these would be read again at every slot.
    const HASHKEY key = board.hashkey;
    const int now = hash_age & 255, depth = sb->depth;
    HASH_BUCKET *bucket = hash_bucket(table, key);
    uint64_t data_of[2], lock_of[2];
    for (int i = 0; i < 2; i++) {
        data_of[i] = word_load(&bucket->slot[i].data);
        lock_of[i] = word_load(&bucket->slot[i].lock);
    }
    // 1. The same position's slot, unless it is deeper; else the slot of least worth.
    int chosen = -1, lowest = 1536;
    for (int i = 0; i < 2; i++) {
        uint64_t d = data_of[i];
        if ((lock_of[i] ^ d) == key) {
            if (data_depth(d) > depth) return;
            chosen = i;
            break;
        }
        int worth = data_depth(d) - 8 * age_distance(d, now);
        if (worth < lowest) {
            lowest = worth;
            chosen = i;
        }
    }
    uint64_t chosen_data = data_of[chosen];
    // 2. A bound never replaces an exact entry of the current search.
    if (data_type(chosen_data) == HASH_EXACT && type != HASH_EXACT && age_distance(chosen_data, now) <= 0) return;
    // 3. Count slots written for the first time.
    if (table == &trans_table && chosen_data == 0 && lock_of[chosen] == 0) {
        if (thread_index == 0)
            trans_filled++;
        else
            trans_filled_here++;
    }
    // 4. A store without a move keeps the slot's move.
    uint64_t m = move ? (move & MOVE_MASK) : data_move(chosen_data);
    // 5. Pack and lock.
    uint64_t data = ((uint64_t)depth & 511) | ((uint64_t)now << DATA_AGE_SHIFT) |
                    ((uint64_t)(type & 3) << DATA_TYPE_SHIFT) | ((uint64_t)(sb->threat & 1) << DATA_THREAT_SHIFT) |
                    ((uint64_t)((value_to_hash(value, sb->ply) + 32767) & 65535) << DATA_VALUE_SHIFT) |
                    (m << DATA_MOVE_SHIFT);
    HASH_ENTRY *e = &bucket->slot[chosen];
    word_store(&e->lock, key ^ data);
    word_store(&e->data, data);
}

MOVE hash_lookup_move() {
    search_stats.trans_probes++;
    uint64_t d;
    if (!hash_match(hash_bucket(&trans_table, board.hashkey), board.hashkey, &d)) return 0;
    search_stats.trans_hits++;
    return data_move(d);
}

// Prints the system's reason and ends the program: the engine cannot run
// without its tables.
static void hash_allocation_failed() {
    int reason = errno ? errno : ENOMEM;
    fprintf(stderr, "calloc: %s\n", strerror(reason));
    exit(1);
}

// Replaces a table by `buckets` zero-filled buckets (at least one); false,
// with the old table kept, when they cannot be had.
static bool hash_table_allocate(HASH_TABLE *table, uint64_t buckets) {
    if (buckets < 1) buckets = 1;
    errno = 0;
    HASH_BUCKET *b = (HASH_BUCKET *)table_alloc(buckets, sizeof(HASH_BUCKET));
    if (!b) {
        fprintf(stderr, "calloc: %s\n", strerror(errno ? errno : ENOMEM));
        return false;
    }
    table_free(table->buckets, table->bucket_count, sizeof(HASH_BUCKET));
    table->buckets = b;
    table->bucket_count = buckets;
    table->index_mask = (buckets & (buckets - 1)) == 0 ? buckets - 1 : 0;
    return true;
}

bool set_trans_size(uint64_t buckets) { return hash_table_allocate(&trans_table, buckets); }

void hash_init() {
    if (!set_trans_size(TRANS_DEFAULT_BUCKETS) || !hash_table_allocate(&qsearch_table, QSEARCH_DEFAULT_BUCKETS))
        hash_allocation_failed();
}

// The bytes of the four tables VEK holds now, and what every helper thread
// holds of its own (its records and its own evaluation and pawn caches).
static uint64_t tables_held_bytes() {
    return (trans_table.bucket_count + qsearch_table.bucket_count) * sizeof(HASH_BUCKET) +
           eval_cache_entries() * EVAL_CACHE_ENTRY_BYTES + pawn_hash_entries() * sizeof(PAWN_ENTRY) +
           (uint64_t)(threads_count() - 1) * threads_helper_bytes();
}

// Kept free beside the tables for everything else the process holds that its
// resident size does not show yet (a network, a book, the stacks).
enum : uint64_t { MEMORY_HEADROOM = 32u << 20 };

// A table larger than the process can have is refused without asking for it:
// the request could only fail, or succeed on paper and end the process (the
// out-of-memory killer) when its pages are touched. Counted with every other
// table at its full size, and against the address-space limit with the old
// table still mapped, as it is while the new one is made.
static bool hash_fits_in_memory(uint64_t units, uint64_t unit_bytes, uint64_t old_bytes) {
    long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0 && units > (uint64_t)pages * (uint64_t)page_size / unit_bytes) return false;
    if (units > UINT64_MAX / unit_bytes) return false;
    return units * unit_bytes <= hash_room_bytes(old_bytes, nullptr);
}

uint64_t hash_room_bytes(uint64_t old_bytes, const char **limited_by) {
    MEMORY_LIMITS m = memory_limits();
    uint64_t held = tables_held_bytes();
    uint64_t others = held > old_bytes ? held - old_bytes : 0;
    // Untouched table pages are not resident: what is resident beyond the
    // tables is the rest of the process.
    uint64_t rest = m.resident > held ? m.resident - held : 0;
    uint64_t room = MEMORY_UNLIMITED;
    if (m.can_have != MEMORY_UNLIMITED) {
        uint64_t taken = others + rest + MEMORY_HEADROOM;
        room = m.can_have > taken ? m.can_have - taken : 0;
    }
    if (limited_by) *limited_by = m.can_have_by;
    if (m.map_more < room) {
        room = m.map_more;
        if (limited_by) *limited_by = "the address-space limit";
    }
    return room;
}

static void hash_table_clear(HASH_TABLE *table) {
    for (uint64_t i = 0; i < table->bucket_count; i++)
        for (HASH_ENTRY &e : table->buckets[i].slot) {
            word_store(&e.lock, 0);
            word_store(&e.data, CLEARED_DATA);
        }
}

void clear_search_tables() {
    trans_filled = 0;
    hash_table_clear(&trans_table);
    hash_table_clear(&qsearch_table);
    movepick_clear();
}

// How many units of `unit_bytes` fit in `size`; a size too small for one
// still gets one, so a table is never empty.
static uint64_t hash_units(int64_t size, uint64_t unit_bytes) {
    if (size <= 0) return 1;
    uint64_t n = (uint64_t)size / unit_bytes;
    return n ? n : 1;
}

int64_t hash_size_bytes(const char *text) {
    // Digits, then at most one size letter: "1X", "-5" and "256MB" are no
    // sizes, and a mistyped size must not become a table of a few bytes.
    const char *p = text;
    while (*p >= '0' && *p <= '9') p++;
    if (p == text) return -1;
    int64_t scale = 1;
    switch (*p) {
    case 0: break;
    case 'k': case 'K': scale = 1024; break;
    case 'm': case 'M': scale = 1048576; break;
    case 'g': case 'G': scale = 1073741824; break;
    default: return -1;
    }
    if (*p && p[1]) return -1;
    // Read digit by digit: a number past the largest size is refused, never
    // cut down to one that fits.
    int64_t size = 0;
    for (const char *d = text; d < p; d++) {
        size = size * 10 + (*d - '0');
        if (size > HASH_SIZE_MAX_BYTES) return HASH_SIZE_TOO_LARGE;
    }
    if (size > HASH_SIZE_MAX_BYTES / scale) return HASH_SIZE_TOO_LARGE;
    return size * scale;
}

bool hash_resize_trans_bytes(uint64_t bytes) {
    if (bytes > (uint64_t)HASH_SIZE_MAX_BYTES) return false;
    uint64_t units = hash_units((int64_t)bytes, sizeof(HASH_BUCKET));
    return hash_fits_in_memory(units, sizeof(HASH_BUCKET), trans_table.bucket_count * sizeof(HASH_BUCKET)) &&
           set_trans_size(units);
}

// A size of `bytes` as a person writes it: 64M, 1536K, 1000.
static const char *size_text(uint64_t bytes) {
    static char text[32];
    if (bytes >= 1073741824 && bytes % 1073741824 == 0)
        snprintf(text, sizeof text, "%lluG", (unsigned long long)(bytes / 1073741824));
    else if (bytes >= 1048576 && bytes % 1048576 == 0)
        snprintf(text, sizeof text, "%lluM", (unsigned long long)(bytes / 1048576));
    else if (bytes >= 1024 && bytes % 1024 == 0)
        snprintf(text, sizeof text, "%lluK", (unsigned long long)(bytes / 1024));
    else
        snprintf(text, sizeof text, "%llu", (unsigned long long)bytes);
    return text;
}

bool trans_size_commanded = false;

// hash table_type size: size in bytes, or with k, m or g (either case).
void cmd_hash() {
    if (token_count != 3) {
        print("Usage: hash table_type size\n");
        return;
    }
    int64_t size = hash_size_bytes(tokens[2]);
    if (size == HASH_SIZE_TOO_LARGE) {
        print("Too large a size for the %.20s hash: %.40s (at most 64G): the table is left as it was.\n", tokens[1],
              tokens[2]);
        return;
    }
    if (size < 0) {
        print("Usage: hash table_type size\n");
        return;
    }
    const char *type = tokens[1];
    uint64_t unit, old_units;
    if (strcmp(type, "trans") == 0) {
        unit = sizeof(HASH_BUCKET);
        old_units = trans_table.bucket_count;
    } else if (strcmp(type, "qsearch") == 0) {
        unit = sizeof(HASH_BUCKET);
        old_units = qsearch_table.bucket_count;
    } else if (strcmp(type, "eval") == 0) {
        unit = EVAL_CACHE_ENTRY_BYTES;
        old_units = eval_cache_entries();
    } else if (strcmp(type, "pawn") == 0) {
        unit = sizeof(PAWN_ENTRY);
        old_units = pawn_hash_entries();
    } else {
        print("Invalid table type. Valid parameters are \"trans\", \"qsearch\", \"eval\", and \"pawn\".\n");
        return;
    }
    // Only a failure at start-up ends the program: here the old table stays.
    uint64_t units = hash_units(size, unit);
    bool done = false;
    // Each search thread has an evaluation and a pawn cache of its own.
    uint64_t copies = strcmp(type, "eval") == 0 || strcmp(type, "pawn") == 0 ? (uint64_t)threads_count() : 1;
    if (units > UINT64_MAX / unit / copies || !hash_fits_in_memory(units * copies, unit, old_units * unit * copies)) {
        const char *by = nullptr;
        uint64_t room = hash_room_bytes(old_units * unit * copies, &by) / copies;
        print("Not enough memory for %s hash size %s: about %llu MB can be had for it (%s); the table is left as it "
              "was.\n",
              tokens[1], tokens[2], (unsigned long long)(room >> 20), by);
        return;
    }
    errno = 0;
    if (strcmp(type, "trans") == 0)
        done = set_trans_size(units);
    else if (strcmp(type, "qsearch") == 0)
        done = hash_table_allocate(&qsearch_table, units);
    else if (strcmp(type, "eval") == 0)
        done = eval_cache_allocate(units);
    else
        done = pawn_hash_allocate(units);
    if (!done) {
        print("Not enough memory for %s hash size %s: the table is left as it was.\n", tokens[1], tokens[2]);
        return;
    }
    if (strcmp(type, "trans") == 0) trans_size_commanded = true;
    // A size that is no whole number of entries is rounded down (to one at
    // least): the size in force is the one reported.
    if ((uint64_t)size == units * unit)
        print("%s hash size set to %s\n", tokens[1], tokens[2]);
    else
        print("%s hash size set to %s (%s in force)\n", tokens[1], tokens[2], size_text(units * unit));
}

// The raw fields of the current position's entry in trans_table.
void cmd_hashprobe() {
    search_stats.trans_probes++;
    uint64_t d;
    if (!hash_match(hash_bucket(&trans_table, board.hashkey), board.hashkey, &d)) {
        print("Hash miss.\n");
        return;
    }
    MOVE m = data_move(d);
    // Only a move of this position may be spelled out: SAN plays it.
    if (m && !is_valid_move(m)) m = 0;
    print("Hash hit: move=%M depth=%i age=%i type=%i threat=%i value=%V\n", m, data_depth(d), data_age(d),
          data_type(d), data_threat(d), data_value(d));
}
