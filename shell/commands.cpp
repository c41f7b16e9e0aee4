// The five command tables. The order of rows matters: rows are entered into the
// command hash in this order, and colliding names take the next free slot.
// A row whose handler is nullptr is not entered.
#include "book/build.h"
#include "book/choice.h"
#include "shell/commands.h"

#include "board/notation.h"
#include "board/perft.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/testeval.h"
#include "pgn/find.h"
#include "pgn/game.h"
#include "pgn/pgn.h"
#include "search/hash.h"
#include "search/testsuite.h"
#include "search/timectl.h"
#include "search/tune.h"
#include "shell/console.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "shell/uci.h"
#include "shell/xboard.h"

// Console table (MODE_CONSOLE): name, help line (nullptr: not listed by
// `help`), busy flag (0 any time, 1 only when idle, 2 not while pondering),
// handler.
static const COMMAND console_table[] = {
    {"analyze", "enter analysis mode", 1, cmd_analyze},
    {"bench", "benchmark chess search speed", 1, cmd_bench_without_book},
    {"book", "show or set the book settings: on, off, best, weighted, depth, seed", 0, cmd_book},
    {"bookc", "create a book from a pgn file", 1, cmd_bookc},
    {"bookl", "load an opening book (VEK or Polyglot format)", 0, cmd_bookl},
    {"bookp", "probe the current position in the opening book for a move", 1, cmd_bookp},
    {"display", "display the current board position", 0, cmd_display},
    {"divide", "display perft counts to depth - 1 for each root move", 1, cmd_divide},
    {"easy", "turn pondering off", 2, cmd_easy},
    {"elo", "play at a set strength (1400 to 2600 Elo), at full strength (off), or show it", 0, cmd_elo},
    {"eval", "display the static evaluation for the current position", 0, cmd_eval},
    {"evalparam", "set an evaluation function parameter", 1, cmd_evalparam},
    {"evalfile", "load an evaluation network from a file (no file: the built-in evaluation)", 1, cmd_evalfile},
    {"exit", "exit VEK", 0, cmd_exit},
    {"find", "find the games of the PGN database by player, result, event, year or ECO", 0, cmd_find},
    {"first", "go to the start of the loaded game", 1, cmd_first},
    {"go", "set VEK to move", 2, cmd_go_xboard},
    {"goto", "go to the position after move N of the loaded game", 1, cmd_goto},
    {"hard", "turn pondering on", 0, cmd_hard},
    {"hash", "set the hash table size for the various hash tables", 0, cmd_hash},
    {"hashprobe", "display hash information for the current position", 0, cmd_hashprobe},
    {"help", "display a list of commands", 0, cmd_help},
    {"history", "display the move history of the current game", 0, cmd_history},
    {"flip", "flip the board position from rank 1 to 8, reversing colors to create a symmetric position", 1, cmd_flip},
    {"force", "set VEK to move for neither side", 1, cmd_force},
    {"level", "set the time control", 1, cmd_level},
    {"last", "go to the end of the loaded game", 1, cmd_last},
    {"list", "list games of the PGN database, a range at a time", 0, cmd_list},
    {"load", "load a specific game from the internal PGN database", 1, cmd_load},
    {"log", "set the file and the cap of the log, or show them", 0, cmd_log},
    {"mate", "search for a mate in N moves or fewer, without playing", 1, cmd_mate},
    {"moves", "display all legal moves", 0, cmd_moves},
    {"multipv", "set how many best lines each search shows (1 to 256), or show it", 0, cmd_multipv},
    {"new", "start a new game", 1, cmd_new},
    {"next", "go forward one move (or N plies) in the loaded game", 1, cmd_next},
    {"notation", "set the notation for displaying moves in coordinate, SAN, and LSAN.\n", 0, cmd_notation},
    {"omin", "(output minimum) set the minimum output limit in nodes", 0, cmd_omin},
    {"nopost", "turn search output off", 0, cmd_nopost},
    {"open", "open a PGN file into the internal database", 1, cmd_open},
    {"perf", nullptr, 1, cmd_perf},
    {"perft", nullptr, 1, cmd_perft},
    {"post", "turn search output on", 0, cmd_post},
    {"prev", "go back one move (or N plies) in the loaded game", 1, cmd_prev},
    {"save", "save the current game into a PGN file", 1, cmd_save},
    {"sd", "set VEK to think for a certain depth each move", 0, cmd_sd},
    {"searchmoves", "search only these moves in this position (none: all moves)", 1, cmd_searchmoves},
    {"setboard", "sets up a new FEN position", 1, cmd_setboard},
    {"setfen", "sets up a FEN position from a file, given a line number", 1, cmd_setfen},
    {"sort", "displays all moves for this position in a sorted order along with their scores", 0, cmd_sort},
    {"source", "read the contents of a file as if they were commands, then return to standard input", 0, cmd_source},
    {"st", "set VEK to think for a certain time each move", 0, cmd_st},
    {"syzygy", "use the Syzygy endgame tables of folders separated by ':', or show those in use", 1, cmd_syzygy},
    {"test", "run VEK on an EPD test suite", 1, cmd_test},
    {"testeval", "test the symmetry of VEK's eval", 1, cmd_testeval},
    {"threads", "search on this many threads (1 to 256), or show how many", 0, cmd_threads},
    {"tune", "Given a pgn file of good quality games, tune the evaluation function to best match the moves", 1, cmd_tune},
    {"uci", nullptr, 1, cmd_uci},
    {"undo", "undoes a move", 1, cmd_undo},
    {"variant", "show or set the variant: normal or chess960", 1, cmd_variant},
    {"verify", nullptr, 0, cmd_verify},
    {"wdl", "show the win, draw and loss rates with every score: on or off", 0, cmd_wdl},
    {"xboard", nullptr, 0, cmd_xboard},
    {"quit", "exit VEK", 0, cmd_exit},
    {nullptr, nullptr, 0, nullptr}};

