// The learned evaluation: loading and checking a network file, the kept
// first-layer sums and the output layer, in plain C++ and in vectors.
#include "eval/network.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "board/changes.h"
#include "board/makemove.h"
#include "eval/eval.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NETWORK_X86 1
#else
#define NETWORK_X86 0
#endif

// All threads read this one network, while the kept sums below belong to each thread. It owns
// `memory`, the single block that its weight pointers point into, and `name`.
NETWORK network;
bool network_on = false;

// The kept sums: per depth of the game stack, both perspectives' H sums, the
// key of the position they belong to, and whether they were ever filled.
static thread_local int16_t *kept_sums = nullptr;
// The key and valid arrays have one entry per stack depth and do not depend on the layer size, so
// they outlive a change of network. A slot may be used only when its flag is set and its key
// equals that of the position now at that depth, since another line of play may have filled it.
static thread_local HASHKEY *kept_key = nullptr;
static thread_local uint8_t *kept_valid = nullptr;

// ---------------------------------------------------------------------------
// The file.

uint32_t network_crc32(const uint8_t *bytes, size_t size) {
    // The table for the reflected CRC-32 polynomial is made on the first call and kept. Each entry
    // is the effect of one byte, so the loop below takes a byte per step instead of a bit.
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Putting the value together from bytes reads the file as little-endian on any host and needs no
// alignment of `p`.
static uint32_t read_u32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static int16_t read_i16(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | p[1] << 8); }

// The bytes of a file with this header: header, body and checksum.
static size_t network_file_bytes(uint64_t hidden, uint64_t buckets) {
    // Weights and first-layer biases take 2 bytes each, output biases 4, and the last 4 bytes are
    // the checksum. Each bucket has 2 * hidden weights, one set for each perspective's half.
    return NETWORK_HEADER_BYTES + 2 * (NETWORK_INPUTS * hidden + hidden + buckets * 2 * hidden) + 4 * buckets + 4;
}

// The result is false in every case, so a caller can write the reason and give up in one return
// statement.
static bool refuse(char *why, size_t cap, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(why, cap, format, args);
    va_end(args);
    return false;
}

// The most a first-layer sum of neuron i can reach in any position with one
// king and at most 15 other pieces a side: its bias, the largest king weight
// of each side and the 15 largest other weights of each side, all counted at
// their magnitude. The 16-bit sums are exact while this fits 16 bits.
static int64_t neuron_bound(const int16_t *ft_weight, const int16_t *ft_bias, uint32_t hidden, uint32_t i) {
    int64_t bound = std::abs((int)ft_bias[i]);
    // Within a side's 384 inputs the first 320 are the five other kinds on 64 squares and the last
    // 64 are the king's squares. With a bias of -100, a largest king weight of 300 and fifteen
    // others of 200 on both sides, the bound is 100 + 2 * (300 + 3000) = 6700.
    int magnitudes[320];
    for (int side = 0; side < 2; side++) {
        int base = side * 384;
        int king = 0;
        for (int s = 0; s < 64; s++) king = std::max(king, std::abs((int)ft_weight[(size_t)(base + 320 + s) * hidden + i]));
        for (int f = 0; f < 320; f++) magnitudes[f] = std::abs((int)ft_weight[(size_t)(base + f) * hidden + i]);
        // A full sort is not needed: this leaves the 15 largest magnitudes, in no particular
        // order, in the first 15 places.
        std::nth_element(magnitudes, magnitudes + 15, magnitudes + 320, [](int a, int b) { return a > b; });
        bound += king;
        for (int k = 0; k < 15; k++) bound += magnitudes[k];
    }
    return bound;
}

static void network_free(NETWORK *n) {
    free(n->memory);
    free(n->name);
    *n = NETWORK{};
}

