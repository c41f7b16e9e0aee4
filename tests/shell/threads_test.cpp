// The search on several threads as GUIs and people set it: UCI Threads,
// xboard cores, the console's threads and bench's count, each refusing what
// is out of range; searches on four threads that end with a legal move and
// stop promptly; and one thread exactly as before.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/testsuite.h"
#include "search/threads.h"
#include "transcript.h"

// The move of the last "bestmove" line, "" when there is none.
static std::string best_move(const std::string &out) {
    size_t at = out.rfind("bestmove ");
    if (at == std::string::npos) return "";
    size_t end = out.find_first_of(" \n", at + 9);
    return out.substr(at + 9, end - at - 9);
}

// The move a text names in the position on the board, 0 for none.
static MOVE named_move(const std::string &text) {
    std::string copy = text;
    return (MOVE)parse_move(copy.data(), 0);
}

// Whether `move` (coordinates) is legal in the position after `moves` from the start.
static bool legal_after(const std::vector<std::string> &moves, const std::string &move) {
    set_position(nullptr);
    for (const std::string &m : moves) {
        MOVE parsed = named_move(m);
        if (!parsed) return false;
        make_move(parsed);
    }
    bool ok = !move.empty() && named_move(move) != 0;
    set_position(nullptr);
    return ok;
}

TEST(ThreadsOptions, AnnouncedAndRefusedOutOfRange) {
    TRANSCRIPT t = run_engine(
        "uci\nsetoption name Threads value 0\nsetoption name Threads value 257\nsetoption name Threads value x\n"
        "setoption name Threads value 256\nsetoption name Threads value 1\nisready\nquit\n");
    EXPECT_NE(t.out.find("option name Threads type spin default 1 min 1 max 256\n"), std::string::npos) << t.out;
    for (const char *v : {"0", "257", "x"})
        EXPECT_NE(t.out.find(std::string("info string Threads: ") + v +
                             " is no number from 1 to 256: the option is left as it was\n"),
                  std::string::npos)
            << v << "\n" << t.out;
    EXPECT_EQ(occurrences(t.out, "is no number from 1 to 256"), 3) << t.out;
    EXPECT_NE(t.out.find("readyok"), std::string::npos);
    EXPECT_EQ(t.status, 0);
}

TEST(ThreadsOptions, ConsoleCommandsAndTheirUsage) {
    struct CASE {
        const char *input;
        const char *expected;
    } cases[] = {
        {"threads\n", "threads 1\n"},
        {"threads 3\nthreads\n", "threads 3\nthreads 3\n"},
        {"threads 0\nthreads\n", "Usage: threads [count]\n(count: 1 to 256)\nthreads 1\n"},
        {"threads 257\n", "Usage: threads [count]\n(count: 1 to 256)\n"},
        {"threads 2x\n", "Usage: threads [count]\n(count: 1 to 256)\n"},
        {"threads 2 3\n", "Usage: threads [count]\n"},
        {"bench 0\n", "Usage: bench [threads]\n(threads: 1 to 256)\n"},
        {"bench two\n", "Usage: bench [threads]\n(threads: 1 to 256)\n"},
        {"bench 1 2\n", "Usage: bench [threads]\n"},
    };
    std::regex prompt("\\(vek\\)[0-9]+\\.+ ");
    for (const CASE &c : cases) {
        TRANSCRIPT t = run_engine(std::string(c.input) + "exit\n");
        std::string out = std::regex_replace(after_banner(t.out), prompt, "");
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.input << "\n" << out;
        EXPECT_EQ(t.status, 0) << c.input;
    }
}

TEST(ThreadsOptions, XboardCoresActsAndRefusesNonsense) {
    ENGINE e = engine_start();
    engine_send(e, "xboard\nprotover 2\ncores 0\ncores x\ncores\ncores 3\nnew\nsd 6\npost\ngo\n");
    ASSERT_GE(engine_wait_for(e, "move ", 60000), 0) << e.out;
    size_t at = e.out.find("move ");
    std::string move = e.out.substr(at + 5, e.out.find('\n', at) - at - 5);
    EXPECT_TRUE(legal_after({}, move)) << move;
    EXPECT_NE(e.out.find("feature smp=1\n"), std::string::npos);
    EXPECT_EQ(occurrences(e.out, "Error (bad number of cores)"), 3) << e.out;
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
}

