// The helper threads of the search: started when the count is set, waiting
// on a condition variable between searches, stopped by one flag.
#include "search/threads.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/print.h"
#include "base/thread.h"
#include "eval/eval.h"
#include "eval/network.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "search/movepick.h"
#include "search/root.h"
#include "search/search.h"
#include "search/stats.h"
#include "search/timectl.h"
#include "syzygy/egbb.h"

// One helper: its thread, the work it has taken, what it publishes.
struct HELPER {
    pthread_t thread;
    unsigned job_seen;  // the last job it took
    std::atomic<uint64_t> nodes;  // as of its last stop test
    std::atomic<uint64_t> table_hits;  // likewise
    THREAD_RESULT result;         // written by the helper, read after it is done
    uint64_t fills;               // its new table entries, likewise
};

// The pool: every field but the atomics under `lock`.
struct THREAD_POOL {
    std::mutex lock;
    std::condition_variable wake;  // helpers wait here for a job
    std::condition_variable done;  // the main thread waits here for the helpers
    int helpers;                   // started and not told to quit
    int started;                   // helpers that have made their records
    unsigned job;                  // numbers the searches; a helper takes each new one
    int running;                   // helpers inside a search
    int held;                      // helpers waiting in their stop test while held
    int quit_from;                 // helpers from this index on end
    std::atomic<int> stop;
    std::atomic<int> hold;
    int searching;  // the main thread is between threads_search_begin and _end
    int pending;    // a count asked for during a search, 0 = none
};

// Never destroyed: helpers may still wait on it while the process exits.
static THREAD_POOL &pool = *new THREAD_POOL();
static HELPER helpers[THREADS_MAX];

// What the helpers search: the main thread's root, copied here before they
// are woken and left alone until they are done with it.
static BOARD root_board;
static ROOT_MOVE root_list[ROOT_MOVES_MAX];
static int root_list_count;

int threads_count() { return pool.helpers + 1; }

// Room for the call stack beside the thread's own records, which the C
// library places in the same mapping; the search itself does not recurse.
enum : size_t { HELPER_STACK_BYTES = 4u << 20 };

uint64_t threads_helper_bytes() {
    uint64_t records = sizeof(BOARD) + sizeof(search_stack) + sizeof(pv) + sizeof(root_moves) + sizeof(order_tables);
    uint64_t caches = eval_cache_entries() * EVAL_CACHE_ENTRY_BYTES + pawn_hash_entries() * sizeof(PAWN_ENTRY) +
                      network_sums_bytes();
    return records + caches + HELPER_STACK_BYTES;
}

// A helper's own records follow the main thread's: the caches' sizes, the
// network's sums, and a clearing of the tables since its last search.
static thread_local unsigned helper_order_serial = 0;

static bool helper_follow_main() {
    if (helper_order_serial != movepick_clear_serial) {
        movepick_clear();
        helper_order_serial = movepick_clear_serial;
    }
    return eval_thread_follow();
}

static void *helper_main(void *arg) {
    int index = (int)(intptr_t)arg;
    thread_index = index;
    HELPER &h = helpers[index];
    helper_follow_main();
    std::unique_lock<std::mutex> guard(pool.lock);
    pool.started++;
    pool.done.notify_all();
    for (;;) {
        pool.wake.wait(guard, [&] { return index >= pool.quit_from || pool.job != h.job_seen; });
        if (index >= pool.quit_from) break;
        h.job_seen = pool.job;
        guard.unlock();
        // A helper without the memory for its caches sits the search out.
        bool ready = helper_follow_main();
        board_copy(&board, &root_board);
        memcpy(root_moves, root_list, (size_t)root_list_count * sizeof(ROOT_MOVE));
        root_count = ready ? root_list_count : 0;
        search_root_helper(index, &h.result);
        h.nodes.store(search_stats.nodes + search_stats.qnodes, std::memory_order_relaxed);
        h.table_hits.store(egbb_hits, std::memory_order_relaxed);
        h.fills = hash_fills_take();
        guard.lock();
        pool.running--;
        pool.done.notify_all();
    }
    return nullptr;
}

// Ends the helpers numbered `count` and up (count - 1 stay), waiting for each.
static void helpers_end_from(int count) {
    int kept = count - 1;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.quit_from = count;
        pool.wake.notify_all();
    }
    for (int i = pool.helpers; i > kept; i--) pthread_join(helpers[i].thread, nullptr);
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.helpers = kept;
    pool.started = kept;
    pool.quit_from = THREADS_MAX + 1;
}

