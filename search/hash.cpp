// The transposition tables: probing, storing, sizing and the hash commands.
#include "search/hash.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "base/print.h"
#include "base/table.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/pawns.h"
#include "search/movepick.h"
#include "search/search.h"

HASH_TABLE trans_table;
HASH_TABLE qsearch_table;
int hash_age = 0;

uint64_t trans_probes, trans_hits, trans_cutoffs, trans_filled;
uint64_t qsearch_probes, qsearch_hits;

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

static inline HASH_ENTRY *hash_match(HASH_BUCKET *bucket, HASHKEY key) {
    if ((bucket->slot[0].lock ^ bucket->slot[0].data) == key) return &bucket->slot[0];
    if ((bucket->slot[1].lock ^ bucket->slot[1].data) == key) return &bucket->slot[1];
    return nullptr;
}

// Searches since the entry was stored. Only the low 8 bits of the age are
// kept, so the distance is taken modulo 256: an entry of the current search
// is at distance 0 whatever hash_age has grown to.
static inline int hash_age_distance(uint64_t data) {
    int now = hash_age & 255;
    int stored = data_age(data);
    if (stored > now) stored -= 256;
    return now - stored;
}

int hash_probe(SEARCH_BLOCK *sb, HASH_TABLE *table) {
    int main_table = table == &trans_table;
    // 1. Count the probe.
    if (main_table)
        trans_probes++;
    else
        qsearch_probes++;
    // 2. The first slot of the bucket that belongs to the position.
    HASH_ENTRY *e = hash_match(hash_bucket(table, board.hashkey), board.hashkey);
    if (!e) return HASH_MISS;
    // 3. A hit gives its move whatever its depth.
    if (main_table)
        trans_hits++;
    else
        qsearch_hits++;
    uint64_t d = e->data;
    sb->hash_move = data_move(d);
    // 4. A shallower entry gives only its move.
    if (data_depth(d) < sb->depth) return HASH_HIT;
    // 5. Narrow the window by the bound.
    int v = value_from_hash((VALUE)data_value(d), sb->ply);
    switch (data_type(d)) {
    case HASH_EXACT:
        sb->alpha = (int16_t)v;
        if (main_table) trans_cutoffs++;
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
        if (main_table) trans_cutoffs++;
        return HASH_CUTOFF;
    }
    return HASH_HIT;
}

void hash_store(const SEARCH_BLOCK *sb, MOVE move, VALUE value, int type, HASH_TABLE *table) {
    HASH_BUCKET *bucket = hash_bucket(table, board.hashkey);
    // 1. The same position's slot, unless it is deeper; else the slot of least worth.
    HASH_ENTRY *chosen = nullptr;
    int lowest = 1536;
    for (int i = 0; i < 2; i++) {
        HASH_ENTRY *e = &bucket->slot[i];
        if ((e->lock ^ e->data) == board.hashkey) {
            if (data_depth(e->data) > sb->depth) return;
            chosen = e;
            break;
        }
        int worth = data_depth(e->data) - 8 * hash_age_distance(e->data);
        if (worth < lowest) {
            lowest = worth;
            chosen = e;
        }
    }
    // 2. A bound never replaces an exact entry of the current search.
    if (data_type(chosen->data) == HASH_EXACT && type != HASH_EXACT && hash_age_distance(chosen->data) <= 0) return;
    // 3. Count slots written for the first time.
    if (table == &trans_table && chosen->lock == 0 && chosen->data == 0) trans_filled++;
    // 4. A store without a move keeps the slot's move.
    uint64_t m = move ? (move & MOVE_MASK) : data_move(chosen->data);
    // 5. Pack and lock.
    uint64_t data = ((uint64_t)sb->depth & 511) | ((uint64_t)(hash_age & 255) << DATA_AGE_SHIFT) |
                    ((uint64_t)(type & 3) << DATA_TYPE_SHIFT) | ((uint64_t)(sb->threat & 1) << DATA_THREAT_SHIFT) |
                    ((uint64_t)((value_to_hash(value, sb->ply) + 32767) & 65535) << DATA_VALUE_SHIFT) |
                    (m << DATA_MOVE_SHIFT);
    chosen->lock = board.hashkey ^ data;
    chosen->data = data;
}