// xboard table (MODE_XBOARD); no help texts.
static const COMMAND xboard_table[] = {
    {".", nullptr, 0, cmd_status},
    {"?", nullptr, 1, cmd_nothing},
    {"accepted", nullptr, 0, cmd_nothing},
    {"analyze", nullptr, 1, cmd_analyze},
    {"easy", nullptr, 0, cmd_easy},
    {"computer", nullptr, 0, cmd_nothing},
    {"force", nullptr, 1, cmd_force},
    {"go", nullptr, 0, cmd_go_xboard},
    {"hard", nullptr, 0, cmd_hard},
    {"ics", nullptr, 0, cmd_ics},
    {"level", nullptr, 0, cmd_level},
    {"new", nullptr, 1, cmd_new},
    {"nopost", nullptr, 0, cmd_nopost},
    {"otim", nullptr, 0, cmd_otim},
    {"ping", nullptr, 0, cmd_ping},
    {"post", nullptr, 0, cmd_post},
    {"protover", nullptr, 0, cmd_protover},
    {"quit", nullptr, 0, cmd_quit},
    {"random", nullptr, 0, cmd_nothing},
    {"rating", nullptr, 0, cmd_nothing},
    {"rejected", nullptr, 0, cmd_nothing},
    {"result", nullptr, 1, cmd_result},
    {"sd", nullptr, 0, cmd_sd},
    {"setboard", nullptr, 1, cmd_setboard},
    {"st", nullptr, 0, cmd_st},
    {"time", nullptr, 0, cmd_time},
    {"undo", nullptr, 1, cmd_undo},
    {"remove", nullptr, 1, cmd_remove},
    {"hint", nullptr, 0, cmd_hint},
    {"bk", nullptr, 0, cmd_bk},
    {"memory", nullptr, 1, cmd_memory},
    {"cores", nullptr, 0, cmd_cores},
    {"egtpath", nullptr, 0, cmd_egtpath},
    {"option", nullptr, 1, cmd_option},
    {"exclude", nullptr, 1, cmd_exclude},
    {"include", nullptr, 1, cmd_include},
    {"variant", nullptr, 1, cmd_variant},
    {nullptr, nullptr, 0, nullptr}};

// UCI table (MODE_UCI); no help texts.
static const COMMAND uci_table[] = {
    {"debug", nullptr, 0, cmd_nothing},
    {"display", nullptr, 0, cmd_display},  // as info string lines
    {"go", nullptr, 1, cmd_go_uci},  // a go during a search ends it first: one bestmove each
    {"isready", nullptr, 0, cmd_isready},
    {"ponderhit", nullptr, 0, cmd_ponderhit},
    {"position", nullptr, 1, cmd_position},
    {"quit", nullptr, 1, cmd_quit},
    {"setoption", nullptr, 1, cmd_setoption},  // a table must not change under a search
    {"stop", nullptr, 1, cmd_stop},
    {"ucinewgame", nullptr, 1, cmd_new},
    {nullptr, nullptr, 0, nullptr}};

// Analysis table (MODE_ANALYZE); no help texts.
static const COMMAND analysis_table[] = {
    {".", nullptr, 0, cmd_status},
    {"bk", nullptr, 0, cmd_nothing},
    {"display", nullptr, 0, cmd_display},
    {"exit", nullptr, 1, cmd_exit_analysis},
    {"hint", nullptr, 0, cmd_nothing},
    {"new", nullptr, 1, cmd_new},
    {"setboard", nullptr, 1, cmd_setboard},
    {"undo", nullptr, 1, cmd_undo},
    {"searchmoves", nullptr, 1, cmd_searchmoves},
    {"quit", nullptr, 0, cmd_quit},  // a GUI that closes during analysis
    {nullptr, nullptr, 0, nullptr}};

