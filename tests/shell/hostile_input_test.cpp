// Input from a GUI, a runner or a careless user: it runs no command, plays
// from no wrong position, sizes no table past what the process can have, and
// fills no disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "transcript.h"

static bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static long long file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// A `!` line runs the shell for a person (the console, its analysis mode,
// VEK.ini and what the console sources), never once a protocol has been
// entered, from wherever the line comes.
TEST(ShellEscape, OnlyBeforeAProtocol) {
    struct {
        const char *where, *ini, *sourced, *input;
        bool runs;
    } cases[] = {
        {"console", "", "", "!touch ran\nexit\n", true},
        {"console analysis", "", "", "analyze\n!touch ran\nexit\nexit\n", true},
        {"VEK.ini", "!touch ran\n", "", "exit\n", true},
        {"a file sourced from VEK.ini", "source more.txt\n", "!touch ran\n", "exit\n", true},
        {"xboard", "", "", "xboard\nprotover 2\n!touch ran\nquit\n", false},
        {"UCI", "", "", "uci\n!touch ran\nisready\nquit\n", false},
        {"UCI during a search", "", "", "uci\ngo infinite\n!touch ran\nstop\nisready\nquit\n", false},
        {"xboard analysis", "", "", "xboard\nprotover 2\nanalyze\n!touch ran\nexit\nquit\n", false},
        {"xboard during a search", "", "", "xboard\nprotover 2\nnew\nst 1\ngo\n!touch ran\n?\nquit\n", false},
        {"a file sourced after uci", "", "uci\n!touch ran\n", "source more.txt\nisready\nquit\n", false},
        {"VEK.ini after xboard", "xboard\n!touch ran\n", "", "quit\n", false},
    };
    for (auto &c : cases) {
        std::string dir = scratch_dir();
        if (*c.ini) write_file(dir, "VEK.ini", c.ini);
        if (*c.sourced) write_file(dir, "more.txt", c.sourced);
        TRANSCRIPT t = run_engine(c.input, dir);
        EXPECT_EQ(t.status, 0) << c.where << t.err;
        EXPECT_EQ(exists(dir + "/ran"), c.runs) << c.where << "\n" << t.out;
        if (!c.runs && std::string(c.where).find("xboard") == 0) {
            EXPECT_NE(t.out.find("Error (unknown command): !touch\n"), std::string::npos) << c.where << t.out;
        }
    }
}

// After a refused setboard xboard has no position to play: go and moves say
// why and play nothing, until new or a legal setboard.
TEST(XboardRefusedSetboard, NoMoveUntilAPositionIsSet) {
    const char *refused[] = {
        "setboard K7/8/8/8/8/8/8/k6P w - - 0 1",        // a pawn on the last rank
        "setboard 8/8/8/8/8/8/8/k7 w - - 0 1",          // no white king
        "setboard 4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",     // the side not to move in check
        "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP",  // fields missing
    };
    for (const char *setboard : refused) {
        TRANSCRIPT t = run_engine(std::string("xboard\nprotover 2\nnew\nforce\n") + setboard +
                                  "\nsd 3\ngo\ne4\nping 1\nnew\nsd 2\nforce\ne4\ngo\nping 2\n");
        EXPECT_EQ(t.status, 0) << setboard;
        std::string out = t.out;
        size_t pong = out.find("pong 1\n");
        ASSERT_NE(pong, std::string::npos) << setboard << out;
        std::string before = out.substr(0, pong);
        EXPECT_NE(before.find("tellusererror Illegal position\n"), std::string::npos) << setboard << out;
        EXPECT_NE(before.find("Error (no position: the last setboard was refused; send new or a legal setboard): go\n"),
                  std::string::npos)
            << setboard << out;
        EXPECT_NE(before.find("Illegal move (no position: the last setboard was refused): e4\n"), std::string::npos)
            << setboard << out;
        EXPECT_EQ(before.find("\nmove "), std::string::npos) << setboard << out;
        // After new the game is played again: a Black move after 1. e4.
        EXPECT_NE(out.find("\nmove ", pong), std::string::npos) << setboard << out;
    }
    // A legal setboard after a refused one is played from.
    TRANSCRIPT t = run_engine("xboard\nprotover 2\nnew\nforce\nsetboard 8/8/8/8/8/8/8/k7 w - - 0 1\n"
                              "setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\nsd 3\ngo\nping 1\n");
    EXPECT_NE(t.out.find("\nmove Ra8#\n"), std::string::npos) << t.out;
}

