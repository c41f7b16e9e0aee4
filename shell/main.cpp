#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/print.h"
#include "search/testsuite.h"
#include "shell/shell.h"

static const char USAGE[] =
    "Usage: vek [--help | --version | bench [threads]]\n"
    "\n"
    "Without an argument VEK reads commands on standard input: its console\n"
    "commands (type help for the list), or the xboard or UCI protocol of a GUI.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version line and exit\n"
    "  bench      run the search benchmark, print its node total and rate, and exit;\n"
    "             with a thread count (1 to 256), on that many threads\n"
    "\n"
    "See the manual page vek(6).\n";

// `vek bench`: the console's bench with the defaults, so that the node total is
// the engine's signature wherever it runs. VEK.ini (which may size the tables or
// change parameters) is read only by the main loop, which does not run here.
// Standard input is not ours either: a line waiting there would be taken as a
// command and stop the benchmark.
static void bench_and_exit(const char *threads) {
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd > 0) {
        dup2(null_fd, 0);
        close(null_fd);
    }
    shell_init();
    std::string line = std::string("bench") + (threads ? std::string(" ") + threads : std::string());
    dispatch(line.c_str());
    // The last line in the form match runners and testing frameworks read.
    print("%L nodes %L nps\n", bench_nodes, bench_nps);
    exit(0);
}

// A thread count for bench: digits only, 1 to 256.
static bool thread_count_text(const char *text) {
    if (!*text || strlen(text) > 3 || strspn(text, "0123456789") != strlen(text)) return false;
    int n = atoi(text);
    return n >= 1 && n <= 256;
}

// A fault's last words on the error stream (a match runner keeps them with
// the game): the signal and the return addresses, which `addr2line -e vek`
// turns into lines of this build. The default action follows, core included.
// The sanitizer builds keep their own reports.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
static void fault_report(int sig) {
    char text[64];
    int n = snprintf(text, sizeof text, "VEK: fatal signal %d; return addresses:\n", sig);
    ssize_t ignored = write(2, text, (size_t)n);
    (void)ignored;
    void *frames[48];
    backtrace_symbols_fd(frames, backtrace(frames, 48), 2);
    signal(sig, SIG_DFL);
    raise(sig);
}

static void fault_reports_on() {
    // backtrace loads its unwinder at its first call, which a fault must not need.
    void *warm[1];
    backtrace(warm, 1);
    for (int sig : {SIGSEGV, SIGILL, SIGFPE, SIGABRT}) signal(sig, fault_report);
}
#else
static void fault_reports_on() {}
#endif

int main(int argc, char **argv) {
    fault_reports_on();
    // No argument: GUIs and people start the engine so; nothing else changes.
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("VEK Version %s\n", VEK_VERSION);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "bench") == 0) bench_and_exit(nullptr);
    if (argc == 3 && strcmp(argv[1], "bench") == 0 && thread_count_text(argv[2])) bench_and_exit(argv[2]);
    if (argc > 1) {
        // Name the first word that is not understood: an unknown one, or a
        // second word after a known one.
        int known = !strcmp(argv[1], "--help") || !strcmp(argv[1], "--version") || !strcmp(argv[1], "bench");
        // bench takes a thread count as its second word.
        int words = !strcmp(argv[1], "bench") && argc > 2 && thread_count_text(argv[2]) ? 3 : 2;
        fprintf(stderr, "vek: unexpected argument: %s\n", argv[known ? words : 1]);
        fputs(USAGE, stderr);
        return 2;
    }
    shell_init();
    main_loop();
    return 0;
}