// xboard analysis table (MODE_XBOARD_ANALYZE): the analysis commands, and
// what XBoard sends while it analyses when the user changes a setting. A
// setting that must not change under a search (busy 1) stops the analysis,
// is applied, and the analysis starts again.
static const COMMAND xboard_analysis_table[] = {
    {".", nullptr, 0, cmd_status},
    {"bk", nullptr, 0, cmd_nothing},
    {"exit", nullptr, 1, cmd_exit_analysis},
    {"hint", nullptr, 0, cmd_nothing},
    {"new", nullptr, 1, cmd_new},
    {"setboard", nullptr, 1, cmd_setboard},
    {"undo", nullptr, 1, cmd_undo},
    {"quit", nullptr, 0, cmd_quit},
    {"exclude", nullptr, 1, cmd_exclude},
    {"include", nullptr, 1, cmd_include},
    {"ping", nullptr, 0, cmd_ping},
    {"option", nullptr, 1, cmd_option},
    {"memory", nullptr, 1, cmd_memory},
    {"egtpath", nullptr, 1, cmd_egtpath},
    {"cores", nullptr, 0, cmd_cores},
    {"post", nullptr, 0, cmd_post},
    {"nopost", nullptr, 0, cmd_nopost},
    {"easy", nullptr, 0, cmd_easy},
    {"hard", nullptr, 0, cmd_hard},
    {"level", nullptr, 0, cmd_level},
    {"st", nullptr, 0, cmd_st},
    {"sd", nullptr, 0, cmd_sd},
    {"time", nullptr, 0, cmd_time},
    {"otim", nullptr, 0, cmd_otim},
    {"accepted", nullptr, 0, cmd_nothing},
    {"rejected", nullptr, 0, cmd_nothing},
    {"random", nullptr, 0, cmd_nothing},
    {"computer", nullptr, 0, cmd_nothing},
    {"rating", nullptr, 0, cmd_nothing},
    {nullptr, nullptr, 0, nullptr}};

// Tuning table (MODE_TUNE): `exit` is always refused as busy while tuning runs,
// which is how the tuner learns that it is to stop.
static const COMMAND tune_table[] = {
    {"exit", "Exit the tuning process.", 1, cmd_nothing},
    {nullptr, nullptr, 0, nullptr}};

// Maps a mode to the table whose rows define the words accepted in it. The result points at a
// static array of this file, so it stays valid for the whole run and the caller frees nothing. No
// length comes with it: a reader walks the rows until `name` is nullptr, as cmd_help does, so each
// table has to keep its closing row. The mode is an argument and shell.mode is not read here;
// cmd_tune, for one, sets shell.mode first and calls session_install_commands after it, both on
// entering and on leaving.
const COMMAND *command_table_for_mode(int mode) {
    // The choice of table settles more than which words exist, because the same word can have
    // another busy flag or handler in each. `go` is refused while pondering in the console (2),
    // accepted at any time under xboard (0) and marked 1 under UCI, where it also runs cmd_go_uci
    // instead of cmd_go_xboard. A change to one row therefore leaves the other modes as they were,
    // and a command meant for several modes needs a row in each of their tables.
    switch (mode) {
    // `time` and `otim` have rows only here and in the xboard analysis table, so the console does
    // not know them. Several handlers are shared with the console and test shell.mode themselves:
    // cmd_setboard answers a bad position with `tellusererror` in the two xboard modes and with a
    // usage line elsewhere.
    case MODE_XBOARD: return xboard_table;
    // `ucinewgame` runs the same cmd_new as `new` does in other modes. That handler looks at
    // shell.mode and, under UCI, leaves chess960 and position_refused as they are, so the mode
    // must already be set when the row is dispatched.
    case MODE_UCI: return uci_table;
    // `exit` and `quit` differ here, while in the console both run cmd_exit: `exit` goes to
    // cmd_exit_analysis with busy flag 1, `quit` goes to cmd_quit, which ends the process, with
    // flag 0.
    case MODE_ANALYZE: return analysis_table;
    // Not a superset of the plain analysis table: `display` and `searchmoves` have no row here,
    // and `exclude` and `include` are added. Flags can also differ from those of the xboard table,
    // since a search is running: `egtpath` is 0 there but 1 here.
    case MODE_XBOARD_ANALYZE: return xboard_analysis_table;
    // The single row works only together with the engine state. tune_begin sets ENGINE_ANALYZING,
    // so `exit` with flag 1 is refused, session_dispatch returns something other than 0, and
    // tune_input_ends reports the end of tuning. With flag 0 the word would just run cmd_nothing.
    // Console words such as `perft` have no row, so typing one during a run cannot disturb the
    // replay of the games. tune_end sets ENGINE_IDLE again before cmd_tune goes back to the
    // console table.
    case MODE_TUNE: return tune_table;
    // Takes MODE_CONSOLE and every value without a case of its own, so the result is never nullptr
    // and cmd_help can read the first row without a test. The price is that a newly added mode
    // gets the console commands without any warning until it has a case here. cmd_help prints rows
    // in table order and skips those without a help text, so moving a console row also moves its
    // line in the help, and `perft` can be typed though it is not listed.
    default: return console_table;
    }
}
