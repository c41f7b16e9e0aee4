// The bitbase library: loaded at start-up with the system's dynamic loader
// (and again when a GUI names other table folders), probed by the search in
// positions with few pieces.
#include "syzygy/egbb.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/print.h"
#include "base/session.h"
#include "base/shipped.h"
#include "base/thread.h"
#include "syzygy/egbb_library.h"

#ifndef VEK_EGBB_DIRECTORY
#define VEK_EGBB_DIRECTORY "egbb/"
#endif
#ifndef VEK_EGBB_BESIDE
#define VEK_EGBB_BESIDE 0
#endif
#ifndef VEK_EGBB_NAME
#define VEK_EGBB_NAME "vekegbb.so"
#endif

const char *egbb_directory = VEK_EGBB_DIRECTORY;
const char egbb_library_name[] = VEK_EGBB_NAME;
bool egbb_loaded = false;
int egbb_tables = 0;
int egbb_pieces = 0;
int egbb_probe_depth = 1;
int egbb_probe_limit = 7;
bool egbb_fifty_rule = true;
thread_local uint64_t egbb_hits = 0;

enum { EGBB_PATH_MAX = 255, EGBB_CACHE_BYTES = 4 * 1024 * 1024, EGBB_PLAIN_MEN = 5, EGBB_MAX_MEN = 7,
       EGBB_DISTANCE_SPAN = 256 };
// Load option bits: the fifty-move rule; the same folders keep the tables read.
enum { EGBB_OPTION_FIFTY = 1, EGBB_OPTION_KEEP = 2 };

static void *egbb_handle;
static EGBB_LOAD_FUNCTION egbb_load_function;
static EGBB_PROBE_FUNCTION egbb_probe_function;
static EGBB_PROBE_MEN_FUNCTION egbb_probe_men_function;
static EGBB_PROBE_BOARD_FUNCTION egbb_probe_board_function;
static EGBB_TABLES_FUNCTION egbb_tables_function;
static EGBB_REFUSED_FUNCTION egbb_refused_function;
static EGBB_ROOT_FUNCTION egbb_root_function;
static std::string egbb_folder_list;  // what the tables in use were opened from
static int egbb_refused;              // damaged files the last load left out
static int egbb_notfound_lines = 1;   // "NOTFOUND!" lines still allowed in this search

// Codes the library expects, by color and piece (PAWN..KING).
static const int EGBB_PIECE_CODE[2][6] = {{6, 5, 4, 3, 2, 1}, {12, 11, 10, 9, 8, 7}};

static void egbb_release() {
    if (egbb_handle) dlclose(egbb_handle);
    egbb_handle = nullptr;
    egbb_load_function = nullptr;
    egbb_probe_function = nullptr;
    egbb_probe_men_function = nullptr;
    egbb_probe_board_function = nullptr;
    egbb_tables_function = nullptr;
    egbb_refused_function = nullptr;
    egbb_root_function = nullptr;
    egbb_loaded = false;
    egbb_tables = egbb_pieces = 0;
}

// Asks the library what the last load found; a library that cannot say is
// taken to cover the five pieces of its interface.
static void egbb_count_tables() {
    egbb_refused = 0;
    if (!egbb_tables_function) {
        egbb_tables = -1;
        egbb_pieces = EGBB_PLAIN_MEN;
        return;
    }
    egbb_tables = egbb_tables_function(&egbb_pieces, &egbb_refused);
    if (egbb_tables <= 0) egbb_tables = egbb_pieces = 0;
}

static int egbb_load_option() { return egbb_fifty_rule ? EGBB_OPTION_FIFTY : 0; }

// The library at directory + its name, without a message.
static bool egbb_open(const char *directory) {
    char path[EGBB_PATH_MAX + 16];
    char dir[EGBB_PATH_MAX + 1];
    egbb_release();
    // A name without a slash would send the loader searching the system's
    // library paths; the library belongs to the working directory.
    const char *prefix = strchr(directory, '/') ? "" : "./";
    size_t need = strlen(prefix) + strlen(directory) + sizeof egbb_library_name - 1;
    if (strlen(directory) > EGBB_PATH_MAX || need > EGBB_PATH_MAX) return false;
    strcpy(dir, directory);
    snprintf(path, sizeof path, "%s%s%s", prefix, directory, egbb_library_name);

    egbb_handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!egbb_handle) return false;
    egbb_load_function = (EGBB_LOAD_FUNCTION)dlsym(egbb_handle, EGBB_LOAD_NAME);
    egbb_probe_function = (EGBB_PROBE_FUNCTION)dlsym(egbb_handle, EGBB_PROBE_NAME);
    if (!egbb_load_function || !egbb_probe_function) {
        egbb_release();
        return false;
    }
    egbb_probe_men_function = (EGBB_PROBE_MEN_FUNCTION)dlsym(egbb_handle, EGBB_PROBE_MEN_NAME);
    egbb_probe_board_function = (EGBB_PROBE_BOARD_FUNCTION)dlsym(egbb_handle, EGBB_PROBE_BOARD_NAME);
    egbb_tables_function = (EGBB_TABLES_FUNCTION)dlsym(egbb_handle, EGBB_TABLES_NAME);
    egbb_refused_function = (EGBB_REFUSED_FUNCTION)dlsym(egbb_handle, EGBB_REFUSED_NAME);
    egbb_root_function = (EGBB_ROOT_FUNCTION)dlsym(egbb_handle, EGBB_ROOT_NAME);
    egbb_load_function(dir, EGBB_CACHE_BYTES, egbb_load_option());
    egbb_folder_list = dir;
    egbb_count_tables();
    egbb_loaded = true;
    return true;
}