static bool helpers_start_to(int count) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The C library takes a thread's records out of its stack's mapping.
    size_t stack = HELPER_STACK_BYTES + sizeof(BOARD) + sizeof(search_stack) + sizeof(pv) + sizeof(root_moves) +
                   sizeof(order_tables) + (1u << 20);
    pthread_attr_setstacksize(&attr, stack);
    bool ok = true;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.quit_from = THREADS_MAX + 1;
    }
    while (pool.helpers + 1 < count) {
        int index = pool.helpers + 1;
        HELPER &h = helpers[index];
        h.job_seen = pool.job;  // a search already past is not its business
        h.nodes.store(0, std::memory_order_relaxed);
        h.table_hits.store(0, std::memory_order_relaxed);
        h.result.depth = 0;
        if (pthread_create(&h.thread, &attr, helper_main, (void *)(intptr_t)index) != 0) {
            ok = false;
            break;
        }
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.helpers = index;
    }
    pthread_attr_destroy(&attr);
    // Every helper has made its records before the count is in force.
    std::unique_lock<std::mutex> guard(pool.lock);
    pool.done.wait(guard, [] { return pool.started == pool.helpers; });
    return ok;
}

bool threads_set(int count) {
    if (count < 1 || count > THREADS_MAX) return false;
    if (pool.searching) {
        pool.pending = count;
        return true;
    }
    if (count == threads_count()) return true;
    if (count < threads_count()) {
        helpers_end_from(count);
        return true;
    }
    int old = threads_count();
    uint64_t more = (uint64_t)(count - old) * threads_helper_bytes();
    if (more > hash_room_bytes(0, nullptr)) return false;
    if (!helpers_start_to(count)) {
        helpers_end_from(old);
        return false;
    }
    return true;
}

void threads_search_begin() {
    if (pool.helpers == 0) return;
    board_copy(&root_board, &board);
    memcpy(root_list, root_moves, (size_t)root_count * sizeof(ROOT_MOVE));
    root_list_count = root_count;
    pool.stop.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.searching = 1;
    for (int i = 1; i <= pool.helpers; i++) {
        helpers[i].nodes.store(0, std::memory_order_relaxed);
        helpers[i].table_hits.store(0, std::memory_order_relaxed);
        helpers[i].result.depth = 0;
    }
    pool.job++;
    pool.running = pool.helpers;
    pool.wake.notify_all();
}

void threads_search_end() {
    if (!pool.searching) return;
    pool.stop.store(1, std::memory_order_relaxed);
    {
        std::unique_lock<std::mutex> guard(pool.lock);
        pool.done.wait(guard, [] { return pool.running == 0; });
        pool.searching = 0;
        for (int i = 1; i <= pool.helpers; i++) {
            trans_filled += helpers[i].fills;
            helpers[i].fills = 0;
        }
    }
    if (pool.pending) {
        int count = pool.pending;
        pool.pending = 0;
        if (!threads_set(count)) print("Not enough memory for %i threads: %i kept.\n", count, threads_count());
    }
}

uint64_t threads_helper_nodes() {
    uint64_t sum = 0;
    for (int i = 1; i <= pool.helpers; i++) sum += helpers[i].nodes.load(std::memory_order_relaxed);
    return sum;
}

uint64_t threads_helper_table_hits() {
    uint64_t sum = 0;
    for (int i = 1; i <= pool.helpers; i++) sum += helpers[i].table_hits.load(std::memory_order_relaxed);
    return sum;
}

int threads_helper_stop() {
    helpers[thread_index].nodes.store(search_stats.nodes + search_stats.qnodes, std::memory_order_relaxed);
    helpers[thread_index].table_hits.store(egbb_hits, std::memory_order_relaxed);
    if (pool.hold.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> guard(pool.lock);
        pool.held++;
        pool.done.notify_all();
        pool.wake.wait(guard, [] { return !pool.hold.load(std::memory_order_relaxed); });
        pool.held--;
    }
    return pool.stop.load(std::memory_order_relaxed);
}

void threads_hold() {
    if (!pool.searching) return;
    pool.hold.store(1, std::memory_order_release);
    std::unique_lock<std::mutex> guard(pool.lock);
    pool.done.wait(guard, [] { return pool.held == pool.running; });
}

void threads_release() {
    if (!pool.searching) return;
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.hold.store(0, std::memory_order_relaxed);
    pool.wake.notify_all();
}

const THREAD_RESULT *threads_vote(int depth, int score) {
    const THREAD_RESULT *best = nullptr;
    for (int i = 1; i <= pool.helpers; i++) {
        const THREAD_RESULT &r = helpers[i].result;
        if (r.depth == 0 || !r.line[0]) continue;
        if (r.score > score && (r.depth >= depth || r.score >= MATE_BAND)) {
            best = &r;
            depth = r.depth;
            score = r.score;
        }
    }
    return best;
}
