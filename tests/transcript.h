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
// Runs the engine in `dir` (a new scratch directory when empty) with `input`
// on standard input; kills it after `timeout_seconds`.
TRANSCRIPT run_engine(const std::string &input, std::string dir = "", int timeout_seconds = 60);
// The output with the banner line removed.
std::string after_banner(const std::string &out);