bool egbb_load(const char *directory) {
    if (!egbb_open(directory)) {
        print("EgbbProbe failed to load! %s\n", egbb_library_name);
        return false;
    }
    print("EgbbProbe loaded!\n");
    return true;
}

// An engine that is not installed, or is a copy that a match runner made of
// the binary alone, finds the library where VEK ships its files: beside the
// executable (or in egbb/ there, as a build tree has it), in the installed
// data directory, then in the build tree it was built in.
static bool egbb_open_installed() {
    if (!VEK_EGBB_BESIDE) return egbb_open(egbb_directory);
    std::vector<std::string> places = shipped_directories("egbb/");
    for (const std::string &dir : places) {
        std::string path = dir + egbb_library_name;
        if (access(path.c_str(), R_OK) == 0 && egbb_open(dir.c_str())) return true;
    }
    return false;
}

void egbb_start() {
    if (egbb_open_installed())
        print("EgbbProbe loaded!\n");
    else
        print("EgbbProbe failed to load! %s\n", egbb_library_name);
}

const char *egbb_folders() { return egbb_folder_list.c_str(); }

static void egbb_reopen(const std::string &folders, int extra_option = 0) {
    std::string copy = folders;
    egbb_load_function(copy.data(), EGBB_CACHE_BYTES, egbb_load_option() | extra_option);
    egbb_folder_list = folders;
    egbb_count_tables();
}

// The files the last load left out, a "left out PATH: why" line each.
static std::string egbb_refused_text() {
    if (!egbb_refused_function) return "";
    std::vector<char> text(8192);
    if (egbb_refused_function(text.data(), (int)text.size()) <= 0) return "";
    std::string lines, all = text.data();
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        if (end > start) lines += "\nleft out " + all.substr(start, end - start);
        start = end + 1;
    }
    return lines;
}

static void egbb_append_refused(char *report, int size, const std::string &refused) {
    size_t used = strlen(report);
    if (!refused.empty() && used + 1 < (size_t)size) snprintf(report + used, size - used, "%s", refused.c_str());
}

static void egbb_describe(char *report, int size, const char *what) {
    if (egbb_tables > 0)
        snprintf(report, size, "%s%i Syzygy tables in use, up to %i pieces", what, egbb_tables, egbb_pieces);
    else
        snprintf(report, size, "%sno Syzygy tables in use", what);
}

int egbb_use_folders(const char *folders, char *report, int report_size) {
    // Without a library from start-up there is nothing to open tables with;
    // one installed since then is taken.
    if (!egbb_loaded && !egbb_open_installed()) {
        snprintf(report, report_size, "no endgame-table library (%s): the tables of %s are not read",
                 egbb_library_name, folders);
        return 0;
    }
    std::string previous = egbb_folder_list;
    egbb_reopen(folders);
    std::string refused = egbb_refused_text();
    if (egbb_tables == 0) {
        egbb_reopen(previous, EGBB_OPTION_KEEP);
        char what[300];
        snprintf(what, sizeof what, "no Syzygy tables in %.200s: ", folders);
        egbb_describe(report, report_size, what);
        egbb_append_refused(report, report_size, refused);
        return 0;
    }
    int found = egbb_tables;
    if (egbb_tables < 0)
        snprintf(report, report_size, "tables of %s opened", folders);
    else if (egbb_refused > 0)
        snprintf(report, report_size, "%i Syzygy tables found, up to %i pieces; %i damaged files left out",
                 egbb_tables, egbb_pieces, egbb_refused);
    else
        snprintf(report, report_size, "%i Syzygy tables found, up to %i pieces", egbb_tables, egbb_pieces);
    egbb_append_refused(report, report_size, refused);
    return found;
}

void egbb_settings_changed() {
    if (egbb_loaded) egbb_reopen(egbb_folder_list, EGBB_OPTION_KEEP);
}

void egbb_new_search(bool console) { egbb_notfound_lines = console ? 1 : 0; }

// Every piece of the board, kings included, as codes and squares; the board
// holds at most EGBB_MAX_MEN when this is called.
static int egbb_piece_list(int *codes, int *squares) {
    int n = 0;
    for (BITBOARD b = board.occupied_bb; b; b &= b - 1) {
        int s = first_bit(b);
        codes[n] = EGBB_PIECE_CODE[board.color[s]][board.piece[s]];
        squares[n++] = s;
    }
    return n;
}

