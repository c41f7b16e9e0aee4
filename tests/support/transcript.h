#pragma once
// Runs the real engine binary in a scratch directory, feeds it lines on
// standard input and collects what it prints.

#include <string>
#include <vector>

struct TRANSCRIPT {
    std::string out;  // standard output
    std::string err;  // standard error
    int status;       // exit status, or -1 when it did not exit normally
    std::string dir;  // the scratch directory, kept for inspection of files
};

// A fresh empty directory under the system's temporary directory.
std::string scratch_dir();
// Writes `text` to dir/name.
void write_file(const std::string &dir, const std::string &name, const std::string &text);
std::string read_file(const std::string &path);
// What a shell command prints on standard output ("" when it cannot start).
std::string command_output(const std::string &command);
// The Debian packages a test reads, installed when missing; 0 when they cannot be had.
int have_packages(const std::string &packages);
// Runs the engine in `dir` (a new scratch directory when empty) with `input`
// on standard input; kills it after `timeout_seconds`.
TRANSCRIPT run_engine(const std::string &input, std::string dir = "", int timeout_seconds = 60);
// What start-up prints after the banner on a machine without the bitbase library.
#define NO_BITBASES_LINE "EgbbProbe failed to load! vekegbb.so\n"
// How many times `what` occurs in `text`.
int occurrences(const std::string &text, const std::string &what);
// The lines of `text`, without their line ends.
std::vector<std::string> lines_of(const std::string &text);
// The output with the banner and the start-up bitbase message removed.
std::string after_banner(const std::string &out);

// An engine process driven line by line, for tests that depend on timing.
struct ENGINE {
    int pid;
    int in_fd;
    int out_fd;
    std::string out;  // everything read so far
    std::string dir;
    int terminal;     // standard input is a pseudo-terminal
};

ENGINE engine_start(std::string dir = "");
// The same with standard input at a terminal (a pseudo-terminal without echo),
// as when a person types: there a waiting line interrupts a console search.
ENGINE engine_start_terminal(std::string dir = "");
void engine_send(ENGINE &e, const std::string &text);
// Reads until `pattern` occurs in the output at or after `from`; returns the
// milliseconds waited, or -1 after `timeout_ms`.
int engine_wait_for(ENGINE &e, const std::string &pattern, int timeout_ms, size_t from = 0);
// Closes standard input and waits for the exit; returns the status (-1: killed).
// At a terminal, lines not yet read are lost when the terminal closes, so the
// engine is first given a few seconds to end by itself.
int engine_finish(ENGINE &e, int timeout_ms = 30000);
