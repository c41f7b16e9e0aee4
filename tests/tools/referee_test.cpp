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

// The referee's lines of one game: its result line, its PGN and its traffic.
struct REFEREE_GAME {
    std::string result, pgn, traffic;
};

static REFEREE_GAME referee_game(const std::string &options) {
    std::string dir = scratch_dir();
    for (const char *side : {"w", "b"}) mkdir((dir + "/" + side).c_str(), 0755);
    std::string command = std::string("'") + VEK_REFEREE + "' --wdir " + dir + "/w --bdir " + dir + "/b --pgn " + dir +
                          "/game.pgn --log " + dir + "/traffic.log " + options + " 2>&1";
    REFEREE_GAME g;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return g;
    char line[512];
    while (fgets(line, sizeof line, p)) g.result += line;
    pclose(p);
    g.pgn = read_file(dir + "/game.pgn");
    g.traffic = read_file(dir + "/traffic.log");
    return g;
}

// The moves of a PGN game: the lines after its tags.
static std::string pgn_moves(const std::string &pgn) {
    size_t blank = pgn.find("\n\n");
    return blank == std::string::npos ? "" : pgn.substr(blank + 2);
}

// At a fixed depth no clock is kept: an xboard engine gets "sd", a UCI engine
// "go depth", neither any time; the same engines play the same game twice.
TEST(Referee, AFixedDepthGameIsTheSameGameTwice) {
    const std::string options = std::string("--white '") + VEK_BINARY + "' --black '" VEK_BINARY "' --bproto uci" +
                                " --depth 3 --fen '8/8/8/4k3/8/8/8/KR6 w - - 0 1'";
    REFEREE_GAME first = referee_game(options), second = referee_game(options);
    EXPECT_EQ(first.result.rfind("result ", 0), 0u) << first.result;
    EXPECT_NE(first.result.find(" fault none "), std::string::npos) << first.result;
    EXPECT_NE(first.pgn.find("[TimeControl \"depth 3\"]"), std::string::npos) << first.pgn;
    EXPECT_NE(first.traffic.find("white > sd 3\n"), std::string::npos);
    EXPECT_NE(first.traffic.find("black > go depth 3\n"), std::string::npos);
    for (const char *clock : {" > time ", " > otim ", " > level ", "wtime", " > st "})
        EXPECT_EQ(first.traffic.find(clock), std::string::npos) << clock;
    EXPECT_FALSE(pgn_moves(first.pgn).empty()) << first.pgn;
    EXPECT_EQ(pgn_moves(first.pgn), pgn_moves(second.pgn));
    EXPECT_EQ(first.result, second.result);
}

// With a fixed time a move as well, both limits go to both kinds of engine.
TEST(Referee, AFixedDepthWithAFixedTimeAMoveSendsBoth) {
    REFEREE_GAME g = referee_game(std::string("--white '") + VEK_BINARY + "' --black '" VEK_BINARY "' --bproto uci" +
                                  " --depth 2 --movetime 1 --fen '7k/8/6K1/8/8/8/8/R7 b - - 0 1'");
    EXPECT_EQ(g.result, "result 1-0 plies 2 fault none reason mate\n");
    EXPECT_NE(g.traffic.find("white > st 1\n"), std::string::npos);
    EXPECT_NE(g.traffic.find("white > sd 2\n"), std::string::npos);
    EXPECT_NE(g.traffic.find("black > go depth 2 movetime 1000\n"), std::string::npos);
    EXPECT_NE(g.pgn.find("[TimeControl \"depth 2, 1s/move\"]"), std::string::npos) << g.pgn;
}