// Room for the kept sums of a network with `hidden` sums a perspective.
static bool kept_sums_allocate(uint32_t hidden) {
    // Returns early when the size already fits. If memory runs out, the old sums and their size
    // stay in force. New sums are left unfilled and the valid flags are not touched here, so a
    // load clears the flags afterwards through network_forget_sums.
    static thread_local uint32_t kept_hidden = 0;
    if (kept_sums && kept_hidden == hidden) return true;
    // `hidden` is a multiple of 32, so each perspective's half takes a multiple of 64 bytes. That
    // suits aligned_alloc and puts every half on a 64-byte boundary, as the aligned vector loads
    // need.
    size_t bytes = ((size_t)GAME_STACK_SIZE + 1) * 2 * hidden * sizeof(int16_t);
    int16_t *sums = (int16_t *)aligned_alloc(64, bytes);
    HASHKEY *keys = kept_key ? kept_key : (HASHKEY *)calloc(GAME_STACK_SIZE + 1, sizeof(HASHKEY));
    uint8_t *valid = kept_valid ? kept_valid : (uint8_t *)calloc(GAME_STACK_SIZE + 1, 1);
    // These are stored even when another allocation failed, so they are not lost and the next
    // attempt reuses them.
    if (keys) kept_key = keys;
    if (valid) kept_valid = valid;
    if (!sums || !keys || !valid) {
        free(sums);
        return false;
    }
    free(kept_sums);
    kept_sums = sums;
    kept_hidden = hidden;
    return true;
}

// The kept keys name positions, not weights, so a change of network would go unnoticed without
// this. Only the calling thread's flags are cleared here; eval_caches_cleared passes the news on.
void network_forget_sums() {
    if (kept_valid) memset(kept_valid, 0, GAME_STACK_SIZE + 1);
    eval_caches_cleared();
}

// The built-in evaluation needs no sums, so there is nothing to allocate while the network is off.
bool network_thread_follow() { return !network_on || kept_sums_allocate(network.hidden); }

uint64_t network_sums_bytes() {
    if (!network_on) return 0;
    return ((uint64_t)GAME_STACK_SIZE + 1) * (2 * network.hidden * sizeof(int16_t) + sizeof(HASHKEY) + 1);
}

unsigned network_paths_available() {
    unsigned paths = 1u << NETWORK_PORTABLE;
#if NETWORK_X86
    paths |= 1u << NETWORK_SSE2;  // every x86-64 processor has it
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) paths |= 1u << NETWORK_AVX2;
#endif
    return paths;
}

const char *network_path_name(int path) {
    switch (path) {
    case NETWORK_AVX2: return "AVX2";
    case NETWORK_SSE2: return "SSE2";
    default: return "portable";
    }
}

// A path this processor lacks is ignored and the present one stays. The kept sums remain usable
// after a switch, because every path computes the same 16-bit values.
void network_use_path(int path) {
    if (path < 0 || path > NETWORK_AVX2 || !(network_paths_available() & (1u << path))) return;
    network.path = path;
}

