#pragma once
// Opening and reading the files that commands name: only regular files are
// taken (a device, a pipe or a directory can block a reader or never end),
// lines are read up to the input layer's limit, and a failure says why.

#include <cstddef>
#include <cstdio>
#include <string>

// The reason a file could not be used when it is no regular file.
enum { FILE_NOT_REGULAR = -1 };

// "file not found", "permission denied", "not a regular file", or the
// system's text for any other error number.
const char *file_error_text(int err);

// fopen for a regular file only. Returns nullptr with errno set on failure
// (FILE_NOT_REGULAR for a device, pipe or directory); never blocks on a pipe.
FILE *open_regular_file(const char *name, const char *mode);

// The system's text for an error number, or "Not a regular file", for the
// messages written in the system's own form (the name, a colon, the reason).
const char *file_system_error_text(int err);

// A path as a message shows it: whole up to 400 characters, else its start
// and its end around "...", so that the reason after it is never cut off.
std::string path_for_message(const char *path);

// Prints "NAME: REASON.\n" for the errno of a failed open_regular_file.
void print_file_error(const char *name);

// A line reader over a file: one line into `line` (capacity `cap`), without
// its line end (LF, CR LF). A longer line is skipped to its end and reported
// as INPUT_TOO_LONG; INPUT_EOF at the end of the file (base/input.h).
struct FILE_LINES {
    FILE *file;
    const char *name;  // for the message about an overlong line; nullptr: no message
    int number;        // lines read so far
};

int file_read_line(FILE_LINES *lines, char *line, size_t cap);
