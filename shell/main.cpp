#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "search/testsuite.h"
#include "shell/shell.h"

static const char USAGE[] =
    "Usage: vek [--help | --version | bench]\n"
    "\n"
    "Without an argument VEK reads commands on standard input: its console\n"
    "commands (type help for the list), or the xboard or UCI protocol of a GUI.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version line and exit\n"
    "  bench      run the search benchmark, print its node total and rate, and exit\n"
    "\n"
    "See the manual page vek(6).\n";

// `vek bench`: the console's bench with the defaults, so that the node total is
// the engine's signature wherever it runs. VEK.ini (which may size the tables or
// change parameters) is read only by the main loop, which does not run here.
// Standard input is not ours either: a line waiting there would be taken as a
// command and stop the benchmark.
static void bench_and_exit() {
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd > 0) {
        dup2(null_fd, 0);
        close(null_fd);
    }
    shell_init();
    dispatch("bench");
    // The last line in the form match runners and testing frameworks read.
    print("%L nodes %L nps\n", bench_nodes, bench_nps);
    exit(0);
}

int main(int argc, char **argv) {
    // No argument: GUIs and people start the engine so; nothing else changes.
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("VEK Version %s\n", VEK_VERSION);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "bench") == 0) bench_and_exit();
    if (argc > 1) {
        // Name the first word that is not understood: an unknown one, or a
        // second word after a known one.
        int known = !strcmp(argv[1], "--help") || !strcmp(argv[1], "--version") || !strcmp(argv[1], "bench");
        fprintf(stderr, "vek: unexpected argument: %s\n", argv[known ? 2 : 1]);
        fputs(USAGE, stderr);
        return 2;
    }
    shell_init();
    main_loop();
    return 0;
}