// Searches on four threads: lines with scores, a legal move, in the start
// position and in a middle game, and under MultiPV and searchmoves.
TEST(ThreadsSearch, FourThreadsGiveLegalMovesAndScoredLines) {
    ENGINE e = engine_start();
    engine_send(e, "uci\nsetoption name Threads value 4\nisready\n");
    ASSERT_GE(engine_wait_for(e, "readyok", 30000), 0);
    const char *searches[] = {"position startpos moves e2e4 c7c5 g1f3\ngo depth 8\n",
                              "position startpos\ngo depth 7 searchmoves a2a3 h2h3\n",
                              "setoption name MultiPV value 3\nposition startpos moves d2d4\ngo depth 6\n"};
    std::vector<std::string> outs;
    for (const char *s : searches) {
        size_t from = e.out.size();
        engine_send(e, s);
        EXPECT_GE(engine_wait_for(e, "bestmove", 120000, from), 0) << s << e.out.substr(from);
        outs.push_back(e.out.substr(from));
    }
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_TRUE(legal_after({"e2e4", "c7c5", "g1f3"}, best_move(outs[0]))) << outs[0];
    EXPECT_NE(outs[0].find("info depth 8 "), std::string::npos) << outs[0];
    EXPECT_GE(occurrences(outs[0], " score cp "), 8) << outs[0];
    std::string searchmove = best_move(outs[1]);
    EXPECT_TRUE(searchmove == "a2a3" || searchmove == "h2h3") << outs[1];
    EXPECT_TRUE(legal_after({"d2d4"}, best_move(outs[2]))) << outs[2];
    EXPECT_TRUE(std::regex_search(outs[2], std::regex("info depth 6 seldepth [0-9]+ multipv 3 score cp -?[0-9]+ ")))
        << outs[2];
}

TEST(ThreadsSearch, StopIsPromptOnFourThreads) {
    ENGINE e = engine_start();
    engine_send(e, "uci\nsetoption name Threads value 4\nisready\n");
    ASSERT_GE(engine_wait_for(e, "readyok", 30000), 0);
    size_t from = e.out.size();
    engine_send(e, "position startpos\ngo infinite\n");
    ASSERT_GE(engine_wait_for(e, "info depth 5", 30000, from), 0) << e.out;
    engine_send(e, "isready\n");
    ASSERT_GE(engine_wait_for(e, "readyok", 5000, from), 0) << e.out;
    EXPECT_EQ(e.out.find("bestmove", from), std::string::npos) << "isready must not end the search";
    engine_send(e, "stop\n");
    // The sanitized engine is slow; a stop that waited for the helpers'
    // iterations would take far longer than this.
    int waited = engine_wait_for(e, "bestmove", 5000, from);
    EXPECT_GE(waited, 0) << e.out;
    std::string move = best_move(e.out);
    EXPECT_TRUE(legal_after({}, move)) << move;
    engine_send(e, "quit\n");
    EXPECT_EQ(engine_finish(e), 0);
}

// One thread is the engine as it was: after other counts, `threads 1` gives
// the same search, line for line and node for node, as never setting one.
TEST(ThreadsSearch, OneThreadIsTheOneThreadEngine) {
    const std::string search = "easy\nsd 7\nsetboard r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq -\n"
                               "post\ngo\nexit\n";
    // The console's time column and the rates change from run to run.
    std::regex times("[0-9]+:[0-9.]+|[0-9]+\\.[0-9]+s?  |time=[0-9.:]+|nps=[0-9]+|soft=[^ ]+|hard=[^ \n]+|us=[^ ]+|them=[^)]+");
    TRANSCRIPT plain = run_engine(search);
    TRANSCRIPT after = run_engine("threads 3\nthreads 1\n" + search);
    std::string a = after_banner(plain.out), b = after_banner(after.out);
    size_t cut = b.find("threads 1\n");
    ASSERT_NE(cut, std::string::npos) << b;
    b = b.substr(cut + 10);
    // The prompts before the two thread lines are gone with them.
    std::string a_tail = a.substr(a.find("Depth"));
    std::string b_tail = b.substr(b.find("Depth"));
    EXPECT_EQ(std::regex_replace(a_tail, times, "T"), std::regex_replace(b_tail, times, "T"));
    EXPECT_NE(a_tail.find("search: nodes="), std::string::npos) << a;
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(after.status, 0);
}

// Each helper's records and caches count in the memory check: on a machine
// whose cgroup gives the process 256 MB, a hundred threads are refused and
// four are had, and beside four threads' evaluation caches a size that one
// thread's cache could have is refused.
TEST(ThreadsMemory, HelpersCountInTheMemoryCheck) {
    std::string root = scratch_dir();
    command_output("mkdir -p " + root + "/proc/self " + root + "/sys/fs/cgroup");
    write_file(root, "proc/meminfo", "MemTotal:       99999999 kB\nMemAvailable:   50000000 kB\n");
    write_file(root, "proc/self/status", "Name:\tvek\nVmSize:\t  307200 kB\nVmRSS:\t   20480 kB\n");
    write_file(root, "proc/self/cgroup", "0::/\n");
    write_file(root, "sys/fs/cgroup/memory.max", "268435456\n");
    write_file(root, "proc/self/limits",
               "Limit                     Soft Limit           Hard Limit           Units\n"
               "Max address space         unlimited            unlimited            bytes\n");
    setenv("VEK_SYSTEM_ROOT", root.c_str(), 1);
    TRANSCRIPT t = run_engine("threads 100\nthreads\nthreads 4\nhash eval 56M\nthreads 1\nhash eval 56M\nexit\n");
    unsetenv("VEK_SYSTEM_ROOT");
    std::string out = after_banner(t.out);
    EXPECT_NE(out.find("Not enough memory for 100 threads: 1 kept.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("threads 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("threads 4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Not enough memory for eval hash size 56M"), std::string::npos) << out;
    EXPECT_NE(out.find("eval hash size set to 56M"), std::string::npos) << out;
    EXPECT_EQ(t.status, 0);
}
