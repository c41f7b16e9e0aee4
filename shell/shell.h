#pragma once
// The shell state: protocol mode, what the engine is doing, and the input path.
//
// One global record, `shell`, lives for the whole run. Lines arrive in
// `input_line` from standard input (through the line reader of shell/input.h)
// or from a command file (VEK.ini, `source`); the dispatcher splits them with
// `tokenize` into `tokens` and calls the handler of the command table in force.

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
enum { MAX_TOKENS = LINE_MAX_CHARS / 2 + 2 };

struct SHELL_STATE {
    int mode;
    int engine_state;
    int engine_side;
    int game_over;
    int ponder_on;
    int post;
    int pending_ping;
    int ping_due;  // 1 while pending_ping waits for its answer: every number is a ping, 0 too
    int from_file;
    FILE *input_stream;  // a command file while from_file is 1; unused for standard input
    FILE *log_file;      // nullptr when logfile.txt could not be opened
    int stop_interval;
    char input_line[LINE_MAX_CHARS + 1];
};

extern SHELL_STATE shell;

extern char command_text[LINE_MAX_CHARS + 1];
extern char token_text[LINE_MAX_CHARS + 1];
extern char *tokens[MAX_TOKENS];
extern int token_count;

extern const char *VEK_VERSION;

void tokenize(const char *separators);
int dispatch(const char *line);
void install_commands();
void print_prompt();
int read_line();  // 1: a line is in input_line; ends the program at the end of standard input
// One line of standard input into input_line, logged; INPUT_TOO_LONG and
// INPUT_EOF (shell/input.h) leave input_line empty.
int read_standard_input_line();
// Leading decimal number of a word (0 if none), saturated at +-10^9 so that
// millisecond arithmetic on it cannot overflow.
long long read_number(const char *text);
void engine_init_tables();  // tables, keys and the command hash, without any output
void shell_init();
void main_loop();
int command_hash_slot(const char *name);  // may be negative: such a name is never found

// Process clock in milliseconds since start-up.
int clock_ms();