// The first illegal move of a UCI move list ends it: the GUI's log names the
// move and its place, and the position before it is searched.
TEST(UciMoveList, FirstIllegalMoveEndsTheList) {
    struct {
        const char *position, *told, *bestmove;
    } cases[] = {
        {"position startpos moves e2e4 e7e5 e1e3 g1f3", "illegal move e1e3 (move 3 of the list)",
         "bestmove [a-h][12][a-h][1-8]"},
        {"position startpos moves e2e4 e7e5 g1f3 xyz b8c6 moves b1c3", "illegal move xyz (move 4 of the list)",
         "bestmove [a-h][78][a-h][1-8]"},
        {"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1 moves a1a8 g8h8 a8a1", "illegal move g8h8 (move 2 of the list)",
         "bestmove \\(none\\)"},
    };
    for (auto &c : cases) {
        TRANSCRIPT t = run_engine(std::string("uci\n") + c.position + "\ngo depth 4\n");
        EXPECT_NE(t.out.find(std::string("info string ") + c.told + ": the position before it is searched\n"),
                  std::string::npos)
            << c.position << t.out;
        EXPECT_TRUE(std::regex_search(t.out, std::regex(c.bestmove))) << c.position << t.out;
    }
}

// A clock that cannot be read (negative time or increment, no number) is told
// in the GUI's log, and still gets a real search: the mate in one, never the
// first generated move.
TEST(UciClock, BadClocksStillSearch) {
    const char *gos[] = {"go wtime -1000", "go wtime 100 winc -100000", "go wtime 0 btime 0", "go movetime -5",
                         "go wtime abc btime 1000", "go movetime 1"};
    for (const char *go : gos) {
        TRANSCRIPT t = run_engine(std::string("uci\nposition fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n") + go + "\n");
        EXPECT_NE(t.out.find("bestmove a1a8"), std::string::npos) << go << t.out;
        if (std::string(go).find('-') != std::string::npos || std::string(go).find("abc") != std::string::npos) {
            EXPECT_TRUE(std::regex_search(t.out, std::regex("info string go [a-z]+ [-a-z0-9]+ is no clock value: read as")))
                << go << t.out;
        }
    }
}

