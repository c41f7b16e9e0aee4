/*
 * Runs the engine as a child process with its standard streams redirected, in two ways. The
 * one-shot way writes the whole input and collects both outputs in a single poll loop until they
 * close or time runs out. The interactive way hands back an ENGINE whose descriptors and growing
 * output text are shared by the send, wait and finish calls; finish must come last, since it
 * closes the descriptors and reaps the process. The rest are small helpers for scratch files,
 * shell commands and splitting or searching text.
 */
#include "transcript.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

std::string scratch_dir() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vek-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy. If it
    // fails, the result is /tmp itself, not a fresh directory.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    char *d = mkdtemp(buf.data());
    return d ? std::string(d) : std::string("/tmp");
}

void write_file(const std::string &dir, const std::string &name, const std::string &text) {
    std::ofstream f(dir + "/" + name, std::ios::binary);
    f << text;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string command_output(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

int have_packages(const std::string &packages) {
    // The names are passed unquoted, so a blank-separated list reaches the script as separate
    // arguments.
    std::string command = std::string(VEK_SOURCE_DIR) + "/tests/debian-packages.sh " + packages;
    return system(command.c_str()) == 0;
}

TRANSCRIPT run_engine(const std::string &input, std::string dir, int timeout_seconds) {
    TRANSCRIPT t{"", "", -1, dir.empty() ? scratch_dir() : dir};
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return t;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // A failed chdir or exec shows up as exit status 127. _exit keeps the child from running
        // the test program's exit handlers.
        if (chdir(t.dir.c_str()) != 0) _exit(127);
        execl(VEK_BINARY, VEK_BINARY, (char *)nullptr);
        _exit(127);
    }
    // The parent must drop its copies of the child's ends: while it held a write end of an output
    // pipe, reading that pipe would never reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Writing to an engine that has already exited then fails with EPIPE instead of killing the
    // test process.
    signal(SIGPIPE, SIG_IGN);
    // A blocking write of long input could stall here while the engine itself is stuck on a full
    // output pipe. Non-blocking, it takes what fits and the loop goes back to reading.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    bool in_open = true;
    if (input.empty()) {
        close(in_pipe[1]);
        in_open = false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    bool out_open = true, err_open = true;
    char buf[65536];
    while (out_open || err_open) {
        struct pollfd fds[3];
        int n = 0;
        // The poll set is rebuilt on each round from the streams still open; -1 marks one that is
        // left out.
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_i = n++; }
        if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_i = n++; }
        if (in_open) { fds[n] = {in_pipe[1], POLLOUT, 0}; in_i = n++; }
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            // The output gathered so far is kept, and death by signal turns into status -1 below.
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, n, left) < 0) continue;
        // Any event counts, not just POLLIN: on a hang-up, read returns the remaining data and
        // then 0, which closes the stream.
        if (out_i >= 0 && fds[out_i].revents) {
            ssize_t r = read(out_pipe[0], buf, sizeof buf);
            if (r > 0) t.out.append(buf, (size_t)r); else out_open = false;
        }
        if (err_i >= 0 && fds[err_i].revents) {
            ssize_t r = read(err_pipe[0], buf, sizeof buf);
            if (r > 0) t.err.append(buf, (size_t)r); else err_open = false;
        }
        if (in_i >= 0 && fds[in_i].revents) {
            ssize_t w = write(in_pipe[1], input.data() + written, input.size() - written);
            if (w > 0) written += (size_t)w;
            // On a real error, such as a closed pipe, the rest of the input is treated as written,
            // so the descriptor is closed just below.
            if (w < 0 && errno != EAGAIN) written = input.size();
            if (written >= input.size()) {
                close(in_pipe[1]);
                in_open = false;
            }
        }
    }
    if (in_open) close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

// The prefix is removed only when the banner and the bitbase message both match exactly; otherwise
// the output comes back unchanged.
std::string after_banner(const std::string &out) {
    const std::string banner = "VEK Version 0.9.1187 QX\n\n" + std::string(NO_BITBASES_LINE);
    return out.compare(0, banner.size(), banner) == 0 ? out.substr(banner.size()) : out;
}

