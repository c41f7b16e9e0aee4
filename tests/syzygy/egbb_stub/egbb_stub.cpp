// A stand-in for the bitbase library, for the tests: it exports the two
// operations the engine calls with the same arguments, knows king and queen
// against king as won for the queen's side, any lone pawn as a draw (a rule
// of its own, to give the tests a drawn answer), and answers 99999 (not in
// the bitbases) for everything else. It also keeps the arguments of the last
// calls so the tests can check what the engine passed. Built a second time
// with EGBB_STUB_NO_EXPORTS, it exports neither operation.
#include <cstring>

#include "syzygy/egbb_library.h"

#ifndef EGBB_STUB_NO_EXPORTS

namespace {
char loaded_directory[512];
int load_arguments[2];
int probe_arguments[9];
int probe_calls;
}  // namespace

extern "C" {

void load_egbb_5men(char *directory, int cache_bytes, int load_option) {
    strncpy(loaded_directory, directory, sizeof loaded_directory - 1);
    load_arguments[0] = cache_bytes;
    load_arguments[1] = load_option;
}

int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1, int piece2, int square2,
                    int piece3, int square3) {
    int args[9] = {side, white_king, black_king, piece1, square1, piece2, square2, piece3, square3};
    memcpy(probe_arguments, args, sizeof args);
    probe_calls++;
    if (piece2 != 0 || piece3 != 0) return EGBB_NOT_FOUND;
    if (piece1 == 2) return side == 0 ? EGBB_WIN_SCORE : -EGBB_WIN_SCORE;  // White queen
    if (piece1 == 8) return side == 1 ? EGBB_WIN_SCORE : -EGBB_WIN_SCORE;  // Black queen
    if (piece1 == 6 || piece1 == 12) return EGBB_DRAW_SCORE;               // a pawn alone
    return EGBB_NOT_FOUND;
}

// For the tests: the last load and probe arguments and the number of probes.
const char *egbb_stub_directory() { return loaded_directory; }
const int *egbb_stub_load_arguments() { return load_arguments; }
const int *egbb_stub_probe_arguments() { return probe_arguments; }
int egbb_stub_probe_calls() { return probe_calls; }
}

// The signatures are the interface's: a mismatch fails to compile here.
[[maybe_unused]] static const EGBB_LOAD_FUNCTION load_check = load_egbb_5men;
[[maybe_unused]] static const EGBB_PROBE_FUNCTION probe_check = probe_egbb_5men;
#else
extern "C" int egbb_stub_without_exports() { return 1; }
#endif