// Sizes that overflow, are negative or pass the maximum are refused with a
// message in every protocol; any other is set and the size in force is told.
TEST(TableSizes, RefusedPastTheMaximumAndToldInForce) {
    TRANSCRIPT t = run_engine(
        "hash trans 9999999999999\nhash trans 65G\nhash pawn 99999999999999999999999K\nhash trans -5\n"
        "hash trans 1000\nhash trans 2M\nexit\n");
    EXPECT_NE(t.out.find("Too large a size for the trans hash: 9999999999999 (at most 64G): the table is left as it was.\n"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("Too large a size for the trans hash: 65G (at most 64G)"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Too large a size for the pawn hash: 99999999999999999999999K"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Usage: hash table_type size\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("trans hash size set to 1000 (992 in force)\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("trans hash size set to 2M\n"), std::string::npos) << t.out;
    EXPECT_EQ(occurrences(t.out, "set to 9999999999999"), 0) << t.out;

    t = run_engine("uci\nsetoption name Hash value 100000\nsetoption name Hash value -5\n"
                   "setoption name Hash value 99999999999999999999\nsetoption name Hash value 2\n"
                   "setoption name Ponder value maybe\nisready\n");
    EXPECT_NE(t.out.find("info string Hash: 100000 is no number from 1 to 65536: the option is left as it was\n"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("info string Hash: -5 is no number from 1 to 65536"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("info string Hash: 99999999999999999999 is no number"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("info string Ponder: maybe is neither true nor false"), std::string::npos) << t.out;
    EXPECT_EQ(occurrences(t.out, "info string Hash"), 3) << t.out;

    t = run_engine("xboard\nprotover 2\nmemory 99999999999999999999\nmemory 70000\nmemory -1\nmemory 8\nping 1\n");
    EXPECT_NE(t.out.find("Error (bad memory size): 99999999999999999999\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Error (memory size too large, at most 65538 MB): 70000\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Error (bad memory size): -1\n"), std::string::npos) << t.out;
    EXPECT_EQ(occurrences(t.out, "Error"), 3) << t.out;
}

// A machine whose limits the test gives (VEK_SYSTEM_ROOT): its cgroup (either
// version, the limit of a parent counts), its available memory and its
// address-space limit, each smaller than the tables asked for.
struct FAKE_MACHINE {
    std::string root;
};

static FAKE_MACHINE fake_machine(const std::string &cgroup_line, const std::string &limit_file,
                                 const std::string &limit, long long available_kb, const std::string &address_space) {
    FAKE_MACHINE m{scratch_dir()};
    std::string r = m.root;
    command_output("mkdir -p " + r + "/proc/self " + r + "/" + limit_file.substr(0, limit_file.rfind('/')));
    write_file(r, "proc/meminfo", "MemTotal:       99999999 kB\nMemAvailable:   " + std::to_string(available_kb) +
                                      " kB\n");
    write_file(r, "proc/self/status", "Name:\tvek\nVmSize:\t  307200 kB\nVmRSS:\t   20480 kB\n");
    write_file(r, "proc/self/cgroup", cgroup_line + "\n");
    write_file(r, limit_file, limit + "\n");
    write_file(r, "proc/self/limits",
               "Limit                     Soft Limit           Hard Limit           Units\n"
               "Max address space         " + address_space + "            unlimited            bytes\n");
    return m;
}

TEST(MemoryCheck, AgainstWhatTheProcessCanHave) {
    struct {
        const char *machine;
        FAKE_MACHINE m;
        const char *by;
    } cases[] = {
        {"cgroup v2, limit on the parent",
         fake_machine("0::/user.slice/vek", "sys/fs/cgroup/user.slice/memory.max", "1073741824", 50000000, "unlimited"),
         "the cgroup's memory limit"},
        {"cgroup v1", fake_machine("4:memory:/grp", "sys/fs/cgroup/memory/grp/memory.limit_in_bytes", "1073741824",
                                   50000000, "unlimited"),
         "the cgroup's memory limit"},
        {"available memory", fake_machine("0::/", "sys/fs/cgroup/memory.max", "max", 1048576, "unlimited"),
         "the memory available"},
        {"address space", fake_machine("0::/", "sys/fs/cgroup/memory.max", "max", 50000000, "1400000000"),
         "the address-space limit"},
    };
    for (auto &c : cases) {
        setenv("VEK_SYSTEM_ROOT", c.m.root.c_str(), 1);
        TRANSCRIPT t = run_engine("hash trans 4G\nhash trans 512M\nhash eval 700M\nuci\nsetoption name Hash value 4096\n"
                                  "setoption name Hash value 256\nucinewgame\nisready\n");
        unsetenv("VEK_SYSTEM_ROOT");
        EXPECT_EQ(t.status, 0) << c.machine;
        EXPECT_TRUE(std::regex_search(
            t.out, std::regex(std::string("Not enough memory for trans hash size 4G: about [0-9]+ MB can be had for it \\(") +
                              c.by + "\\); the table is left as it was.\n")))
            << c.machine << t.out;
        EXPECT_NE(t.out.find("trans hash size set to 512M\n"), std::string::npos) << c.machine << t.out;
        // The eval table would fit alone; beside the 512 MB table it does not.
        // (Mapped, the 512 MB would be in the address space the test gives.)
        if (std::string(c.by) != "the address-space limit") {
            EXPECT_NE(t.out.find("Not enough memory for eval hash size 700M"), std::string::npos) << c.machine << t.out;
        }
        EXPECT_TRUE(std::regex_search(t.out, std::regex("info string not enough memory for a hash of 4096 MB: about "
                                                        "[0-9]+ MB can be had for it \\(" +
                                                        std::string(c.by) + "\\); the table stays 512 MB\n")))
            << c.machine << t.out;
        EXPECT_EQ(occurrences(t.out, "hash of 256 MB"), 0) << c.machine << t.out;
        EXPECT_NE(t.out.find("readyok\n"), std::string::npos) << c.machine << t.out;
    }
}

// The log: capped with one older file, movable and stoppable from VEK.ini,
// the console and both protocols.
TEST(LogFile, CapRotationAndPlace) {
    std::string dir = scratch_dir();
    std::string input = "log size 4000\n";
    for (int i = 0; i < 400; i++) input += "display\n";
    input += "history\nexit\n";
    TRANSCRIPT t = run_engine(input, dir);
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("log cap set to 4000\n"), std::string::npos) << t.out;
    EXPECT_LE(file_size(dir + "/logfile.txt"), 4000);
    EXPECT_GT(file_size(dir + "/logfile.txt"), 0);
    EXPECT_LE(file_size(dir + "/logfile.txt.1"), 4000);
    EXPECT_GT(file_size(dir + "/logfile.txt.1"), 2000);
    EXPECT_NE(read_file(dir + "/logfile.txt").find("history\n"), std::string::npos);
    EXPECT_FALSE(exists(dir + "/logfile.txt.2"));

    // VEK.ini moves the log before it opens: the banner is in the new file.
    dir = scratch_dir();
    write_file(dir, "VEK.ini", "log vek.log\n");
    t = run_engine("display\nlog\nexit\n", dir);
    EXPECT_FALSE(exists(dir + "/logfile.txt"));
    std::string log = read_file(dir + "/vek.log");
    EXPECT_EQ(log.find("VEK Version "), 0u) << log;
    EXPECT_NE(log.find("display\n"), std::string::npos) << log;
    EXPECT_NE(t.out.find("log: vek.log, cap 10485760 bytes, then one older file vek.log.1\n"), std::string::npos) << t.out;

    // And stops it.
    dir = scratch_dir();
    write_file(dir, "VEK.ini", "log off\n");
    t = run_engine("display\nlog\nexit\n", dir);
    EXPECT_FALSE(exists(dir + "/logfile.txt"));
    EXPECT_NE(t.out.find("log: off\n"), std::string::npos) << t.out;

    // The options: a new file, none, and a file that cannot be a log.
    dir = scratch_dir();
    command_output("mkdir " + dir + "/folder");
    t = run_engine("uci\nsetoption name Log File value gui.log\nisready\nsetoption name Log File value folder\n"
                   "setoption name Log File value <empty>\nisready\nquit\n",
                   dir);
    EXPECT_NE(read_file(dir + "/logfile.txt").find("uci\n"), std::string::npos);
    std::string gui = read_file(dir + "/gui.log");
    EXPECT_NE(gui.find("readyok\n"), std::string::npos) << gui;
    EXPECT_EQ(gui.find("<empty>\nisready"), std::string::npos) << gui;
    EXPECT_NE(t.out.find("info string folder: not a regular file: the log is left as it was\n"), std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("option name Log File type string default logfile.txt\n"), std::string::npos) << t.out;
    t = run_engine("xboard\nprotover 2\noption Log File=xb.log\nping 1\n", dir);
    EXPECT_NE(t.out.find("feature option=\"Log File -file logfile.txt\"\n"), std::string::npos) << t.out;
    EXPECT_NE(read_file(dir + "/xb.log").find("pong 1\n"), std::string::npos);
}

// What XBoard sends while it analyses, when the user changes a setting, acts.
TEST(XboardAnalysis, SettingsActWhileAnalysing) {
    ENGINE e = engine_start();
    engine_send(e, "xboard\nprotover 2\npost\nanalyze\n");
    ASSERT_GE(engine_wait_for(e, "feature done=1\n", 5000), 0);
    usleep(300000);
    engine_send(e, "option Move Overhead=20\nmemory 16\negtpath syzygy /nonexistent-folder\ncores 1\nping 7\n");
    ASSERT_GE(engine_wait_for(e, "pong 7\n", 10000), 0) << e.out;
    usleep(500000);
    engine_send(e, "option No Such Option=3\nping 8\n");
    ASSERT_GE(engine_wait_for(e, "pong 8\n", 10000), 0) << e.out;
    engine_send(e, "exit\nquit\n");
    EXPECT_EQ(engine_finish(e), 0);
    EXPECT_EQ(e.out.find("Error (unknown command)"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("# "), std::string::npos) << e.out;  // the tables' report
    EXPECT_NE(e.out.find("Error (unknown option): No Such Option\n"), std::string::npos) << e.out;
    // The analysis goes on after the settings: search lines after the pong.
    size_t pong = e.out.find("pong 7\n");
    EXPECT_TRUE(std::regex_search(e.out.substr(pong), std::regex("\n[0-9]+ [+-]?[0-9]+ [0-9]+ [0-9]+ "))) << e.out;
}

// A reason about a long path stays whole: the path is shortened in its middle.
TEST(Messages, LongPathKeepsTheReason) {
    std::string path;
    for (int i = 0; i < 15; i++) path += "/" + std::string(200, 'a');
    path += "/net.vekn";
    TRANSCRIPT t = run_engine("uci\nsetoption name EvalFile value " + path + "\nsetoption name Book File value " + path +
                              "\nisready\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t.out, m, std::regex("info string (/[a/]+\\.\\.\\.[a/]+/net\\.vekn): file not found: the "
                                                       "evaluation in force stays\n")))
        << t.out.substr(0, 2000);
    EXPECT_LT(m[1].length(), 500);
    EXPECT_TRUE(std::regex_search(t.out, std::regex("cannot open the book file /[a/]+\\.\\.\\.[a/]+/net\\.vekn: the open book stays\n")));
}