// Standard input is a pipe, or with `terminal` the slave side of a
// pseudo-terminal without echo, which the engine takes for a person typing.
static ENGINE engine_spawn(std::string dir, int terminal) {
    ENGINE e{-1, -1, -1, "", dir.empty() ? scratch_dir() : dir, 0};
    int in_pipe[2] = {-1, -1}, out_pipe[2];
    int master = -1;
    const char *slave_name = nullptr;
    if (terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) || unlockpt(master) || !(slave_name = ptsname(master))) return e;
    } else if (pipe(in_pipe)) {
        return e;
    }
    if (pipe(out_pipe)) return e;
    // ptsname returns a pointer to static storage, so the path is copied before the fork.
    std::string slave_path = slave_name ? slave_name : "";
    pid_t pid = fork();
    if (pid == 0) {
        if (terminal) {
            setsid();
            // Not the controlling terminal: closing the master side then ends
            // input (a read error) instead of hanging the engine up.
            int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
            if (slave < 0) _exit(127);
            struct termios mode;
            if (tcgetattr(slave, &mode) == 0) {
                // With echo on, sent lines would come back on the master side, which is never read
                // here.
                mode.c_lflag &= ~(tcflag_t)(ECHO | ECHONL);
                tcsetattr(slave, TCSANOW, &mode);
            }
            dup2(slave, 0);
            close(slave);
            // If the child kept its own copy of the master, the parent's close could not end the
            // terminal's input. The pipe's write end is closed below for the same reason.
            close(master);
        } else {
            dup2(in_pipe[0], 0);
            close(in_pipe[1]);
        }
        dup2(out_pipe[1], 1);
        close(out_pipe[0]);
        if (chdir(e.dir.c_str()) != 0) _exit(127);
        execl(VEK_BINARY, VEK_BINARY, (char *)nullptr);
        _exit(127);
    }
    signal(SIGPIPE, SIG_IGN);
    if (!terminal) close(in_pipe[0]);
    close(out_pipe[1]);
    e.pid = pid;
    e.in_fd = terminal ? master : in_pipe[1];
    e.terminal = terminal;
    e.out_fd = out_pipe[0];
    return e;
}

ENGINE engine_start(std::string dir) { return engine_spawn(dir, 0); }

ENGINE engine_start_terminal(std::string dir) { return engine_spawn(dir, 1); }

void engine_send(ENGINE &e, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop carries on from there; an error
        // drops the rest silently.
        ssize_t w = write(e.in_fd, text.data() + done, text.size() - done);
        if (w <= 0) break;
        done += (size_t)w;
    }
}

int engine_wait_for(ENGINE &e, const std::string &pattern, int timeout_ms, size_t from) {
    auto start = std::chrono::steady_clock::now();
    char buf[65536];
    for (;;) {
        // The text already collected is searched before any reading, so a pattern that arrived
        // earlier returns at once. Searching the accumulated text also finds a pattern split
        // between two reads.
        if (e.out.find(pattern, from) != std::string::npos)
            return (int)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        int left = timeout_ms - (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
        if (left <= 0) return -1;
        struct pollfd p = {e.out_fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        ssize_t r = read(e.out_fd, buf, sizeof buf);
        // End of output also gives -1, without waiting for the timeout.
        if (r <= 0) return -1;
        e.out.append(buf, (size_t)r);
    }
}

int engine_finish(ENGINE &e, int timeout_ms) {
    char buf[65536];
    if (e.terminal) {
        // Up to three seconds for the engine to act on lines still queued in the terminal; its
        // output is collected meanwhile.
        auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
        for (;;) {
            int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(grace - std::chrono::steady_clock::now())
                           .count();
            if (left <= 0) break;
            struct pollfd p = {e.out_fd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            ssize_t r = read(e.out_fd, buf, sizeof buf);
            if (r <= 0) break;  // the engine has ended
            e.out.append(buf, (size_t)r);
        }
    }
    // This ends the engine's input. Output is still drained afterwards, so an engine printing its
    // last lines cannot block on a full pipe.
    close(e.in_fd);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                       .count();
        if (left <= 0) {
            kill(e.pid, SIGKILL);
            break;
        }
        struct pollfd p = {e.out_fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        ssize_t r = read(e.out_fd, buf, sizeof buf);
        if (r <= 0) break;
        e.out.append(buf, (size_t)r);
    }
    close(e.out_fd);
    int status = 0;
    waitpid(e.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A final line end adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

int occurrences(const std::string &text, const std::string &what) {
    int n = 0;
    // The search resumes one character after each match, so overlaps count: "aa" occurs twice in
    // "aaa".
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}
