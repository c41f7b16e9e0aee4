// The bitbase library: loaded once at start-up with the system's dynamic
// loader, probed by the search in positions with few pieces.
#include "eval/egbb.h"

#include <dlfcn.h>

#include <cstring>

#include "base/print.h"

const char *egbb_directory = "egbb/";
bool egbb_loaded = false;

static const char EGBB_LIBRARY_NAME[] = "egbbdll.dll";
enum { EGBB_PATH_MAX = 255, EGBB_CACHE_BYTES = 4 * 1024 * 1024, EGBB_LOAD_OPTION = 1, EGBB_NOT_FOUND = 99999 };

typedef void (*EGBB_LOAD_FUNCTION)(char *directory, int cache_bytes, int load_option);
typedef int (*EGBB_PROBE_FUNCTION)(int side, int white_king, int black_king, int piece1, int square1, int piece2,
                                   int square2, int piece3, int square3);

static void *egbb_handle;
static EGBB_PROBE_FUNCTION egbb_probe_function;

// Codes the library expects, by color and piece (PAWN..KING).
static const int EGBB_PIECE_CODE[2][6] = {{6, 5, 4, 3, 2, 1}, {12, 11, 10, 9, 8, 7}};

static void egbb_release() {
    if (egbb_handle) dlclose(egbb_handle);
    egbb_handle = nullptr;
    egbb_probe_function = nullptr;
    egbb_loaded = false;
}

static bool egbb_fail() {
    egbb_release();
    print("EgbbProbe failed to load! %s\n", EGBB_LIBRARY_NAME);
    return false;
}

bool egbb_load(const char *directory) {
    char path[EGBB_PATH_MAX + 1];
    char dir[EGBB_PATH_MAX + 1];
    egbb_release();
    // A name without a slash would send the loader searching the system's
    // library paths; the library belongs to the working directory.
    const char *prefix = strchr(directory, '/') ? "" : "./";
    size_t need = strlen(prefix) + strlen(directory) + sizeof EGBB_LIBRARY_NAME - 1;
    if (strlen(directory) > EGBB_PATH_MAX || need > EGBB_PATH_MAX) return egbb_fail();
    strcpy(dir, directory);
    strcpy(path, prefix);
    strcat(path, directory);
    strcat(path, EGBB_LIBRARY_NAME);

    egbb_handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!egbb_handle) return egbb_fail();
    EGBB_LOAD_FUNCTION load = (EGBB_LOAD_FUNCTION)dlsym(egbb_handle, "load_egbb_5men");
    egbb_probe_function = (EGBB_PROBE_FUNCTION)dlsym(egbb_handle, "probe_egbb_5men");
    if (!load || !egbb_probe_function) return egbb_fail();
    load(dir, EGBB_CACHE_BYTES, EGBB_LOAD_OPTION);
    print("EgbbProbe loaded!\n");
    egbb_loaded = true;
    return true;
}

bool egbb_probe(VALUE *value) {
    if (!egbb_probe_function) return false;
    // The first three pieces other than the kings: by kind from pawns up, White's
    // before Black's, each from the lowest square; missing pairs are (0, 0).
    int code[3] = {0, 0, 0}, square[3] = {0, 0, 0};
    int n = 0;
    for (int kind = PAWN; kind <= QUEEN && n < 3; kind++)
        for (int c = WHITE; c <= BLACK && n < 3; c++)
            for (BITBOARD b = board.piece_bb[kind] & board.color_bb[c]; b && n < 3; b &= b - 1) {
                code[n] = EGBB_PIECE_CODE[c][kind];
                square[n] = first_bit(b);
                n++;
            }
    int result = egbb_probe_function(board.side_to_move, board.king_square[WHITE], board.king_square[BLACK], code[0],
                                     square[0], code[1], square[1], code[2], square[2]);
    if (result == EGBB_NOT_FOUND) {
        print("NOTFOUND!%B\n", &board);
        return false;
    }
    *value = (VALUE)result;
    return true;
}
