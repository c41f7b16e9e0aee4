#pragma once
// The transposition tables.
//
// Two tables of one layout: `trans_table` for the main search and
// `qsearch_table` for the quiescence search. A table is an array of
// HASH_BUCKETs, and a position's bucket is its hashkey modulo the bucket count.
// A bucket holds two 16-byte HASH_ENTRY slots; an entry is a packed 64-bit
// `data` word and a `lock` = hashkey XOR data, so a slot is validated from its
// own two halves (lock ^ data == hashkey) without storing the key itself.
//
//   data bits  0-8   depth in quarter plies, low 9 bits (a quiescence depth
//                    of -1 therefore reads back as 511)
//              9-16  age: low 8 bits of hash_age when stored
//             17-18  type: 0 none, HASH_LOWER, HASH_UPPER, HASH_EXACT
//             19     threat flag of the node
//             20-35  value + 32767, relative to the node: mate scores count
//                    from the node, known wins lose 40 per ply from it
//             36-50  move, 15 bits, 0 = none
//
// A store keeps a deeper entry of the same position, never lets a bound
// replace an exact entry of the current search, and otherwise takes the slot
// of lower worth (depth - 8 x age distance). A store without a move keeps the
// move already in the slot.

#include <cstdint>

#include "board/board.h"

struct SEARCH_BLOCK;

struct HASH_ENTRY {
    uint64_t lock;
    uint64_t data;
};

struct HASH_BUCKET {
    HASH_ENTRY slot[2];
};

struct HASH_TABLE {
    HASH_BUCKET *buckets;
    uint64_t bucket_count;
    uint64_t index_mask;  // bucket_count - 1 when that is a power of two, else 0
};

enum { HASH_NONE = 0, HASH_LOWER = 1, HASH_UPPER = 2, HASH_EXACT = 3 };
enum { HASH_MISS = 0, HASH_HIT = 1, HASH_CUTOFF = 2 };

enum : uint64_t { TRANS_DEFAULT_BUCKETS = 32768, QSEARCH_DEFAULT_BUCKETS = 16384 };

extern HASH_TABLE trans_table;
extern HASH_TABLE qsearch_table;

// Set to 0 with every new position, stepped by the searches and by undo.
extern int hash_age;

// Entries of trans_table in use, counted as stores fill empty slots; the
// probe counters are the search's (search_stats, search/stats.h).
extern uint64_t trans_filled;
// A helper thread's fills since its last call, which the main thread adds to
// trans_filled once the helper is done.
uint64_t hash_fills_take();
// Per mille of trans_table holding entries of the current search (UCI hashfull).
int hash_full_permille();

VALUE value_to_hash(VALUE v, int ply);
VALUE value_from_hash(VALUE v, int ply);

// The bucket of a position: its hashkey modulo the bucket count.
inline HASH_BUCKET *hash_bucket(const HASH_TABLE *table, HASHKEY key) {
    uint64_t index = table->index_mask ? key & table->index_mask : key % table->bucket_count;
    return &table->buckets[index];
}

// Asks the memory for the bucket of the position on the board, so that the
// probe of a node about to be entered does not wait for it.
inline void hash_prefetch(const HASH_TABLE *table) { __builtin_prefetch(hash_bucket(table, board.hashkey)); }

// HASH_MISS; HASH_HIT (the node's hash_move is set, its window may be
// narrowed); HASH_CUTOFF (the node returns its alpha).
int hash_probe(SEARCH_BLOCK *sb, HASH_TABLE *table);
// `value` is relative to the root; move 0 keeps the slot's move.
void hash_store(const SEARCH_BLOCK *sb, MOVE move, VALUE value, int type, HASH_TABLE *table);
// The move stored for the current position in trans_table, 0 if none; counted
// as a probe (and a hit) like the search's own.
MOVE hash_lookup_move();

// Start-up: both tables at their default sizes.
void hash_init();
bool set_trans_size(uint64_t buckets);
// Empties both tables and the ordering tables (history, killers, counter moves).
void clear_search_tables();

// The size argument of `hash` in bytes: digits, then nothing (bytes) or one
// of k, m, g in either case (times 1024, 1048576, 1073741824); -1 for any
// other text, HASH_SIZE_TOO_LARGE for a size past HASH_SIZE_MAX_BYTES (64G,
// the largest Hash a UCI GUI is offered).
enum : int64_t { HASH_SIZE_MAX_BYTES = 1LL << 36, HASH_SIZE_TOO_LARGE = -2 };
int64_t hash_size_bytes(const char *text);
// The bytes a table may take in place of one of `old_bytes`: what the process
// can have (base/memory.h) less every other table and the rest of the
// process; `limited_by` names the limit that decides.
uint64_t hash_room_bytes(uint64_t old_bytes, const char **limited_by);
// The transposition table at `bytes` (at least one bucket); false, with the
// old table kept, when the memory is not there.
bool hash_resize_trans_bytes(uint64_t bytes);
// Whether a command has sized the transposition table (`hash trans`, a GUI's
// Hash or memory): a GUI's default size must not undo it.
extern bool trans_size_commanded;
void cmd_hash();
void cmd_hashprobe();
