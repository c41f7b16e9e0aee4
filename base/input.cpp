// Line reader over standard input with its own buffer.
#include "base/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/print.h"
#include "base/session.h"

enum { INPUT_BUFFER_SIZE = 2 * LINE_MAX_CHARS + 4096 };

static char in_buffer[INPUT_BUFFER_SIZE];
static size_t in_head = 0, in_tail = 0;
static int in_eof = 0;
static int in_skipping = 0;  // discarding the rest of an overlong line

// Reads whatever is available (blocking when `block` is set). 0 at end of input.
static int fill_buffer(int block) {
    if (in_eof) return 0;
    if (in_head > 0) {
        memmove(in_buffer, in_buffer + in_head, in_tail - in_head);
        in_tail -= in_head;
        in_head = 0;
    }
    if (in_tail == INPUT_BUFFER_SIZE) return 1;
    if (!block) {
        struct pollfd p = {0, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return 1;
    }
    for (;;) {
        ssize_t n = read(0, in_buffer + in_tail, INPUT_BUFFER_SIZE - in_tail);
        if (n > 0) {
            in_tail += (size_t)n;
            return 1;
        }
        if (n < 0 && errno == EINTR) continue;
        in_eof = 1;
        return 0;
    }
}

// Drops buffered bytes of an overlong line; clears the skip state at its newline.
static void skip_overlong() {
    char *nl = (char *)memchr(in_buffer + in_head, '\n', in_tail - in_head);
    if (nl) {
        in_head = (size_t)(nl - in_buffer) + 1;
        in_skipping = 0;
    } else {
        in_head = in_tail;
    }
}

// Takes one complete line out of the buffer if there is one.
static int take_line(char *line, size_t cap, int at_eof) {
    size_t avail = in_tail - in_head;
    char *start = in_buffer + in_head;
    char *nl = (char *)memchr(start, '\n', avail);
    size_t len;
    if (nl) {
        len = (size_t)(nl - start);
    } else if (avail >= cap) {
        in_skipping = 1;
        in_head = in_tail;
        return INPUT_TOO_LONG;
    } else if (at_eof && avail > 0) {
        len = avail;  // last line without its newline
    } else {
        return -1;
    }
    size_t consumed = nl ? len + 1 : len;
    if (len >= cap) {
        in_head += consumed;
        return INPUT_TOO_LONG;
    }
    if (len > 0 && start[len - 1] == '\r') len--;
    memcpy(line, start, len);
    line[len] = 0;
    in_head += consumed;
    return INPUT_LINE;
}

int input_read_line(char *line, size_t cap) {
    for (;;) {
        if (in_skipping) skip_overlong();
        if (!in_skipping) {
            int r = take_line(line, cap, in_eof);
            if (r >= 0) return r;
        }
        if (in_eof) return INPUT_EOF;
        fill_buffer(1);
    }
}

int input_line_waiting() {
    for (int round = 0; round < 2; round++) {
        if (in_skipping) skip_overlong();
        if (!in_skipping) {
            if (memchr(in_buffer + in_head, '\n', in_tail - in_head)) return 1;
            if (in_tail - in_head >= LINE_MAX_CHARS + 1) return 1;  // overlong: let the reader discard it
            if (in_eof && in_tail > in_head) return 1;  // the last line, without its newline
        }
        if (round == 0) fill_buffer(0);
    }
    return 0;
}

int input_at_eof() { return in_eof && in_head == in_tail; }

static int input_line_kept = 0;

void input_reset() {
    in_head = in_tail = 0;
    in_eof = 0;
    in_skipping = 0;
    input_line_kept = 0;
}

void input_report_too_long() {
    print("Line too long (more than %i characters): ignored.\n", (int)LINE_MAX_CHARS);
}

int read_standard_input_line() {
    int r = input_read_line(shell.input_line, sizeof shell.input_line);
    if (r == INPUT_LINE) {
        log_write(shell.input_line);
        log_write("\n");
        return r;
    }
    shell.input_line[0] = 0;
    if (r == INPUT_TOO_LONG) input_report_too_long();
    return r;
}

int input_is_terminal() {
    static int terminal = -1;
    if (terminal < 0) terminal = isatty(0) ? 1 : 0;
    return terminal;
}

void keep_input_line() { input_line_kept = 1; }

int take_kept_input_line() {
    int kept = input_line_kept;
    input_line_kept = 0;
    return kept;
}

int long_command_stopped() {
    if (input_line_kept) return 1;
    if (!input_is_terminal() || !input_line_waiting()) return 0;
    read_standard_input_line();  // at the end of input the main loop then ends the program
    input_line_kept = 1;
    return 1;
}
