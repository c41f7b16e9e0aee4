// Regular files only, bounded lines, and the reasons a file cannot be used.
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/input.h"
#include "base/print.h"

// Opens files by name, reads them line by line and turns failures into text. open_regular_file
// leaves its reason in errno, where print_file_error picks it up, so nothing that may change errno
// belongs between the two. FILE_NOT_REGULAR is negative and so cannot clash with a system error
// number. The reader's position and line count live in the caller's FILE_LINES.
const char *file_error_text(int err) {
    switch (err) {
    case ENOENT: return "file not found";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR:
    case FILE_NOT_REGULAR: return "not a regular file";
    default: return strerror(err);
    }
}

const char *file_system_error_text(int err) { return err == FILE_NOT_REGULAR ? "Not a regular file" : strerror(err); }

void print_file_error(const char *name) { print("%s: %s.\n", name, file_error_text(errno)); }

FILE *open_regular_file(const char *name, const char *mode) {
    int flags;
    switch (mode[0]) {
    case 'r': flags = strchr(mode, '+') ? O_RDWR : O_RDONLY; break;
    case 'a': flags = (strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: flags = (strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    }
    // Non-blocking while it is checked: opening a pipe would wait for a writer.
    int fd = open(name, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    // Checks the descriptor, not the name, so the file tested is the one opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        // Set after close, which may itself change errno.
        errno = FILE_NOT_REGULAR;
        return nullptr;
    }
    // Clears this one flag and keeps the others, such as O_APPEND.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fdopen(fd, mode);
    if (!f) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

int file_read_line(FILE_LINES *lines, char *line, size_t cap) {
    size_t n = 0;
    int c, too_long = 0;
    while ((c = getc(lines->file)) != EOF && c != '\n') {
        // Keeps room for the final 0: with cap 5, a fifth character sets too_long.
        if (n + 1 < cap)
            line[n++] = (char)c;
        else
            too_long = 1;
    }
    // A last line without a newline still counts as a line.
    if (c == EOF && n == 0 && !too_long) {
        line[0] = 0;
        return INPUT_EOF;
    }
    lines->number++;
    if (too_long) {
        if (lines->name) print("%s: line %i is longer than %i characters: skipped.\n", lines->name, lines->number, (int)(cap - 1));
        line[0] = 0;
        return INPUT_TOO_LONG;
    }
    while (n > 0 && line[n - 1] == '\r') n--;
    line[n] = 0;
    return INPUT_LINE;
}

std::string path_for_message(const char *path) {
    enum : size_t { WHOLE_MAX = 400, KEPT = 190 };
    size_t n = strlen(path);
    if (n <= WHOLE_MAX) return path;
    // 401 characters become 190 + 3 + 190 = 383.
    return std::string(path, KEPT) + "..." + std::string(path + n - KEPT, KEPT);
}
