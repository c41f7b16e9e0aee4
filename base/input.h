#pragma once
// The line reader over standard input (file descriptor 0). It keeps its own
// buffer so that the main loop (blocking) and the search (polling) share one
// reader and no line is lost between them; stdio's buffer is never used on fd 0.

#include <cstddef>

enum { INPUT_LINE = 1, INPUT_EOF = 0, INPUT_TOO_LONG = 2 };

// Blocks until a whole line (or the end of input) is there. The newline and a
// carriage return before it are removed. A line longer than `cap` - 1 is
// discarded to its end and reported as INPUT_TOO_LONG.
int input_read_line(char *line, size_t cap);
// Non-blocking: 1 when a whole line is waiting, else 0.
int input_line_waiting();
// 1 once standard input has reached its end.
int input_at_eof();
// Forgets buffered input and a seen end of input, for a new reader on fd 0.
void input_reset();

// One line of standard input into shell.input_line, logged; INPUT_TOO_LONG
// (reported) and INPUT_EOF leave input_line empty.
int read_standard_input_line();
// The message for a line over LINE_MAX_CHARS, from any reader.
void input_report_too_long();
// 1 when standard input is a terminal (isatty(0)), read once at the first call and cached.
int input_is_terminal();
// Long commands (perft, divide, perf, test, testeval, tune) ask this as they
// go. At a terminal a typed line stops them: it waits in shell.input_line for
// the main loop, which takes it up next (so `exit` typed then ends the
// program). Fed from a script nothing stops them; the next line is read after.
int long_command_stopped();
// Marks shell.input_line as a line for the main loop to take up next, instead
// of being dropped with the command that was dispatched.
void keep_input_line();
// 1 once after a line was kept (the mark is cleared).
int take_kept_input_line();