bool network_load_bytes(const uint8_t *bytes, size_t size, const char *shown, char *why, size_t cap) {
    // Checking the length first keeps the header reads inside the buffer and `size - 4` from
    // wrapping below.
    if (size < NETWORK_HEADER_BYTES + 4) return refuse(why, cap, "too short for a network (%zu bytes)", size);
    if (memcmp(bytes, "VEKN", 4) != 0) return refuse(why, cap, "not a VEK network (it does not begin with VEKN)");
    uint32_t version = read_u32(bytes + 4), inputs = read_u32(bytes + 8), hidden = read_u32(bytes + 12);
    uint32_t buckets = read_u32(bytes + 16), activation = read_u32(bytes + 20), qa = read_u32(bytes + 24);
    uint32_t qb = read_u32(bytes + 28), scale = read_u32(bytes + 32), reserved = read_u32(bytes + 36);
    if (version != NETWORK_VERSION)
        return refuse(why, cap, "network version %u, where this engine reads version %u", version, NETWORK_VERSION);
    if (inputs != NETWORK_INPUTS) return refuse(why, cap, "wrong layer sizes: %u inputs, not %u", inputs, NETWORK_INPUTS);
    // The vector loops take 8 or 16 sums a step and have no remainder loop, so they rely on this
    // multiple. It also makes every weight row a multiple of 64 bytes.
    if (hidden < 32 || hidden > NETWORK_HIDDEN_MAX || hidden % 32)
        return refuse(why, cap, "wrong layer sizes: %u hidden sums, not a multiple of 32 from 32 to %u", hidden,
                      NETWORK_HIDDEN_MAX);
    if (buckets < 1 || buckets > NETWORK_BUCKETS_MAX)
        return refuse(why, cap, "wrong layer sizes: %u output buckets, not 1 to %u", buckets, NETWORK_BUCKETS_MAX);
    if (activation > NETWORK_SCRELU) return refuse(why, cap, "unknown activation %u", activation);
    // Both quantisation factors end up as divisors in score_of, so zero must not pass.
    if (qa < 1 || qa > NETWORK_Q_MAX || qb < 1 || qb > NETWORK_Q_MAX)
        return refuse(why, cap, "quantisation %u and %u, not 1 to %u", qa, qb, NETWORK_Q_MAX);
    if (scale < 1 || scale > NETWORK_SCALE_MAX) return refuse(why, cap, "scale %u, not 1 to %u", scale, NETWORK_SCALE_MAX);
    if (reserved != 0) return refuse(why, cap, "reserved header field %u, not 0", reserved);
    // An exact match of the length, made after the layer sizes are known to be in range, is what
    // lets the copy loops below run without checks of their own.
    size_t expected = network_file_bytes(hidden, buckets);
    if (size != expected)
        return refuse(why, cap, "%s: %zu bytes where its layer sizes make %zu", size < expected ? "too short" : "too long",
                      size, expected);
    uint32_t stored = read_u32(bytes + size - 4), computed = network_crc32(bytes, size - 4);
    if (stored != computed)
        return refuse(why, cap, "checksum mismatch: the file says %08x, its contents make %08x", stored, computed);

    // One block, every array on a 64-byte boundary (all sizes are multiples of 64 bytes).
    size_t ft_cells = (size_t)NETWORK_INPUTS * hidden, out_cells = (size_t)buckets * 2 * hidden;
    // The extra 64 bytes hold the output biases, which at 4 bytes each makes room for 16 buckets.
    size_t block = 2 * (ft_cells + hidden + out_cells) + 64;
    // The new network is built in a local, so any refusal from here on frees only `n` and leaves
    // the network in force as it was.
    NETWORK n{};
    n.memory = aligned_alloc(64, (block + 63) / 64 * 64);
    n.name = strdup(shown ? shown : "");
    if (!n.memory || !n.name) {
        network_free(&n);
        return refuse(why, cap, "not enough memory for a network of %u hidden sums", hidden);
    }
    n.hidden = hidden;
    n.buckets = buckets;
    n.activation = activation;
    n.qa = qa;
    n.qb = qb;
    n.scale = scale;
    n.crc = stored;
    n.ft_weight = (int16_t *)n.memory;
    n.ft_bias = n.ft_weight + ft_cells;
    n.out_weight = n.ft_bias + hidden;
    n.out_bias = (int32_t *)(n.out_weight + out_cells);
    const uint8_t *p = bytes + NETWORK_HEADER_BYTES;
    // The four arrays lie in the file in the order of these loops, with `p` running on from one to
    // the next.
    for (size_t i = 0; i < ft_cells; i++, p += 2) n.ft_weight[i] = read_i16(p);
    for (size_t i = 0; i < hidden; i++, p += 2) n.ft_bias[i] = read_i16(p);
    for (size_t i = 0; i < out_cells; i++, p += 2) n.out_weight[i] = read_i16(p);
    for (size_t i = 0; i < buckets; i++, p += 4) n.out_bias[i] = (int32_t)read_u32(p);

    for (uint32_t i = 0; i < hidden; i++) {
        int64_t bound = neuron_bound(n.ft_weight, n.ft_bias, hidden, i);
        // This check is what allows the first layer to work in wrapping 16-bit arithmetic, so a
        // network that fails it cannot be used at all.
        if (bound > 32767) {
            network_free(&n);
            return refuse(why, cap, "hidden sum %u could reach %lld, beyond 16 bits", i, (long long)bound);
        }
    }
    int max_weight = 0;
    for (size_t i = 0; i < out_cells; i++) max_weight = std::max(max_weight, std::abs((int)n.out_weight[i]));
    // One vector step adds at most this to a 32-bit lane (a pair of products).
    int64_t lane_step;
    if (activation == NETWORK_SCRELU) {
        // The vector code multiplies activation by weight in 16 bits before the second
        // multiplication, so the largest product must fit. With qa 255 a weight of 128 gives 32640
        // and fits, while 129 gives 32895 and sends the output layer to the portable loop.
        n.vector_screlu = (int64_t)qa * max_weight <= 32767;
        lane_step = 2 * (int64_t)qa * qa * max_weight;
    } else {
        n.vector_screlu = 0;
        lane_step = 2 * (int64_t)qa * max_weight;
    }
    // The number of vector steps a 32-bit lane can take before it must be emptied into the 64-bit
    // total. For SCReLU with qa 255 and a largest weight of 127, a step adds at most 16516350, so
    // 130 steps fit. When all output weights are zero nothing can overflow and a huge count
    // serves.
    n.flush = lane_step == 0 ? 1u << 30 : (uint32_t)std::min<int64_t>(INT32_MAX / lane_step, 1 << 30);
    // With a count of 0 the test `++steps == flush` would not match until the counter wrapped.
    if (n.flush == 0) n.flush = 1;
    // Last: a new size of kept sums replaces the old ones, which only the
    // network in force may then use.
    if (!kept_sums_allocate(hidden)) {
        network_free(&n);
        return refuse(why, cap, "not enough memory for the sums of %u hidden sums", hidden);
    }
    unsigned paths = network_paths_available();
    n.path = (paths & (1u << NETWORK_AVX2)) ? NETWORK_AVX2 : (paths & (1u << NETWORK_SSE2)) ? NETWORK_SSE2 : NETWORK_PORTABLE;

    // Nothing can fail any more, so the old network goes now. The assignment copies only pointers:
    // `network` takes over the block and the name, and `n` must not be freed.
    network_free(&network);
    network = n;
    network_on = true;
    network_forget_sums();
    // Cached evaluations carry only the position's key, so values from the previous evaluation
    // would otherwise still be found.
    eval_cache_clear();
    return true;
}

