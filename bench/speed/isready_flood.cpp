// Latency of isready answers under a flood: starts a UCI engine, sends
// "go infinite", then N isready lines at once, and times every readyok from
// the moment the flood was written. Then "stop" and the time to its bestmove.
//   isready_flood <lines> <engine> [args...]
// Built and run by bench/speed/isready-flood.sh; seconds a run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Steady clock: only differences between two readings mean anything, and changes to the system
// time do not disturb them.
static double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct CHILD {
    int in, out;
    pid_t pid;
    std::string text;  // unread output
};

// Hands out a buffered line before looking at the clock, so text already received is returned even
// past the deadline. An unfinished line stays in `c.text` for the next call. False on timeout, end
// of output or a read error.
static bool read_line(CHILD &c, std::string *line, double deadline) {
    for (;;) {
        size_t nl = c.text.find('\n');
        if (nl != std::string::npos) {
            *line = c.text.substr(0, nl);
            c.text.erase(0, nl + 1);
            return true;
        }
        // The cast drops the fraction: with 0.8 ms left the wait is 0 and counts as expired.
        int wait = (int)(deadline - now_ms());
        if (wait <= 0) return false;
        pollfd p = {c.out, POLLIN, 0};
        if (poll(&p, 1, wait) <= 0) return false;
        char buf[65536];
        ssize_t n = read(c.out, buf, sizeof buf);
        if (n <= 0) return false;
        c.text.append(buf, (size_t)n);
    }
}

// A pipe may take only part of the text, so each write resumes at `done`.
static void send_all(CHILD &c, const std::string &s) {
    for (size_t done = 0; done < s.size();) {
        ssize_t n = write(c.in, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += (size_t)n;
    }
}

// Lines before the match are consumed and lost. One deadline covers them all, so a chatty engine
// cannot prolong the wait.
static bool wait_for(CHILD &c, const std::string &prefix, double timeout_ms) {
    double deadline = now_ms() + timeout_ms;
    std::string line;
    while (read_line(c, &line, deadline))
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s lines engine [args...]\n", argv[0]);
        return 2;
    }
    int lines = atoi(argv[1]);
    int to_child[2], from_child[2];
    if (pipe(to_child) || pipe(from_child)) return 1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 2);
        close(to_child[1]);
        close(from_child[0]);
        execvp(argv[2], argv + 2);
        // Reached only when execvp fails.
        _exit(127);
    }
    close(to_child[0]);
    // While this copy of the write end stayed open, read would never report end of output after
    // the engine exits.
    close(from_child[1]);
    // A write to an engine that has exited now returns -1, which ends send_all, instead of killing
    // this program. Set after the fork, since an ignored signal stays ignored through exec.
    signal(SIGPIPE, SIG_IGN);
    CHILD c = {to_child[1], from_child[0], pid, ""};
    send_all(c, "uci\n");
    if (!wait_for(c, "uciok", 10000)) {
        fprintf(stderr, "%s: no uciok\n", argv[2]);
        return 1;
    }
    send_all(c, "isready\n");
    // Takes this readyok out of the stream, so the flood's count does not include it.
    wait_for(c, "readyok", 10000);
    send_all(c, "position startpos\ngo infinite\n");
    usleep(500000);  // let the search get deep

    std::string flood;
    for (int i = 0; i < lines; i++) flood += "isready\n";
    // Read before the write, so every latency includes the time spent sending the flood.
    double start = now_ms();
    send_all(c, flood);
    std::vector<double> latency;
    std::string line;
    double deadline = start + 120000;
    // Search output between the answers is read and skipped.
    while ((int)latency.size() < lines && read_line(c, &line, deadline))
        if (line == "readyok") latency.push_back(now_ms() - start);
    double stop_sent = now_ms();
    send_all(c, "stop\n");
    bool answered = wait_for(c, "bestmove", 10000);
    double stop_ms = now_ms() - stop_sent;
    send_all(c, "quit\n");
    close(c.in);
    waitpid(pid, nullptr, 0);

    std::vector<double> sorted = latency;
    std::sort(sorted.begin(), sorted.end());
    // The rank is rounded down: for 1000 answers, 0.99 * 999 = 989.01 picks index 989.
    auto at = [&](double q) { return sorted.empty() ? 0.0 : sorted[(size_t)(q * (sorted.size() - 1))]; };
    printf("%-28s answered %d/%d  first %.1f ms  median %.1f ms  p99 %.1f ms  last %.1f ms  stop->bestmove %s%.1f ms\n",
           argv[2], (int)latency.size(), lines, at(0), at(0.5), at(0.99), sorted.empty() ? 0.0 : sorted.back(),
           answered ? "" : "(none) ", stop_ms);
    return 0;
}
