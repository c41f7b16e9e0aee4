#pragma once
// The top floor: start-up, the main loop, the command hash and the dispatcher.
//
// The dispatcher looks the first word of a line up in the command table of
// `shell.mode` (base/session.h) and calls its handler with the words in
// `tokens` (base/tokens.h); a line that is no command is read as a move.

#include "base/session.h"
#include "base/tokens.h"

extern const char *VEK_VERSION;
// 1 after a position a GUI sent could not be set up (a UCI `position`, an
// xboard `setboard`), until one is: the engine then has no position of the
// GUI's to play from, and answers no move rather than one of another game.
extern int position_refused;

int dispatch(const char *line);
void install_commands();
void print_prompt();
int read_line();  // 1: a line is in input_line; ends the program at the end of standard input
void engine_init_tables();  // tables, keys and the command hash, without any output
void shell_init();
void main_loop();
// The search of the move the engine is to play or report: a game's timed
// search asks the book first, and a book move stands in pv[0][0] with no
// search behind it; every other search goes to the root at once.
void shell_search();
int command_hash_slot(const char *name);
// The command file whose lines are being read (VEK.ini, a `source` file), or
// nullptr while input comes from standard input.
const char *command_file_being_read();  // may be negative: such a name is never found