bool network_load(const char *path, const char *shown, char *why, size_t cap) {
    FILE *f = open_regular_file(path, "rb");
    if (!f) return refuse(why, cap, "%s", file_error_text(errno));
    struct stat st;
    if (fstat(fileno(f), &st) != 0) {
        // fclose may change errno, so the cause is saved first.
        int err = errno;
        fclose(f);
        return refuse(why, cap, "%s", file_error_text(err));
    }
    // The largest file that could be accepted limits the allocation before any of the contents are
    // read.
    size_t largest = network_file_bytes(NETWORK_HIDDEN_MAX, NETWORK_BUCKETS_MAX);
    if ((uint64_t)st.st_size > largest) {
        fclose(f);
        return refuse(why, cap, "too long for a network (%lld bytes, at most %zu)", (long long)st.st_size, largest);
    }
    size_t size = (size_t)st.st_size;
    // malloc(0) may return null, which would look like a lack of memory; an empty file should
    // reach the length check and be refused as too short.
    uint8_t *bytes = (uint8_t *)malloc(size ? size : 1);
    if (!bytes) {
        fclose(f);
        return refuse(why, cap, "not enough memory to read it");
    }
    size_t got = fread(bytes, 1, size, f);
    fclose(f);
    bool ok = got == size ? network_load_bytes(bytes, size, shown ? shown : path, why, cap)
                          : refuse(why, cap, "read error after %zu of %zu bytes", got, size);
    free(bytes);
    return ok;
}

void network_unload() {
    network_free(&network);
    network_on = false;
    network_forget_sums();
    eval_cache_clear();
}

bool network_loaded() { return network.memory != nullptr; }

