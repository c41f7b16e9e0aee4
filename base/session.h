#pragma once
// The session state: protocol mode, what the engine is doing, and the input path.
//
// One global record, `shell`, lives for the whole run and every floor reads
// it. Lines arrive in `input_line` from standard input (through the line
// reader of base/input.h) or from a command file (VEK.ini, `source`); the
// dispatcher of shell/ splits them into tokens (base/tokens.h) and calls the
// handler of the command table in force.

#include <cstdio>

enum {
    MODE_CONSOLE = 0,
    MODE_XBOARD = 1,
    MODE_UCI = 2,
    MODE_ANALYZE = 3,
    MODE_XBOARD_ANALYZE = 4,
    MODE_TUNE = 6
};

enum {
    ENGINE_IDLE = 0,
    ENGINE_THINKING = 1,
    ENGINE_PONDERING = 2,
    ENGINE_ANALYZING = 3,
    ENGINE_INFINITE = 4,
    ENGINE_TESTING = 5
};

// A GUI sends a whole game on one line, so lines are read whole up to this size.
enum { LINE_MAX_CHARS = 1 << 20 };
enum { PING_QUEUE_MAX = 1024 };

struct SHELL_STATE {
    int mode;
    int engine_state;
    int engine_side;
    int game_over;
    int ponder_on;
    int post;
    int pending_ping;  // the latest ping
    // Pings (UCI: isready) waiting for their answers, in the order they came:
    // every number is a ping, 0 too, and each one gets its own answer.
    int ping_due;
    int ping_queue[PING_QUEUE_MAX];
    int from_file;
    // Set once `xboard` or `uci` has been read: from then on input comes from
    // another program, and a `!` line is no longer a shell escape.
    int protocol_seen;
    FILE *input_stream;  // a command file while from_file is 1; unused for standard input
    FILE *log_file;      // nullptr when logfile.txt could not be opened
    int stop_interval;
    char input_line[LINE_MAX_CHARS + 1];
};

extern SHELL_STATE shell;

// The command dispatcher sits on the top floor (shell/), yet a search or a
// tuning run that polls input must hand it a waiting line. The shell fills
// these at start-up; until then a line is nothing (0) and no table changes.
struct SESSION_HOOKS {
    int (*dispatch)(const char *line);  // 0 not a command, 1 done, 2 refused as busy
    void (*install_commands)();         // the command table of shell.mode
};

extern SESSION_HOOKS session_hooks;

int session_dispatch(const char *line);
void session_install_commands();
