// The match referee as a process owner: a referee that is stopped in the
// middle of a game takes both engines down, and with them what the engines'
// commands started, so a match that is called off leaves nothing running.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "transcript.h"

// An xboard engine that says it is ready, never moves, and has a child of its
// own; it notes both process numbers in files named after its first word.
static const char *STUCK_ENGINE =
    "echo $$ > \"$1\"\n"
    "sleep 300 &\n"
    "echo $! > \"$1.child\"\n"
    "echo 'feature done=1'\n"
    "wait\n";

static int pid_in(const std::string &path) {
    std::string s = read_file(path);
    return s.empty() ? 0 : atoi(s.c_str());
}

// Gone: no such process, or one that has ended and waits to be reaped.
static bool process_gone(int pid) {
    if (kill(pid, 0) != 0) return true;
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

static bool wait_until(int ms, auto done) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

TEST(Referee, AStoppedRefereeTakesItsEnginesDown) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::string dir = scratch_dir();
        write_file(dir, "stuck.sh", STUCK_ENGINE);
        std::string w = "sh " + dir + "/stuck.sh " + dir + "/w", b = "sh " + dir + "/stuck.sh " + dir + "/b";
        pid_t referee = fork();
        ASSERT_GE(referee, 0);
        if (referee == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
            execl(VEK_REFEREE, VEK_REFEREE, "--white", w.c_str(), "--black", b.c_str(), "--tc", "60+0", (char *)nullptr);
            _exit(127);
        }
        // Both engines are up once both have started their child.
        bool up = wait_until(10000, [&] { return pid_in(dir + "/w.child") && pid_in(dir + "/b.child"); });
        EXPECT_TRUE(up) << "signal " << sig;
        kill(referee, sig);
        int status = 0;
        waitpid(referee, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << " status " << status;
        for (const char *name : {"w", "b", "w.child", "b.child"}) {
            int pid = pid_in(dir + "/" + name);
            ASSERT_GT(pid, 0) << name;
            EXPECT_TRUE(wait_until(5000, [&] { return process_gone(pid); })) << "signal " << sig << ": " << name
                                                                            << " still runs";
            if (!process_gone(pid)) kill(pid, SIGKILL);
        }
    }
}

// A game from a set-up position at a fixed time a move: both engines get the
// position, the PGN carries it and counts the moves on from it.
TEST(Referee, FromAPositionAtAFixedTimeAMove) {
    std::string dir = scratch_dir();
    for (const char *side : {"w", "b"}) mkdir((dir + "/" + side).c_str(), 0755);
    std::string command = std::string("'") + VEK_REFEREE + "' --white '" VEK_BINARY "' --wdir " + dir +
                          "/w --black '" VEK_BINARY "' --bdir " + dir + "/b --fen '7k/8/6K1/8/8/8/8/R7 b - - 0 1'" +
                          " --movetime 1 --pgn " + dir + "/game.pgn --log " + dir + "/traffic.log";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = "";
    if (!fgets(line, sizeof line, p)) line[0] = 0;
    pclose(p);
    EXPECT_EQ(std::string(line), "result 1-0 plies 2 fault none reason mate\n");
    std::string pgn = read_file(dir + "/game.pgn");
    EXPECT_NE(pgn.find("[SetUp \"1\"]\n[FEN \"7k/8/6K1/8/8/8/8/R7 b - - 0 1\"]\n"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("\n1... Kg8 2. Ra8# 1-0"), std::string::npos) << pgn;
    std::string traffic = read_file(dir + "/traffic.log");
    EXPECT_NE(traffic.find("setboard 7k/8/6K1/8/8/8/8/R7 b - - 0 1"), std::string::npos);
    EXPECT_NE(traffic.find("st 1"), std::string::npos);
    EXPECT_EQ(traffic.find("time "), std::string::npos);
}
