// Fuzz target: bytes as a FEN through set_position, then every move two plies
// deep with the board checked after each step (tests/fuzz/position_check.h).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "position_check.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // FEN errors are printed; the fuzzer's own report goes to standard error.
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    shell.log_file = nullptr;
    engine_init_tables();
    set_position(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (const char *fault = position_check(data, size)) {
        fprintf(stderr, "board fault: %s\n", fault);
        abort();
    }
    return 0;
}
