// Fuzz target: bytes as a PGN file through open, load, save, a second open
// and load compared with the first, and the book commands (tests/fuzz/pgn_check.h).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "pgn_check.h"

// Each process of the fuzzer (every worker of -fork and -jobs is one) writes
// its files in a folder of its own, named by its process id. The workers of
// -fork end without running exit handlers, so each process that starts
// removes the folders of processes that have ended.
static const char WORK_PREFIX[] = "vek-fuzz-pgn-";
static std::string work_dir;

static void remove_dir(const std::string &dir) {
    for (const char *name : {"in.pgn", "out.pgn", "book.bin"}) remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

static void remove_work_dir() { remove_dir(work_dir); }

static void remove_ended_dirs() {
    DIR *d = opendir("/tmp");
    if (!d) return;
    for (dirent *entry; (entry = readdir(d));) {
        if (strncmp(entry->d_name, WORK_PREFIX, sizeof WORK_PREFIX - 1)) continue;
        char *end;
        long pid = strtol(entry->d_name + sizeof WORK_PREFIX - 1, &end, 10);
        if (*end || pid <= 0 || kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
        remove_dir(std::string("/tmp/") + entry->d_name);
    }
    closedir(d);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The commands' messages go nowhere; the fuzzer's own report goes to standard error.
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    shell.log_file = nullptr;
    clock_ms();
    engine_init_tables();
    set_position(nullptr);
    remove_ended_dirs();
    work_dir = "/tmp/" + std::string(WORK_PREFIX) + std::to_string(getpid());
    remove_dir(work_dir);  // left by an ended process of the same id
    if (mkdir(work_dir.c_str(), 0700) != 0) abort();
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
