// Bit utilities, the one-bit table and the Zobrist keys.
#include "board/board.h"

#include <cstddef>
#include <cstring>

// Holds the board record and the primitives under it: one-bit masks, bit scans and counts, and the
// random keys that positions are hashed with. The generator's state is shared by all callers of
// random64, so init_keys gives the expected keys only if it runs once and nothing has drawn before
// it. castle_setup and the attack tables read what the init functions fill, so those come first.
thread_local BOARD board;

void board_copy(BOARD *to, const BOARD *from) {
    // Relies on the field order of BOARD: what lies between game_stack and pawn_hashkey is not
    // copied as a block, so a field added there would be lost.
    size_t head = offsetof(BOARD, game_stack), tail = offsetof(BOARD, pawn_hashkey);
    memcpy((void *)to, (const void *)from, head);
    size_t made = (size_t)(from->game_top - from->game_stack);
    // The extra entry is the slot game_top points at.
    memcpy((void *)to->game_stack, (const void *)from->game_stack, (made + 1) * sizeof(GAME_ENTRY));
    // The head copy brought over a pointer into the source's stack; it must be rebased.
    to->game_top = to->game_stack + made;
    memcpy((char *)to + tail, (const char *)from + tail, sizeof(BOARD) - tail);
}

BITBOARD square_bb[64];
// Ordered for the multiplier in first_bit_table; the two change only together. The empty set and
// bit 63 alone both fold to index 0, hence 63 there.
int lsb_table[64] = {63, 30, 3,  32, 59, 14, 11, 33, 60, 24, 50, 9,  55, 19, 21, 34,
                     61, 29, 2,  53, 51, 23, 41, 18, 56, 28, 1,  43, 46, 27, 0,  35,
                     62, 31, 58, 4,  5,  49, 54, 6,  15, 52, 12, 40, 7,  42, 45, 16,
                     25, 57, 48, 13, 10, 39, 8,  44, 20, 47, 38, 22, 17, 37, 36, 26};
HASHKEY zobrist_piece[2][6][64];
HASHKEY zobrist_ep[65];
HASHKEY zobrist_castle[16];
HASHKEY zobrist_side;

void init_square_bb() {
    for (int s = 0; s < 64; s++) square_bb[s] = 1ULL << s;
}

int last_bit(BITBOARD b) {
    int r = 0;
    uint32_t x = (uint32_t)b;
    if (b >> 32) {
        x = (uint32_t)(b >> 32);
        r = 32;
    }
    if (x > 0xFFFF) { r += 16; x >>= 16; }
    if (x > 0xFF) { r += 8; x >>= 8; }
    if (x > 0xF) { r += 4; x >>= 4; }
    // Two-bit entries give the top bit of x = 0..15. For b = 0x500, r is 8 and x is 5, whose entry
    // is 2, so the result is 10.
    return r + (int)((0xFFFFAA50u >> (2 * x)) & 3);
}

static uint32_t count32(uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    // The multiply sums the four byte counts into the top byte; at most 32, so it cannot overflow.
    return (x * 0x01010101u) >> 24;
}

int bit_count_parallel(BITBOARD b) {
    return (int)((count32((uint32_t)b) + count32((uint32_t)(b >> 32))) & 0x7F);
}

// Lagged xor-rotate generator with a fixed seed: the keys, and every opening
// book written with them, must be the same on every run.
static uint64_t rng_state[32] = {
    0x4ba36abdd2101f45ULL, 0x6fe534cd2dfa03c1ULL, 0x64d3ace9af613b66ULL, 0xe084227d10b2e63bULL,
    0xf0891daafe3f9dc7ULL, 0x769dfe43bcfa4141ULL, 0xb6bf3b95b2df9b65ULL, 0x235673bbf5199f3aULL,
    0x899dc6230b46a815ULL, 0x3218aba366f1a731ULL, 0xcf5cd8980a7c06d7ULL, 0xc76089f5f18ef3f3ULL,
    0x40d5055ed352d4aeULL, 0xa5c15365158108bfULL, 0xd1e58c8c50e29e38ULL, 0x47b89b586e54bb01ULL,
    0x192a216dd430eb7fULL, 0x0f7dd278b7855a81ULL, 0x59f35d5ac1aa2981ULL, 0xc68b03f3e69e2149ULL,
    0x54e622b4fc83c00dULL, 0x92cf04d3c7a040f1ULL, 0x57e76935fc1a0c6eULL, 0x8f7f8b7fed89075dULL,
    0x0a38da42aa3bdcb3ULL, 0xafb12452313261f8ULL, 0x3bb14865eb39354aULL, 0x77e0ae034986274dULL,
    0x1cb7789893230d4cULL, 0x3789c9e12df2b254ULL, 0x1befbf17dd838805ULL, 0x78472f6734fa698dULL};
static int rng_i = 0, rng_j = 1;
static uint64_t rng_acc = 0;

static inline uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

uint64_t random64() {
    rng_state[rng_i] = rotl(rng_state[rng_i], 7) ^ rotl(rng_state[rng_j], 3);
    // Callers get the running xor of the updated words, not the word itself.
    rng_acc ^= rng_state[rng_i];
    rng_i = (rng_i + 2) & 31;
    rng_j = (rng_j + 2) & 31;
    return rng_acc;
}

void init_keys() {
    // These discarded draws are part of the sequence: another count, or another order of the loops
    // below, changes the keys.
    for (int n = 0; n < 1000; n++) random64();
    for (int c = 0; c < 2; c++)
        for (int p = 0; p < 6; p++)
            for (int s = 0; s < 64; s++) {
                HASHKEY key = random64();
                // Guard against a key equal to one drawn before (none with this seed).
                for (int c2 = 0; c2 <= c; c2++)
                    for (int p2 = 0; p2 <= p; p2++)
                        for (int s2 = 0; s2 < s; s2++)
                            if (zobrist_piece[c2][p2][s2] == key) {
                                uint64_t a = random64();
                                key = a ^ random64() ^ key;
                            }
                zobrist_piece[c][p][s] = key;
            }
    for (int s = 0; s < 64; s++) zobrist_ep[s] = random64();
    // Without an en passant square, xoring this entry leaves the key unchanged.
    zobrist_ep[OFF_BOARD] = 0;
    for (int k = 0; k < 16; k++) zobrist_castle[k] = random64();
    zobrist_side = random64();
}
