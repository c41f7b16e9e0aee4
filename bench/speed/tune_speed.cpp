// What one tuning iteration costs: the error pass over a PGN file under the
// default parameters, split into the replay alone and the searches, with the
// examined positions and nodes, and the allocations and file opens made
// while the iterations run (there should be none).
// Built and run by bench/speed/tune.sh; `tune_speed --defaults` prints the default set.
// Takes seconds (bench/speed/tune.sh times it); needs the engine's library only.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "pgn/pgn.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/tune.h"
#include "shell/shell.h"

// Counted while `counting` is set: operator new here, and malloc, calloc,
// realloc and fopen of the library's own code (linked with --wrap).
static int counting = 0;
static long allocations = 0, opens = 0;

extern "C" {
void *__real_malloc(size_t n);
void *__real_calloc(size_t n, size_t s);
void *__real_realloc(void *p, size_t n);
FILE *__real_fopen(const char *name, const char *mode);
FILE *__real_fopen64(const char *name, const char *mode);
void *__wrap_malloc(size_t n) {
    allocations += counting;
    return __real_malloc(n);
}
void *__wrap_calloc(size_t n, size_t s) {
    allocations += counting;
    return __real_calloc(n, s);
}
void *__wrap_realloc(void *p, size_t n) {
    allocations += counting;
    return __real_realloc(p, n);
}
FILE *__wrap_fopen(const char *name, const char *mode) {
    opens += counting;
    return __real_fopen(name, mode);
}
FILE *__wrap_fopen64(const char *name, const char *mode) {
    opens += counting;
    return __real_fopen64(name, mode);
}
}
void *operator new(size_t n) {
    allocations += counting;
    void *p = __real_malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }

static int winner_of(const char *result) {
    if (strncmp(result, "1-0", 3) == 0) return WHITE;
    if (strncmp(result, "0-1", 3) == 0) return BLACK;
    return NO_SIDE;
}

// The replay with the error callback's stopping rule but no search.
static int replay_only_callback(void *, GAME_RECORD *tags) { return winner_of(tags->Result) == NO_SIDE; }

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char **argv) {
    if (argc > 1 && strcmp(argv[1], "--defaults") == 0) {
        eval_param_set_print(eval_params);  // the default set as `evalparam` lines
        return 0;
    }
    const char *file = argc > 1 ? argv[1] : "tests/data/games.pgn";
    int iterations = argc > 2 ? atoi(argv[2]) : 2;
    engine_init_tables();
    set_position(nullptr);
    int games = open_pgn(file);
    if (games <= 0) return 1;
    int wins[2] = {0, 0};
    for (int g = 0; g < game_count; g++) {
        int w = winner_of(game_db[g].Result);
        if (w != NO_SIDE) wins[w]++;
    }
    printf("games=%d white_wins=%d black_wins=%d\n", games, wins[WHITE], wins[BLACK]);

    counting = 1;
    auto start = std::chrono::steady_clock::now();
    for (int g = 1; g <= games; g++) load_game(g, replay_only_callback, nullptr);
    double replay = seconds_since(start);
    printf("replay alone: %.3fs\n", replay);

    for (int i = 1; i <= iterations; i++) {
        clear_search_tables();
        eval_cache_clear();
        pawn_hash_clear();
        search_clear_counters();
        uint64_t positions[2] = {0, 0};
        uint32_t score = 0;
        start = std::chrono::steady_clock::now();
        for (int g = 1; g <= games; g++) {
            uint64_t before = tune_positions;
            load_game(g, tune_error_callback, &score);
            int w = winner_of(game_tags.Result);
            if (w != NO_SIDE) positions[w] += tune_positions - before;
        }
        double seconds = seconds_since(start);
        uint64_t examined = positions[WHITE] + positions[BLACK];
        uint64_t searched = search_stats.nodes + search_stats.qnodes;
        printf("iteration %d: error=%u time=%.3fs positions=%llu (white wins %llu, black wins %llu) nodes=%llu "
               "nodes/position=%.0f us/position=%.1f searches=%.1f%% of the time\n",
               i, score, seconds, (unsigned long long)examined, (unsigned long long)positions[WHITE],
               (unsigned long long)positions[BLACK], (unsigned long long)searched,
               examined ? (double)searched / (double)examined : 0.0, examined ? 1e6 * (seconds - replay) / examined : 0.0,
               100.0 * (seconds - replay) / seconds);
    }
    counting = 0;
    printf("during the replay and %d iterations: allocations=%ld file opens=%ld\n", iterations, allocations, opens);
    return 0;
}