// Asking for the network when none is loaded leaves it off. An unchanged state returns early,
// which spares the kept sums and the cache.
void network_enable(bool on) {
    bool next = on && network_loaded();
    if (next == network_on) return;
    network_on = next;
    network_forget_sums();
    eval_cache_clear();
}

const char *network_description() {
    // The text lives in one static buffer, so the next call overwrites what an earlier one
    // returned.
    static char text[600];
    if (!network_on) {
        snprintf(text, sizeof text, "Evaluation: built-in%s",
                 network_loaded() ? " (the network is loaded but suspended)" : "");
        return text;
    }
    snprintf(text, sizeof text, "Evaluation: network %s (%u inputs, %u hidden sums per side, %u output buckets, %s, %s)",
             network.name, (unsigned)NETWORK_INPUTS, network.hidden, network.buckets,
             network.activation == NETWORK_SCRELU ? "SCReLU" : "CReLU", network_path_name(network.path));
    return text;
}

// ---------------------------------------------------------------------------
// The first layer: dst = src + the rows `add` - the rows `sub`, in 16 bits
// that wrap (the load checked that no real position's sum leaves 16 bits, so
// a wrapped partial sum still ends at the exact value).

static void rows_apply_portable(const int16_t *src, int16_t *dst, const int16_t *const *add, int adds,
                                const int16_t *const *sub, int subs, uint32_t hidden) {
    // The int total has ample room for 64 rows of 16-bit values; only the store reduces it, which
    // gives the same result as the wrapping vector additions.
    for (uint32_t i = 0; i < hidden; i++) {
        int v = src[i];
        for (int k = 0; k < adds; k++) v += add[k][i];
        for (int k = 0; k < subs; k++) v -= sub[k][i];
        dst[i] = (int16_t)v;  // modulo 2^16
    }
}

#if NETWORK_X86
static void rows_apply_sse2(const int16_t *src, int16_t *dst, const int16_t *const *add, int adds,
                            const int16_t *const *sub, int subs, uint32_t hidden) {
    for (uint32_t i = 0; i < hidden; i += 8) {
        __m128i v = _mm_load_si128((const __m128i *)(src + i));
        for (int k = 0; k < adds; k++) v = _mm_add_epi16(v, _mm_load_si128((const __m128i *)(add[k] + i)));
        for (int k = 0; k < subs; k++) v = _mm_sub_epi16(v, _mm_load_si128((const __m128i *)(sub[k] + i)));
        _mm_store_si128((__m128i *)(dst + i), v);
    }
}

// The attribute compiles just this function for AVX2, so the rest of the program still runs on
// processors without it. It may be called only after network_paths_available has reported that
// path.
__attribute__((target("avx2"))) static void rows_apply_avx2(const int16_t *src, int16_t *dst,
                                                             const int16_t *const *add, int adds,
                                                             const int16_t *const *sub, int subs, uint32_t hidden) {
    for (uint32_t i = 0; i < hidden; i += 16) {
        __m256i v = _mm256_load_si256((const __m256i *)(src + i));
        for (int k = 0; k < adds; k++) v = _mm256_add_epi16(v, _mm256_load_si256((const __m256i *)(add[k] + i)));
        for (int k = 0; k < subs; k++) v = _mm256_sub_epi16(v, _mm256_load_si256((const __m256i *)(sub[k] + i)));
        _mm256_store_si256((__m256i *)(dst + i), v);
    }
}
#endif

static void rows_apply(const int16_t *src, int16_t *dst, const int16_t *const *add, int adds, const int16_t *const *sub,
                       int subs) {
    switch (network.path) {
#if NETWORK_X86
    case NETWORK_AVX2: rows_apply_avx2(src, dst, add, adds, sub, subs, network.hidden); return;
    case NETWORK_SSE2: rows_apply_sse2(src, dst, add, adds, sub, subs, network.hidden); return;
#endif
    default: rows_apply_portable(src, dst, add, adds, sub, subs, network.hidden); return;
    }
}

