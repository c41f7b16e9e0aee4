#pragma once
// A learned evaluation read from a file: while one is loaded, `evaluate`
// asks it instead of the built-in terms (the cache in front stays).
//
// The network: 768 inputs per perspective (own pieces, then the other side's;
// kind times 64 squares, Black's view mirrored by ranks), one hidden layer of
// H sums per perspective with a clipped activation, and B output buckets
// chosen by the number of pieces on the board. All arithmetic is integer, so
// every machine and every code path gives the same score. The file and the
// arithmetic are described in doc/network.md.
//
// The first layer's sums ("accumulators") of each position on the game stack
// are kept in a stack of their own, one slot per depth of the game stack. A
// slot is trusted while its key equals the key of the position at that depth;
// an evaluation walks down to the nearest trusted slot and replays the moves
// above it from their game entries (board/changes.h), or adds the position
// up afresh when that is cheaper.

#include <cstddef>
#include <cstdint>

#include "board/board.h"

enum : uint32_t {
    NETWORK_VERSION = 1,
    NETWORK_INPUTS = 768,
    NETWORK_HEADER_BYTES = 40,
    NETWORK_HIDDEN_MAX = 1024,
    NETWORK_BUCKETS_MAX = 8,
    NETWORK_Q_MAX = 1023,
    NETWORK_SCALE_MAX = 10000,
};
enum { NETWORK_CRELU = 0, NETWORK_SCRELU = 1 };

// The ways to compute the same numbers: plain C++, 128-bit and 256-bit
// vectors. The load picks the widest the processor and the weights allow.
enum { NETWORK_PORTABLE = 0, NETWORK_SSE2 = 1, NETWORK_AVX2 = 2 };

// A network's score stays inside this, well below the scores the search
// keeps for won endings and mates.
enum { NETWORK_SCORE_LIMIT = 10000 };

struct NETWORK {
    uint32_t hidden, buckets, activation, qa, qb, scale;
    int16_t *ft_weight;   // [768][hidden], the hidden sums' weights by input
    int16_t *ft_bias;     // [hidden]
    int16_t *out_weight;  // [buckets][2 * hidden]: the side to move's half first
    int32_t *out_bias;    // [buckets]
    uint32_t crc;         // the file's checksum, to tell networks apart
    // Derived at load: the output layer's 32-bit lane sums are moved into a
    // 64-bit total every `flush` vector steps, so no lane can overflow; the
    // squared activation takes vectors only when activation times weight
    // fits 16 bits (else the portable path computes it).
    uint32_t flush;
    int vector_screlu;
    int path;      // NETWORK_PORTABLE .. NETWORK_AVX2, as chosen at load
    char *name;    // as loaded (for `eval`)
    void *memory;  // one block holding the weights
};

// The network in force; `network_on` says whether one is loaded.
extern NETWORK network;
extern bool network_on;

// Reads and checks a network file. On success the new network is in force
// (the evaluation cache is emptied) and true is returned; on failure nothing
// changes and `why` (capacity `cap`) says what was wrong with the file.
// `shown` is the name messages and `eval` use (nullptr: `path`).
bool network_load(const char *path, const char *shown, char *why, size_t cap);
// Checks a network held in memory, as network_load checks a file's bytes.
bool network_load_bytes(const uint8_t *bytes, size_t size, const char *shown, char *why, size_t cap);
// The built-in evaluation back; the network's memory is freed.
void network_unload();
// Suspends (false) and resumes (true) a loaded network without freeing it,
// for the tuner, which works on the built-in evaluation's weights.
void network_enable(bool on);
bool network_loaded();

// The score of the board from the side to move's view, with the sums kept up
// to date incrementally (no cache: `evaluate` has one in front).
VALUE network_evaluate();
// The same, with both perspectives' sums added up afresh, and the stack of
// kept sums left alone: what the incremental sums are checked against.
VALUE network_evaluate_fresh();
// The board's sums as the incremental update keeps them ([2][hidden]): after
// network_evaluate, the slot of the current depth.
const int16_t *network_current_sums();
// Fills `sums` ([2][hidden]) from the board's pieces in plain arithmetic.
void network_fresh_sums(int16_t *sums);
// Forgets every kept sum (after a change of network; also for tests).
void network_forget_sums();
// A helper thread's own sums, for the network in force; false when there is
// no memory for them.
bool network_thread_follow();
// The bytes of one thread's sums (0 without a network).
uint64_t network_sums_bytes();

// The paths this processor can run (bit n: path n), and the one to use from
// now on (any path the processor can run; tests compare them).
unsigned network_paths_available();
void network_use_path(int path);
const char *network_path_name(int path);

// CRC-32 as the file's checksum uses it (reflected, polynomial 0xEDB88320).
uint32_t network_crc32(const uint8_t *bytes, size_t size);

// One line describing the evaluation in force, for `eval` and the loaders.
const char *network_description();