MOVE hash_lookup_move() {
    trans_probes++;
    HASH_ENTRY *e = hash_match(hash_bucket(&trans_table, board.hashkey), board.hashkey);
    if (!e) return 0;
    trans_hits++;
    return data_move(e->data);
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

// A table larger than the machine's memory is refused without asking for it:
// the request could only fail, or succeed on paper and fail when touched.
static bool hash_fits_in_memory(uint64_t units, uint64_t unit_bytes) {
    long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return true;
    return units <= (uint64_t)pages * (uint64_t)page_size / unit_bytes;
}

static void hash_table_clear(HASH_TABLE *table) {
    for (uint64_t i = 0; i < table->bucket_count; i++)
        for (HASH_ENTRY &e : table->buckets[i].slot) e = HASH_ENTRY{0, CLEARED_DATA};
}

void clear_search_tables() {
    trans_filled = 0;
    hash_table_clear(&trans_table);
    hash_table_clear(&qsearch_table);
    movepick_clear();
}

// The leading number of the text as the standard conversion reads it, kept
// in the 32-bit range.
static int64_t hash_size_number(const char *text) {
    long long n = strtoll(text, nullptr, 10);
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
    return n;
}

// How many units of `unit_bytes` fit in `size`; a size too small for one (or
// negative) still gets one, so a table is never empty.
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
    int64_t size = hash_size_number(text);
    return size * scale;
}

bool hash_resize_trans_bytes(uint64_t bytes) {
    uint64_t units = hash_units(bytes > INT64_MAX ? INT64_MAX : (int64_t)bytes, sizeof(HASH_BUCKET));
    return hash_fits_in_memory(units, sizeof(HASH_BUCKET)) && set_trans_size(units);
}

// hash table_type size: size in bytes, or with k, m or g (either case).
void cmd_hash() {
    if (token_count != 3) {
        print("Usage: hash table_type size\n");
        return;
    }
    int64_t size = hash_size_bytes(tokens[2]);
    if (size < 0) {
        print("Usage: hash table_type size\n");
        return;
    }
    const char *type = tokens[1];
    uint64_t unit;
    if (strcmp(type, "trans") == 0 || strcmp(type, "qsearch") == 0) {
        unit = sizeof(HASH_BUCKET);
    } else if (strcmp(type, "eval") == 0) {
        unit = EVAL_CACHE_ENTRY_BYTES;
    } else if (strcmp(type, "pawn") == 0) {
        unit = sizeof(PAWN_ENTRY);
    } else {
        print("Invalid table type. Valid parameters are \"trans\", \"qsearch\", \"eval\", and \"pawn\".\n");
        return;
    }
    // Only a failure at start-up ends the program: here the old table stays.
    uint64_t units = hash_units(size, unit);
    bool done = false;
    if (hash_fits_in_memory(units, unit)) {
        errno = 0;
        if (strcmp(type, "trans") == 0)
            done = set_trans_size(units);
        else if (strcmp(type, "qsearch") == 0)
            done = hash_table_allocate(&qsearch_table, units);
        else if (strcmp(type, "eval") == 0)
            done = eval_cache_allocate(units);
        else
            done = pawn_hash_allocate(units);
    }
    if (!done) {
        print("Not enough memory for %s hash size %s: the table is left as it was.\n", tokens[1], tokens[2]);
        return;
    }
    print("%s hash size set to %s\n", tokens[1], tokens[2]);
}

// The raw fields of the current position's entry in trans_table.
void cmd_hashprobe() {
    trans_probes++;
    HASH_ENTRY *e = hash_match(hash_bucket(&trans_table, board.hashkey), board.hashkey);
    if (!e) {
        print("Hash miss.\n");
        return;
    }
    uint64_t d = e->data;
    MOVE m = data_move(d);
    // Only a move of this position may be spelled out: SAN plays it.
    if (m && !is_valid_move(m)) m = 0;
    print("Hash hit: move=%M depth=%i age=%i type=%i threat=%i value=%V\n", m, data_depth(d), data_age(d),
          data_type(d), data_threat(d), data_value(d));
}