// The input of a piece seen by perspective p: own pieces first, Black's view
// mirrored by ranks.
static inline uint32_t input_of(int p, int color, int kind, int square) {
    // XOR with 56 flips the rank and keeps the file. A black king on e8 (square 60) is input 384 +
    // 320 + 60 = 764 for White, and for Black, as an own piece on the mirrored square 4, input 320
    // + 4 = 324.
    return (uint32_t)((color != p) * 384 + kind * 64 + (p == WHITE ? square : square ^ 56));
}

static inline const int16_t *row_of(int p, int color, int kind, int square) {
    return network.ft_weight + (size_t)input_of(p, color, kind, square) * network.hidden;
}

// Both perspectives' sums of the board, from the bias and a row per piece.
static void sums_from_board(int16_t *sums, bool portable) {
    // One row per occupied square, so 64 is enough for any board.
    const int16_t *rows[2][64];
    int count = 0;
    for (BITBOARD b = board.occupied_bb; b; b &= b - 1) {
        int s = first_bit(b);
        rows[WHITE][count] = row_of(WHITE, board.color[s], board.piece[s], s);
        rows[BLACK][count] = row_of(BLACK, board.color[s], board.piece[s], s);
        count++;
    }
    for (int p = WHITE; p <= BLACK; p++) {
        int16_t *dst = sums + (size_t)p * network.hidden;
        if (portable)
            rows_apply_portable(network.ft_bias, dst, rows[p], count, nullptr, 0, network.hidden);
        else
            rows_apply(network.ft_bias, dst, rows[p], count, nullptr, 0);
    }
}

void network_fresh_sums(int16_t *sums) { sums_from_board(sums, true); }

static inline int16_t *kept_slot(int depth) { return kept_sums + (size_t)depth * 2 * network.hidden; }

// The key of the position at a depth of the game stack.
static inline HASHKEY key_at(int depth, int top) {
    // A game entry holds the key from before its move. The position on the board has no entry yet,
    // so its key comes from the board itself.
    return depth == top ? board.hashkey : board.game_stack[depth].hashkey;
}

// Slot depth + 1 from slot depth through the move of game entry `depth`.
static void sums_through_move(int depth) {
    const int16_t *src = kept_slot(depth);
    int16_t *dst = kept_slot(depth + 1);
    MOVE_CHANGES ch;
    move_changes(&board.game_stack[depth], &ch);
    // With no piece taken off, both halves carry over as they are. The side to move is not part of
    // the sums; score_of applies it later.
    if (ch.removed == 0) {
        memcpy(dst, src, (size_t)2 * network.hidden * sizeof(int16_t));
        return;
    }
    for (int p = WHITE; p <= BLACK; p++) {
        // There is room for two rows in and three out. An ordinary capture takes out the mover and
        // its victim and puts the mover back on its new square.
        const int16_t *add[2], *sub[3];
        for (int k = 0; k < ch.added; k++) add[k] = row_of(p, ch.in[k].color, ch.in[k].kind, ch.in[k].square);
        for (int k = 0; k < ch.removed; k++) sub[k] = row_of(p, ch.out[k].color, ch.out[k].kind, ch.out[k].square);
        size_t half = (size_t)p * network.hidden;
        rows_apply(src + half, dst + half, add, ch.added, sub, ch.removed);
    }
}

// Brings the slot of the current depth up to date: from the nearest kept
// slot below it move by move, or afresh when the moves would change more
// rows than the board has pieces.
static void sums_catch_up(int top) {
    // A fresh build costs one row per piece, so that is the most a replay may cost. With 10 pieces
    // on the board, five quiet moves at 2 rows each still fit, and a sixth makes 12 and ends the
    // search.
    int budget = bit_count(board.occupied_bb);
    int from = -1;
    for (int d = top - 1, cost = 0; d >= 0; d--) {
        MOVE_CHANGES ch;
        move_changes(&board.game_stack[d], &ch);
        // The move at `d` is charged before slot `d` is looked at, because starting from that slot
        // means replaying this very move.
        cost += ch.removed + ch.added;
        if (cost > budget) break;
        if (kept_valid[d] && kept_key[d] == board.game_stack[d].hashkey) {
            from = d;
            break;
        }
    }
    if (from < 0) {
        sums_from_board(kept_slot(top), false);
    } else {
        // Every slot passed on the way is marked valid too, so sibling positions that branch off
        // there can start from it. A fresh build fills only the top slot.
        for (int d = from; d < top; d++) {
            sums_through_move(d);
            kept_valid[d + 1] = 1;
            kept_key[d + 1] = key_at(d + 1, top);
        }
    }
    kept_valid[top] = 1;
    kept_key[top] = board.hashkey;
}

