// Fuzz target: bytes as a PGN file through open, load, save, a second open
// and load compared with the first, and the book commands (tests/fuzz/pgn_check.h).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/clock.h"
#include "pgn_check.h"

// Each process of the fuzzer (every worker of -fork and -jobs is one) writes
// its files in a folder of its own, removed when the process ends.
static std::string work_dir;

static void remove_work_dir() {
    for (const char *name : {"in.pgn", "out.pgn", "book.bin"}) remove((work_dir + "/" + name).c_str());
    rmdir(work_dir.c_str());
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The commands' messages go nowhere; the fuzzer's own report goes to standard error.
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    shell.log_file = nullptr;
    clock_ms();
    engine_init_tables();
    set_position(nullptr);
    char dir[] = "/tmp/vek-fuzz-pgn-XXXXXX";
    if (!mkdtemp(dir)) abort();
    work_dir = dir;
    atexit(remove_work_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (const char *fault = pgn_check(data, size, work_dir)) {
        fprintf(stderr, "pgn fault: %s\n", fault);
        abort();
    }
    return 0;
}
