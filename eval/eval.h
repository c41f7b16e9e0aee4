#pragma once
// Static evaluation of `board` from the side to move's point of view.
//
// A tapered evaluation: every term goes into a middle-game and an end-game
// 16-bit score per color, and the two differences are blended by a phase of
// 0 (all material, rights and undeveloped pieces present) to 128 (bare
// kings). Results are kept in the evaluation cache, one EVAL_CACHE_ENTRY per
// slot picked by the hashkey (eval_slot); a key match is trusted and
// every new result overwrites its slot.

#include <cstdint>

#include "board/board.h"
#include "eval/bits.h"
#include "eval/king.h"

struct EVAL_CACHE_ENTRY {
    HASHKEY hashkey;
    VALUE value;
};

// For sizing by the `hash` command an entry counts as 24 bytes.
enum : uint64_t { EVAL_CACHE_ENTRY_BYTES = 24, EVAL_CACHE_DEFAULT_ENTRIES = 43690 };

extern thread_local uint64_t eval_probes, eval_hits;

VALUE evaluate();

// Single terms, as `evaluate` adds them; they read `pawn_info`, so the pawn
// step (pawn_evaluate) must have run for the position.
int eval_phase();  // 0..128, 0 for the start position
int16_t eval_knights(int c);
int16_t eval_bishops(int c);
int16_t eval_rooks(int c);
int16_t eval_queens(int c);
int eval_passed_pawns(int c);  // the total: a quarter to the middle game, all to the end game
int eval_passer_kings(int c);  // the kings' distances to the passed pawns (end game)

// The second instance (rows beyond the design in use) looks each piece's
// attacks up once: the mobility pass notes them for the king rows and for the
// passed pawns' runs. zone[c]: the enemy's hits on the zone of c's king;
// attacked[c]: every square c attacks (what is_attacked(square, c) says);
// by_kind[c][kind - KNIGHT]: the squares c's knights, bishops, rooks, queens
// attack.
struct EVAL_ATTACKS {
    KING_ZONE_HITS zone[2];
    BITBOARD attacked[2];
    BITBOARD by_kind[2][4];
};
void eval_attacks_begin(EVAL_ATTACKS *a);  // the zones, and the pawns' and kings' attacks
// The knight, bishop, rook and queen sums of color c (as eval_knights ...
// give them), noting the pieces' attacks in `a`.
void eval_piece_pass(int c, EVAL_ATTACKS *a, int16_t kinds[4]);
// The threats of color c, counted term by term (the threat row's order) from
// the attacks both colors' piece passes noted in `a`.
void eval_threat_counts(int c, const EVAL_ATTACKS *a, int counts[THREAT_TERMS]);

// Replaces the cache with `entries` zero-filled entries (at least one). On a
// failed allocation the old cache stays and false is returned.
bool eval_cache_allocate(uint64_t entries);
uint64_t eval_cache_entries();
void eval_cache_clear();
// Each search thread has its own caches (and network sums); a helper makes
// its own follow the main thread's sizes and clearings before each search;
// false when it has none it can evaluate with (no memory for them).
bool eval_thread_follow();
// Called by the cache owners: a clearing or a new pawn table size of the
// thread they run on, which counts only on the main thread.
void eval_caches_cleared();
void pawn_hash_sized(uint64_t entries);
// Asks the memory for the cache slot of the position on the board, so that
// an evaluation soon to come does not wait for it.
extern thread_local EVAL_CACHE_ENTRY *eval_cache;
extern thread_local uint64_t eval_cache_count;
inline void eval_prefetch() { __builtin_prefetch(&eval_cache[eval_slot(board.hashkey, eval_cache_count)]); }

// Start-up: derived piece-square half, king tables, default-sized caches.
void eval_init_tables();

void cmd_eval();