// ---------------------------------------------------------------------------
// The output layer: the 64-bit sum over both halves of activation times
// weight (the activation squared for SCReLU).

static int64_t output_sum_portable(const int16_t *us, const int16_t *them, const int16_t *w) {
    const int qa = (int)network.qa;
    const uint32_t hidden = network.hidden;
    int64_t sum = 0;
    for (int half = 0; half < 2; half++) {
        const int16_t *a = half ? them : us;
        const int16_t *wh = w + (size_t)half * hidden;
        if (network.activation == NETWORK_SCRELU) {
            for (uint32_t i = 0; i < hidden; i++) {
                int64_t v = std::clamp((int)a[i], 0, qa);
                sum += v * v * wh[i];
            }
        } else {
            for (uint32_t i = 0; i < hidden; i++) sum += (int64_t)std::clamp((int)a[i], 0, qa) * wh[i];
        }
    }
    return sum;
}

#if NETWORK_X86
template <int LANES>
static int64_t lanes_total(const int32_t *lanes) {
    // The lanes are added in 64 bits, since their total may exceed what a single lane can hold.
    int64_t t = 0;
    for (int k = 0; k < LANES; k++) t += lanes[k];
    return t;
}

static int64_t output_sum_sse2(const int16_t *us, const int16_t *them, const int16_t *w) {
    const uint32_t hidden = network.hidden, flush = network.flush;
    const bool squared = network.activation == NETWORK_SCRELU;
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16((short)network.qa);
    __m128i lanes = zero;
    int64_t total = 0;
    uint32_t steps = 0;
    alignas(16) int32_t spill[4];
    for (int half = 0; half < 2; half++) {
        const int16_t *a = half ? them : us;
        const int16_t *wh = w + (size_t)half * hidden;
        for (uint32_t i = 0; i < hidden; i += 8) {
            __m128i v = _mm_min_epi16(_mm_max_epi16(_mm_load_si128((const __m128i *)(a + i)), zero), top);
            __m128i wv = _mm_load_si128((const __m128i *)(wh + i));
            // For SCReLU, v * w fits 16 bits (vector_screlu was checked), so the low half is
            // exact, and madd then multiplies by v again and adds neighbouring pairs. With v = 100
            // and w = 50 that is 5000, then 500000.
            __m128i step = squared ? _mm_madd_epi16(_mm_mullo_epi16(v, wv), v) : _mm_madd_epi16(v, wv);
            lanes = _mm_add_epi32(lanes, step);
            // The step count runs on across both halves because the lanes do as well.
            if (++steps == flush) {
                _mm_store_si128((__m128i *)spill, lanes);
                total += lanes_total<4>(spill);
                lanes = zero;
                steps = 0;
            }
        }
    }
    // Whatever was gathered since the last flush is still in the lanes.
    _mm_store_si128((__m128i *)spill, lanes);
    return total + lanes_total<4>(spill);
}

