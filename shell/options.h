#pragma once
// The engine options a GUI can set: one table, announced to a UCI GUI as
// "option name ..." lines and to an xboard GUI as option= features, and set by
// `setoption` (UCI) or `option` (xboard).
//
// A row names the option, its kind and range, the protocols that see it and
// the routine that applies a new value. The default of every row is what VEK
// does when nobody sets it. Settings that a protocol has a command of its own
// for (xboard's `memory`, `hard`/`easy`, `cores`) are left out of that
// protocol's list. To add an option, add a row.

// A file is a string to UCI and a file chooser to xboard.
enum { OPTION_CHECK = 0, OPTION_SPIN = 1, OPTION_BUTTON = 2, OPTION_STRING = 3, OPTION_FILE = 4 };
enum { OPTION_UCI = 1, OPTION_XBOARD = 2 };

struct ENGINE_OPTION {
    const char *name;
    int type;
    int protocols;            // OPTION_UCI | OPTION_XBOARD: where it is announced and set
    const char *default_text;  // "true"/"false", a number, a text ("" = empty); unused by buttons
    int min, max;             // spin range
    // Applies a value already checked against the kind and range (a button
    // gets ""); says itself what went wrong, through option_error.
    void (*apply)(const char *value);
};

// Start-up: remembers the built-in evaluation weights, which an empty
// parameter file puts back.
void options_init();
// What a GUI that sets nothing gets, once, at its `uci` or `protover`: the
// transposition table at GUI_HASH_MB unless a command sized it, and the
// shipped strong set GUI_SET_NAME with its network unless a command named a
// parameter file or a network or changed a row. Says what it loaded, or why
// the built-in weights stay, in the protocol's form.
#define GUI_SET_NAME "strong-net.ini"
enum { GUI_HASH_MB = 16 };
void options_gui_defaults();
// The "option name ..." lines of `uci`, and the option= features of `protover`.
void options_announce_uci();
void options_announce_xboard();
// Sets an option by name (any case) from a protocol; 0 when there is no such
// option for the current protocol.
int option_set(const char *name, const char *value);
// A message about an option that could not be applied, in the current
// protocol's form.
void option_error(const char *format, const char *what);
// The transposition table at `megabytes` MB; 0 when the memory is not there.
int option_size_trans_table(long long megabytes);

enum { MULTI_PV_MAX = 256 };  // lines a search can show

void cmd_setoption();  // UCI
void cmd_option();     // xboard
void cmd_memory();     // xboard
void cmd_cores();      // xboard
void cmd_threads();    // console
void cmd_egtpath();    // xboard
void cmd_syzygy();     // console
void cmd_evalfile();   // console: evalfile [FILE]
void cmd_log();        // console: log [FILE | off | size N]
void cmd_multipv();    // console: multipv [N]
void cmd_wdl();        // console: wdl [on|off]
void cmd_elo();        // console: elo [N | off]
