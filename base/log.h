#pragma once
// The log: every line VEK reads on standard input and every line it prints,
// appended to a file in the working directory (logfile.txt unless set).
//
// The log has a cap (10 MB unless set): a write that would pass it first
// moves the file to NAME.1 (replacing the one there) and starts the file
// again, so a long session holds at most the cap twice, with its last lines.
// At start-up the log is held in memory until VEK.ini has been read, so that
// VEK.ini can move it (`log FILE`), size it or stop it (`log off`); the held
// lines then go to the file named last. A write that fails (a full disk)
// closes the log with one message on standard error.

#include <cstddef>
#include <cstdint>

enum : uint64_t { LOG_CAP_DEFAULT = 10u << 20 };
#define LOG_NAME_DEFAULT "logfile.txt"

// Start-up: writes are held in memory (up to 1 MB) until log_start.
void log_hold();
// Opens the log named last (unless stopped) and writes what was held; does
// nothing once started. Also run at exit, so a VEK.ini that quits is logged.
void log_start();
// The file the log goes to from now on ("": no log). Refused, with the log
// left as it was, when the file cannot be opened for appending or is no
// regular file; `why` then holds the reason.
bool log_use(const char *name, char *why, size_t why_size);
void log_set_cap(uint64_t bytes);  // 0: no cap
uint64_t log_cap();
const char *log_name();  // "" when there is no log
void log_bytes(const char *text, size_t len);