// The table library's prober maps a table at its first probe, and the system's
// libfathom is built without the locks that would make that safe from several
// threads at once (it links no mutex): the search threads probe one at a time.
static std::mutex egbb_probe_lock;

bool egbb_probe(VALUE *value) {
    if (!egbb_probe_function) return false;
    std::unique_lock<std::mutex> one_at_a_time(egbb_probe_lock);
    int men = bit_count(board.occupied_bb);
    int result = EGBB_NOT_FOUND;
    if (egbb_probe_board_function && men <= EGBB_MAX_MEN) {
        // The board's own bitboards, straight to the tables.
        EGBB_BOARD b;
        b.white = board.color_bb[WHITE];
        b.black = board.color_bb[BLACK];
        b.kings = board.piece_bb[KING];
        b.queens = board.piece_bb[QUEEN];
        b.rooks = board.piece_bb[ROOK];
        b.bishops = board.piece_bb[BISHOP];
        b.knights = board.piece_bb[KNIGHT];
        b.pawns = board.piece_bb[PAWN];
        b.side = board.side_to_move;
        result = egbb_probe_board_function(&b);
    } else if (men <= EGBB_PLAIN_MEN || !egbb_probe_men_function) {
        // The first three pieces other than the kings: by kind from pawns up,
        // White's before Black's, each from the lowest square; missing pairs
        // are (0, 0).
        int code[3] = {0, 0, 0}, square[3] = {0, 0, 0};
        int n = 0;
        for (int kind = PAWN; kind <= QUEEN && n < 3; kind++)
            for (int c = WHITE; c <= BLACK && n < 3; c++)
                for (BITBOARD b = board.piece_bb[kind] & board.color_bb[c]; b && n < 3; b &= b - 1) {
                    code[n] = EGBB_PIECE_CODE[c][kind];
                    square[n] = first_bit(b);
                    n++;
                }
        result = egbb_probe_function(board.side_to_move, board.king_square[WHITE], board.king_square[BLACK],
                                     code[0], square[0], code[1], square[1], code[2], square[2]);
    } else if (men <= EGBB_MAX_MEN) {
        int codes[EGBB_MAX_MEN], squares[EGBB_MAX_MEN];
        int n = egbb_piece_list(codes, squares);
        result = egbb_probe_men_function(board.side_to_move, n, codes, squares);
    }
    one_at_a_time.unlock();
    if (result == EGBB_NOT_FOUND) {
        // The board goes to the console once a search, never to a GUI.
        if (thread_index == 0 && egbb_notfound_lines > 0 && shell.mode == MODE_CONSOLE) {
            egbb_notfound_lines--;
            print("NOTFOUND!%B\n", &board);
        }
        return false;
    }
    egbb_hits++;
    *value = (VALUE)result;
    return true;
}

bool egbb_probe_wanted(int depth, bool quiescence) {
    if (!egbb_loaded || egbb_pieces == 0) return false;
    int men = bit_count(board.occupied_bb);
    // A library that does not say what it holds is probed as the plain
    // interface has it: four pieces in the main search, five in the quiescence
    // search. Tables of our own library are probed up to the most pieces they
    // have, at most the limit, and the largest only from the probe depth on.
    if (egbb_tables < 0) return men <= (quiescence ? EGBB_PLAIN_MEN : EGBB_PLAIN_MEN - 1);
    int most = egbb_pieces < egbb_probe_limit ? egbb_pieces : egbb_probe_limit;
    if (men > most) return false;
    if (board.castle_status || board.fifty_move_count != 0 || board.ep_square != OFF_BOARD) return false;
    if (!quiescence && men == most && depth < 4 * egbb_probe_depth) return false;
    return true;
}

int egbb_rank_root(MOVE *moves, int *results, int *distances, int max_moves) {
    if (!egbb_loaded || !egbb_root_function || egbb_pieces == 0 || board.castle_status) return -1;
    int men = bit_count(board.occupied_bb);
    int most = egbb_pieces < egbb_probe_limit ? egbb_pieces : egbb_probe_limit;
    if (men > most) return -1;
    int codes[EGBB_MAX_MEN], squares[EGBB_MAX_MEN];
    int n = egbb_piece_list(codes, squares);
    int list[256];
    int count = egbb_root_function(board.side_to_move, board.fifty_move_count,
                                   board.ep_square == OFF_BOARD ? 0 : board.ep_square, n, codes, squares, list,
                                   results, distances, max_moves < 256 ? max_moves : 256);
    for (int i = 0; i < count; i++) moves[i] = (MOVE)list[i];
    return count;
}

int egbb_win_value(int distance) {
    return EGBB_WIN_SCORE + (distance < EGBB_DISTANCE_SPAN ? EGBB_DISTANCE_SPAN - distance : 0);
}
