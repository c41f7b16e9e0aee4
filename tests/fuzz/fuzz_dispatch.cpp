// Fuzz target: lines through the real main loop in every mode. The first byte
// picks the mode the session starts in; the rest is split into lines and fed
// on standard input (a pipe), so that lines also reach the stop test while a
// search runs. Every search is bounded by search_limits.node_ceiling.
//
// Lines that would leave the process or touch files are dropped before they
// are sent: shell escapes, command files, suites, books, PGN files, and work
// that only takes time (bench, deep perft, huge tables). `exit` is wrapped:
// status 0 (quit, exit, end of input) ends the run; any other status (verify
// finding a corrupt board) is a failure, and so is a corrupt board at the end.
#include <fcntl.h>
#include <setjmp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "base/input.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/notation.h"
#include "syzygy/egbb.h"
#include "eval/eval.h"
#include "eval/network.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "position_check.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timectl.h"
#include "shell/shell.h"
#include "shell/uci.h"
#include "shell/xboard.h"

static jmp_buf run_end;
static int in_run = 0;
static EVAL_PARAM *default_params = nullptr;

extern "C" void __real_exit(int status);
extern "C" int __real_system(const char *command);

extern "C" void __wrap_exit(int status) {
    if (!in_run) __real_exit(status);
    if (status != 0) {
        fprintf(stderr, "engine exited with status %d\n", status);
        abort();
    }
    longjmp(run_end, 1);
}

// The filter below drops every shell escape; one that gets through is a fault of the filter.
extern "C" int __wrap_system(const char *command) {
    if (!in_run) return __real_system(command);
    fprintf(stderr, "shell escape reached system(): %s\n", command);
    abort();
}

static const char *const DROPPED[] = {"source", "setfen", "test", "testeval", "save", "open", "bookc", "bookl",
                                      "tune", "bench", nullptr};

static long long number_of(const char *text) { return strtoll(text, nullptr, 10); }

// Whether a line may be sent, judged on the text the dispatcher will see.
// Once a protocol is entered a `!` line must run nothing: those are sent,
// and one that reaches system() is a failure.
static int line_allowed(std::string line, int in_protocol) {
    // The reader drops a carriage return at the end; the dispatcher reads up to a zero byte.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const char *text = line.c_str();
    if (text[0] == '!') return in_protocol;
    size_t n = strlen(text);
    if (n > 4000) return 0;
    memcpy(command_text, text, n + 1);
    tokenize(" \t\n");
    if (token_count == 0) return 1;
    const char *w = tokens[0];
    for (const char *const *d = DROPPED; *d; d++)
        if (strcmp(w, *d) == 0) return 0;
    if (strcmp(w, "protover") == 0 && token_count == 2 && atoi(tokens[1]) < 2) return 0;
    if ((strcmp(w, "perft") == 0 || strcmp(w, "divide") == 0) && token_count == 2 && number_of(tokens[1]) > 2)
        return 0;
    if (strcmp(w, "perf") == 0 && token_count == 2 && number_of(tokens[1]) > 1000) return 0;
    if (strcmp(w, "hash") == 0 && token_count == 3) {
        // Sizes past any machine's memory are refused without allocating; keep those.
        int64_t size = hash_size_bytes(tokens[2]);
        if (size > (64LL << 20) && size < (1LL << 42)) return 0;
    }
    return 1;
}

static void reset_engine() {
    shell.mode = MODE_CONSOLE;
    shell.engine_state = ENGINE_IDLE;
    shell.game_over = 0;
    shell.ponder_on = 1;
    shell.post = 1;
    shell.pending_ping = 0;
    shell.ping_due = 0;
    shell.from_file = 0;
    shell.protocol_seen = 0;
    shell.input_stream = nullptr;
    shell.stop_interval = 500;
    shell.input_line[0] = 0;
    install_commands();
    notation = NOTATION_SAN;
    set_time_control(0, 300000, 0);
    search_limits.depth_limit = 0;
    search_limits.node_limit = 0;
    search_limits.soft_limit = search_limits.hard_limit = 0;
    omin = 10000;
    ics_on = 0;
    position_refused = 0;
    search_limits.node_ceiling = 3000;
    eval_param_set_copy(eval_params, default_params);
    if (trans_table.bucket_count != TRANS_DEFAULT_BUCKETS) set_trans_size(TRANS_DEFAULT_BUCKETS);
    set_position(nullptr);
    clear_search_tables();
    ponder_move = 0;
    input_reset();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    shell.log_file = nullptr;
    clock_ms();
    engine_init_tables();
    // The weights and the table stay the ones each run restores: an input's
    // uci or protover must not load a GUI's default set that outlives its run.
    eval_params_commanded = true;
    trans_size_commanded = true;
    // The strong variant (bench/stress/fuzz.sh with STRONG=1): the shipped network
    // set and the endgame tables, loaded once for every run.
    const char *params = getenv("VEK_FUZZ_PARAMS"), *tables = getenv("VEK_FUZZ_TABLES");
    if (params || tables) {
        shell.mode = MODE_UCI;
        install_commands();
        if (tables) {
            egbb_load(tables);
            char report[512];
            egbb_use_folders(tables, report, sizeof report);
            fprintf(stderr, "tables: %s\n", report);
        }
        if (params) {
            std::string line = std::string("setoption name Parameter File value ") + params;
            dispatch(line.c_str());
            fprintf(stderr, "network: %s\n", network_loaded() ? "loaded" : "NOT loaded");
        }
        shell.mode = MODE_CONSOLE;
        install_commands();
    }
    default_params = eval_param_set_make();
    eval_param_set_copy(default_params, eval_params);
    set_position(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    static const char *const START[] = {"", "xboard\nprotover 2\n", "uci\n", "analyze\n", "xboard\nanalyze\n"};
    std::string input = START[data[0] % 5];
    int in_protocol = data[0] % 5 == 1 || data[0] % 5 == 2 || data[0] % 5 == 4;
    std::string line;
    for (size_t i = 1; i <= size; i++) {
        if (i == size || data[i] == '\n') {
            if (line_allowed(line, in_protocol)) input += line + "\n";
            line.clear();
        } else {
            line += (char)data[i];
        }
    }
    // Standard input is a pipe holding the whole session, closed at its end.
    int fds[2];
    if (pipe(fds) != 0) abort();
    if (write(fds[1], input.data(), input.size()) != (ssize_t)input.size()) abort();
    close(fds[1]);
    dup2(fds[0], 0);
    close(fds[0]);

    reset_engine();
    in_run = 1;
    if (setjmp(run_end) == 0) main_loop();
    in_run = 0;
    // Wherever the run ended, in the game or deep in a search, the board must hold.
    if (const char *fault = position_fault()) {
        fprintf(stderr, "board fault after the run: %s\n", fault);
        abort();
    }
    return 0;
}
