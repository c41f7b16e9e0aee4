// The capped, rotated log file.
#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/session.h"

static std::string name = LOG_NAME_DEFAULT;  // "" = no log
static uint64_t cap = LOG_CAP_DEFAULT;
static uint64_t written = 0;  // bytes in the file now
static bool holding = false;
static std::string held;
enum : size_t { HELD_MAX = 1u << 20 };

// The file at `path` opened for appending, unbuffered, if it is a regular
// file (a device or a pipe must not take the log); its size in `size`.
static FILE *open_log_file(const std::string &path, uint64_t *size, int *err) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        *err = errno == EISDIR ? EINVAL : errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *err = EINVAL;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "a");
    if (!f) {
        *err = errno;
        close(fd);
        return nullptr;
    }
    setvbuf(f, nullptr, _IONBF, 0);
    *size = (uint64_t)st.st_size;
    return f;
}

static void close_log() {
    if (shell.log_file) fclose(shell.log_file);
    shell.log_file = nullptr;
}

static void write_through(const char *text, size_t len);

void log_hold() {
    holding = true;
    held.clear();
    static bool registered = false;
    if (!registered) atexit(log_start);
    registered = true;
}

void log_start() {
    if (!holding) return;
    holding = false;
    if (!name.empty()) {
        int err = 0;
        shell.log_file = open_log_file(name, &written, &err);
    }
    std::string text;
    text.swap(held);
    write_through(text.data(), text.size());
}

// The reason a log file was refused.
static void refusal(int err, char *why, size_t why_size) {
    snprintf(why, why_size, "%s", err == EINVAL ? "not a regular file" : strerror(err));
}

bool log_use(const char *new_name, char *why, size_t why_size) {
    FILE *f = nullptr;
    uint64_t size = 0;
    if (*new_name) {
        int err = 0;
        f = open_log_file(new_name, &size, &err);
        if (!f) {
            refusal(err, why, why_size);
            return false;
        }
    }
    name = new_name;
    if (holding) {
        // Opened at log_start; a bad name is told now, while it can be mended.
        if (f) fclose(f);
        return true;
    }
    close_log();
    shell.log_file = f;
    written = size;
    return true;
}

void log_set_cap(uint64_t bytes) { cap = bytes; }
uint64_t log_cap() { return cap; }
const char *log_name() { return name.c_str(); }

// The file moves to NAME.1 and starts again empty.
static void rotate() {
    close_log();
    std::string old = name + ".1";
    rename(name.c_str(), old.c_str());
    int err = 0;
    shell.log_file = open_log_file(name, &written, &err);
}

static void write_through(const char *text, size_t len) {
    if (!shell.log_file || len == 0) return;
    if (cap != 0 && written + len > cap) {
        if (written > 0) rotate();
        if (!shell.log_file) return;
        if (len > cap) len = (size_t)cap;  // one text longer than the cap keeps its start
    }
    if (fwrite(text, 1, len, shell.log_file) != len) {
        int err = errno;
        close_log();
        fprintf(stderr, "%s: %s: the log is off\n", name.c_str(), strerror(err));
        return;
    }
    written += len;
}

void log_bytes(const char *text, size_t len) {
    if (holding) {
        if (held.size() + len <= HELD_MAX) {
            held.append(text, len);
            return;
        }
        log_start();  // a VEK.ini that prints this much: the log starts where it is
    }
    write_through(text, len);
}