// A depth that is no number of plies is refused before any engine starts.
TEST(Referee, ABadDepthIsRefused) {
    for (const char *depth : {"0", "-3", "64", "4x", "deep"}) {
        std::string dir = scratch_dir();
        std::string command = std::string("'") + VEK_REFEREE + "' --white '" VEK_BINARY "' --black '" VEK_BINARY +
                              "' --depth " + depth + " --log " + dir + "/traffic.log 2>&1; echo status $?";
        FILE *p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char line[512];
        while (fgets(line, sizeof line, p)) out += line;
        pclose(p);
        EXPECT_NE(out.find("--depth wants a number of plies from 1 to 63"), std::string::npos) << depth << ": " << out;
        EXPECT_NE(out.find("status 2\n"), std::string::npos) << depth << ": " << out;
        EXPECT_EQ(read_file(dir + "/traffic.log").find(" > "), std::string::npos) << depth;
    }
}

// An xboard engine older than "sd" (it takes the line for a move) that
// answers ping: the referee finds the refusal before the game and says so.
static const char *ENGINE_WITHOUT_SD =
    "echo 'feature ping=1 done=1'\n"
    "while read -r line; do\n"
    "    case $line in\n"
    "    'sd '*) echo \"Illegal move: $line\" ;;\n"
    "    'ping '*) echo \"pong ${line#ping }\" ;;\n"
    "    quit) exit 0 ;;\n"
    "    esac\n"
    "done\n";

TEST(Referee, AnEngineWithoutAFixedDepthIsNamedAtTheStart) {
    std::string dir = scratch_dir();
    write_file(dir, "old.sh", ENGINE_WITHOUT_SD);
    REFEREE_GAME g = referee_game("--white 'sh " + dir + "/old.sh' --black '" VEK_BINARY "' --depth 3");
    EXPECT_EQ(g.result,
              "result 0-1 plies 0 fault refused-depth-white reason engine refused a fixed depth: Illegal move: sd 3\n");
    EXPECT_NE(g.traffic.find("white > ping 1\n"), std::string::npos) << g.traffic;
}

// Chess960: a UCI engine is given UCI_Chess960 and castles as the king taking
// its rook, an xboard engine is given `variant fischerandom` and castles as
// O-O-O; the game is judged on the referee's 960 board and saved as one.
TEST(Referee, Chess960CastlingInBothProtocols) {
    struct {
        const char *fen, *result, *castle_sent, *pgn_moves;
    } cases[] = {
        {"2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1", "result 1-0 plies 1 fault none reason mate\n",
         "white < move O-O-O\n", "1. O-O-O 1-0"},
        {"rk6/8/8/8/8/8/2P1P3/2RKR3 b a - 0 1", "result 0-1 plies 1 fault none reason mate\n",
         "black < bestmove b8a8", "1... O-O-O 0-1"},
    };
    for (auto &c : cases) {
        REFEREE_GAME g = referee_game(std::string("--white '") + VEK_BINARY + "' --black '" VEK_BINARY +
                                      "' --bproto uci --depth 3 --chess960 518 --fen '" + c.fen + "'");
        EXPECT_EQ(g.result, c.result) << c.fen << "\n" << g.traffic;
        EXPECT_NE(g.traffic.find(c.castle_sent), std::string::npos) << g.traffic;
        EXPECT_NE(g.traffic.find("black > setoption name UCI_Chess960 value true\n"), std::string::npos);
        EXPECT_NE(g.traffic.find("white > variant fischerandom\n"), std::string::npos);
        EXPECT_NE(g.pgn.find("[Variant \"Chess960\"]\n[SetUp \"1\"]\n"), std::string::npos) << g.pgn;
        EXPECT_NE(g.pgn.find(c.pgn_moves), std::string::npos) << g.pgn;
    }
    // A start position number outside 0..959 is refused before any engine starts.
    REFEREE_GAME bad = referee_game(std::string("--white '") + VEK_BINARY + "' --black '" VEK_BINARY +
                                    "' --chess960 960");
    EXPECT_NE(bad.result.find("--chess960 wants a start position number from 0 to 959, not 960"), std::string::npos)
        << bad.result;
}