__attribute__((target("avx2"))) static int64_t output_sum_avx2(const int16_t *us, const int16_t *them,
                                                                const int16_t *w) {
    // Same scheme as the SSE2 loop with lanes twice as many. The flush count holds for both, as it
    // limits what a single lane receives.
    const uint32_t hidden = network.hidden, flush = network.flush;
    const bool squared = network.activation == NETWORK_SCRELU;
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16((short)network.qa);
    __m256i lanes = zero;
    int64_t total = 0;
    uint32_t steps = 0;
    alignas(32) int32_t spill[8];
    for (int half = 0; half < 2; half++) {
        const int16_t *a = half ? them : us;
        const int16_t *wh = w + (size_t)half * hidden;
        for (uint32_t i = 0; i < hidden; i += 16) {
            __m256i v = _mm256_min_epi16(_mm256_max_epi16(_mm256_load_si256((const __m256i *)(a + i)), zero), top);
            __m256i wv = _mm256_load_si256((const __m256i *)(wh + i));
            __m256i step = squared ? _mm256_madd_epi16(_mm256_mullo_epi16(v, wv), v) : _mm256_madd_epi16(v, wv);
            lanes = _mm256_add_epi32(lanes, step);
            if (++steps == flush) {
                _mm256_store_si256((__m256i *)spill, lanes);
                total += lanes_total<8>(spill);
                lanes = zero;
                steps = 0;
            }
        }
    }
    _mm256_store_si256((__m256i *)spill, lanes);
    return total + lanes_total<8>(spill);
}
#endif

static int64_t output_sum(const int16_t *us, const int16_t *them, const int16_t *w, bool portable) {
    // SCReLU weights too large for the 16-bit product use the portable loop whatever the path.
    if (!portable && (network.activation != NETWORK_SCRELU || network.vector_screlu)) {
        switch (network.path) {
#if NETWORK_X86
        case NETWORK_AVX2: return output_sum_avx2(us, them, w);
        case NETWORK_SSE2: return output_sum_sse2(us, them, w);
#endif
        default: break;
        }
    }
    return output_sum_portable(us, them, w);
}

// The score of the sums ([2][hidden], White's first) for the board's side to move.
static VALUE score_of(const int16_t *sums, bool portable) {
    const uint32_t hidden = network.hidden;
    int pieces = bit_count(board.occupied_bb);
    // Spreads 2 to 32 pieces over the buckets: with 8 buckets, 2 pieces give 0, 17 give 15 * 8 /
    // 32 = 3 and 32 give 7. The test for fewer than 2 keeps the unsigned subtraction from
    // wrapping.
    int bucket = pieces >= 2 ? (int)((uint32_t)(pieces - 2) * network.buckets / 32) : 0;
    if (bucket > (int)network.buckets - 1) bucket = (int)network.buckets - 1;
    // The side to move always comes first, so one set of output weights serves both colors.
    const int16_t *us = sums + (size_t)board.side_to_move * hidden;
    const int16_t *them = sums + (size_t)(board.side_to_move ^ 1) * hidden;
    int64_t sum = output_sum(us, them, network.out_weight + (size_t)bucket * 2 * hidden, portable);
    // Squaring leaves one factor qa too many, which is divided out before adding the bias, kept in
    // units of qa * qb. With qa 255, qb 64, scale 400 and no bias, a sum of 4161600 becomes 16320
    // and then a score of 400.
    int64_t out = (network.activation == NETWORK_SCRELU ? sum / (int64_t)network.qa : sum) + network.out_bias[bucket];
    int64_t score = out * (int64_t)network.scale / ((int64_t)network.qa * network.qb);
    return (VALUE)std::clamp<int64_t>(score, -NETWORK_SCORE_LIMIT, NETWORK_SCORE_LIMIT);
}

VALUE network_evaluate() {
    const int top = game_moves_made();
    // The slot is often already right, for instance when the same position is evaluated again, and
    // then only the output layer runs.
    if (!(kept_valid[top] && kept_key[top] == board.hashkey)) sums_catch_up(top);
    return score_of(kept_slot(top), false);
}

// Builds everything from the board in plain C++ and neither reads nor changes the kept slots, so
// its result can be compared with network_evaluate.
VALUE network_evaluate_fresh() {
    alignas(64) static thread_local int16_t sums[2 * NETWORK_HIDDEN_MAX];
    sums_from_board(sums, true);
    return score_of(sums, true);
}

// The slot is not brought up to date here; it matches the board only once network_evaluate has run
// for the position. The pointer leads into the kept sums, which a later evaluation or load may
// overwrite or free.
const int16_t *network_current_sums() { return kept_slot(game_moves_made()); }
