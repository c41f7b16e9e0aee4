// Hostile files and long commands, through the real binary: every file reader
// refuses what is no regular file and skips overlong lines, a command file
// cannot source itself forever, `save` never glues a game onto the last line
// of a file, PGN line ends of every system read alike, and the long commands
// stop on a line typed at a terminal yet run to their end from a script.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "base/files.h"
#include "base/session.h"
#include "transcript.h"

static const char START[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
static const char MATE_GAME[] =
    "[Event \"first\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0";

// Each hostile file with the commands run on it and what the engine must say
// (on standard output, or standard error for the readers that report there).
TEST(HostileFiles, EachReaderAnswers) {
    std::string big(LINE_MAX_CHARS + 1, 'x');
    struct CASE {
        const char *name;
        std::string file_name, file, input;
        std::string out_has, err_has;  // empty: not checked
    } cases[] = {
        {"open of a device", "", "", "open /dev/zero\n", "/dev/zero: not a regular file.\n", ""},
        {"open of a directory", "", "", "open .\n", ".: not a regular file.\n", ""},
        {"setfen of a device", "", "", "setfen /dev/zero 2\n", "", "/dev/zero: Not a regular file\n"},
        {"source of a device", "", "", "source /dev/zero\n", "", "/dev/zero: Not a regular file\n"},
        {"test of a device", "", "", "test /dev/zero 10\n", "", "/dev/zero: Not a regular file\n"},
        {"testeval of a device", "", "", "testeval /dev/zero\n", "", "/dev/zero: Not a regular file\n"},
        {"bookl of a device", "", "", "bookl /dev/zero\n", "/dev/zero: not a regular file.\n", ""},
        {"save onto a directory", "", "", "save .\n", ".: not a regular file.\n", ""},
        {"a missing file", "", "", "open none.pgn\n", "none.pgn: file not found.\n", ""},
        {"setfen past an overlong line", "p.epd", big + "\n" + START + " bm e4;\n", "setfen p.epd 1\nsetfen p.epd 2\nd4\n",
         "p.epd: line 1 is longer than 1048576 characters: position not set.\n", ""},
        {"source past an overlong line", "c.ini", big + "\nomin 7\n", "source c.ini\n",
         "c.ini: line 1 is longer than 1048576 characters: skipped.\nOutput minimum set at 7 nodes.\n", ""},
        {"testeval past an overlong line", "e.epd", big + "\n" + START + " bm e4; id start;\n", "testeval e.epd\n",
         "e.epd: line 1 is longer than 1048576 characters: skipped.\nscore=1/1 100.0%\n", ""},
        {"test past an overlong line", "t.epd", big + "\n" + START + " bm e4; id start;\n", "test t.epd 20\n",
         "t.epd: line 1 is longer than 1048576 characters: skipped.\n", ""},
        {"testeval counts positions only", "e.epd",
         std::string("# a comment\n\n   \n") + START + " bm e4; id start;\n", "testeval e.epd\n", "score=1/1 100.0%\n",
         ""},
        {"a PGN without a final line end", "g.pgn", MATE_GAME, "open g.pgn\nload 1\n",
         "1 games loaded.\n", ""},
    };
    for (const CASE &c : cases) {
        std::string dir = scratch_dir();
        if (!c.file_name.empty()) write_file(dir, c.file_name, c.file);
        TRANSCRIPT t = run_engine(c.input + "exit\n", dir, 60);
        EXPECT_EQ(t.status, 0) << c.name;
        if (!c.out_has.empty()) {
            EXPECT_NE(t.out.find(c.out_has), std::string::npos) << c.name << "\n" << t.out.substr(0, 2000);
        }
        if (!c.err_has.empty()) {
            EXPECT_NE(t.err.find(c.err_has), std::string::npos) << c.name << "\n" << t.err;
        }
        EXPECT_EQ(t.out.find("ERROR"), std::string::npos) << c.name;
    }
}

// A named pipe with no writer would block a reader that opened it: every
// reader refuses it at once.
TEST(HostileFiles, NamedPipeNeverBlocks) {
    std::string dir = scratch_dir();
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    auto start = std::chrono::steady_clock::now();
    TRANSCRIPT t = run_engine("open fifo\nsource fifo\nsetfen fifo 1\ntesteval fifo\nbookl fifo\nsave fifo\nexit\n", dir, 30);
    EXPECT_EQ(t.status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(occurrences(t.out, "fifo: not a regular file.\n"), 3) << t.out;
    EXPECT_EQ(occurrences(t.err, "fifo: Not a regular file\n"), 3) << t.err;
}

TEST(HostileFiles, ReasonsOfAFailedOpen) {
    EXPECT_STREQ(file_error_text(ENOENT), "file not found");
    EXPECT_STREQ(file_error_text(EACCES), "permission denied");
    EXPECT_STREQ(file_error_text(FILE_NOT_REGULAR), "not a regular file");
    EXPECT_STREQ(file_error_text(EISDIR), "not a regular file");
    std::string dir = scratch_dir();
    write_file(dir, "locked.pgn", MATE_GAME);
    chmod((dir + "/locked.pgn").c_str(), 0);
    std::string out;
    if (geteuid() != 0) {
        out = run_engine("open locked.pgn\nsave locked.pgn\nexit\n", dir).out;
    } else {
        // The superuser may read a file of mode 0, so the engine runs as nobody.
        write_file(dir, "input.txt", "open locked.pgn\nsave locked.pgn\nexit\n");
        chmod(dir.c_str(), 0777);
        std::string command = "cd '" + dir + "' && setpriv --reuid=65534 --regid=65534 --clear-groups " +
                              VEK_BINARY + " < input.txt 2>&1";
        FILE *p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        if (pclose(p) != 0 && out.find("VEK Version") == std::string::npos)
            GTEST_SKIP() << "cannot run the engine as another user: " << out;
    }
    EXPECT_EQ(occurrences(out, "locked.pgn: permission denied.\n"), 2) << out;
}

// A command file that sources itself, or two that source each other, end
// after a fixed depth with a message naming the file; so does a VEK.ini.
TEST(HostileFiles, SourceLoopsEnd) {
    std::string dir = scratch_dir();
    write_file(dir, "self.ini", "omin 7\nsource self.ini\n");
    write_file(dir, "a.ini", "omin 8\nsource b.ini\n");
    write_file(dir, "b.ini", "omin 9\nsource a.ini\n");
    TRANSCRIPT t = run_engine("source self.ini\nsource a.ini\nexit\n", dir, 30);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(occurrences(t.out, "Output minimum set at 7 nodes."), 16) << t.out;
    EXPECT_EQ(occurrences(t.out, "self.ini: not read: more than 16 command files sourced one from another.\n"), 1);
    EXPECT_EQ(occurrences(t.out, "Output minimum set at 8 nodes.") + occurrences(t.out, "Output minimum set at 9 nodes."),
              16);
    EXPECT_EQ(occurrences(t.out, "a.ini: not read: more than 16 command files sourced one from another.\n"), 1);

    std::string ini = scratch_dir();
    write_file(ini, "VEK.ini", "source VEK.ini\n");
    t = run_engine("xboard\nprotover 2\nping 5\nquit\n", ini, 30);
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("VEK.ini: not read: more than 16 command files"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("pong 5\n"), std::string::npos) << t.out;
}

// `save` onto a file whose last line has no line end starts its game on a
// line of its own: both games are there to open and load.
TEST(HostileFiles, SaveStartsOnAFreshLine) {
    for (const char *ending : {"", "\n", "\r", "\r\n"}) {
        std::string dir = scratch_dir();
        write_file(dir, "g.pgn", std::string(MATE_GAME) + ending);
        TRANSCRIPT t = run_engine(std::string("setboard ") + START + "\nd4\nd5\nsave g.pgn\nopen g.pgn\nload 1\nhistory\nload 2\nhistory\nexit\n", dir);
        std::string file = read_file(dir + "/g.pgn");
        EXPECT_EQ(file.substr(0, sizeof MATE_GAME - 1), MATE_GAME) << "ending " << (int)strlen(ending);
        EXPECT_NE(t.out.find("2 games loaded.\n"), std::string::npos) << t.out;
        EXPECT_NE(t.out.find("1. e4\te5\n2. Qh5\tNc6\n3. Bc4\tNf6\n4. Qxf7#\n"), std::string::npos) << t.out;
        EXPECT_NE(t.out.find("1. d4\td5\n"), std::string::npos) << t.out;
    }
}

// LF, CR, CR LF and LF CR all end a line: the same two games read alike.
TEST(HostileFiles, PgnLineEndsOfEverySystem) {
    const std::string games = std::string(MATE_GAME) + "\n\n[Event \"second\"]\n[Result \"*\"]\n\n1. d4 d5\n2. c4 *\n";
    for (const char *end : {"\n", "\r", "\r\n", "\n\r"}) {
        std::string text;
        for (char ch : games) text += ch == '\n' ? std::string(end) : std::string(1, ch);
        std::string dir = scratch_dir();
        write_file(dir, "g.pgn", text);
        TRANSCRIPT t = run_engine("open g.pgn\nload 1\nhistory\nload 2\nhistory\nexit\n", dir);
        std::string shown = std::string(end) == "\n" ? "LF" : std::string(end) == "\r" ? "CR" : std::string(end) == "\r\n" ? "CRLF" : "LFCR";
        EXPECT_NE(t.out.find("2 games loaded.\n"), std::string::npos) << shown << t.out;
        EXPECT_NE(t.out.find("4. Qxf7#\n"), std::string::npos) << shown << t.out;
        EXPECT_NE(t.out.find("1. d4\td5\n2. c4\n"), std::string::npos) << shown << t.out;
    }
}

// A refused FEN tag skips its game with a message; the book built from the
// file holds only the games that were replayed from their own positions.
TEST(HostileFiles, RefusedFenTagSkipsTheGame) {
    std::string dir = scratch_dir();
    write_file(dir, "g.pgn",
               "[Event \"bad\"]\n[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n"
               "[Event \"good\"]\n[Result \"1-0\"]\n\n1. d4 d5 1-0\n");
    TRANSCRIPT t = run_engine("open g.pgn\nload 1\nbookc g.pgn b.bin 1 10 -1\nbookl b.bin\nnew\nbookp\nexit\n", dir);
    EXPECT_EQ(occurrences(t.out, "Game 1 skipped: its FEN tag is refused.\n"), 2) << t.out;  // load and bookc
    EXPECT_NE(t.out.find("d4: games=1 winp=100.0%"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("e4: games="), std::string::npos) << t.out;
}

// A game longer than the game stack loads cut, says so, and is saved as an
// unfinished game rather than as if it were whole.
TEST(HostileFiles, GameCutAtTheStackSize) {
    std::string moves;
    for (int n = 1; n <= 5000; n++) moves += std::to_string(n) + (n % 2 ? ". Nf3 Nf6 " : ". Ng1 Ng8\n");
    std::string dir = scratch_dir();
    write_file(dir, "long.pgn", "[Event \"long\"]\n[Result \"1/2-1/2\"]\n\n" + moves + "1/2-1/2\n");
    TRANSCRIPT t = run_engine("open long.pgn\nload 1\nsave cut.pgn\nexit\n", dir, 120);
    EXPECT_NE(t.out.find("Game 1 is longer than 7680 plies: only the first 7680 are loaded.\n"), std::string::npos)
        << t.out.substr(0, 2000);
    std::string saved = read_file(dir + "/cut.pgn");
    EXPECT_NE(saved.find("[Result \"*\"]\n"), std::string::npos);
    EXPECT_NE(saved.find("{the game goes on: only its first moves were loaded} *\n"), std::string::npos);
    EXPECT_EQ(saved.find("1/2-1/2"), std::string::npos);
}

// test, testeval and tune set up positions of their own; the game in
// progress is on the board again when they end.
TEST(HostileFiles, SuitesPutTheGameBack) {
    std::string dir = scratch_dir();
    write_file(dir, "s.epd", std::string(START) + " bm e4; id start;\n");
    write_file(dir, "t.pgn",
               "[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n");
    // Read from VEK.ini, no line waits on standard input while they run.
    for (const char *command : {"testeval s.epd\n", "test s.epd 20\n", "tune t.pgn\n"}) {
        write_file(dir, "VEK.ini", std::string("setboard ") + START + "\ne4\ne5\n" + command + "history\n");
        TRANSCRIPT t = run_engine("", dir, 60);
        EXPECT_NE(t.out.find("1. e4\te5\n(vek)2. "), std::string::npos) << command << t.out;
    }
}

// bookc and tune replay the games of another file; the game on the board
// keeps its own tags and stays the loaded game, so `save` writes it whole.
TEST(HostileFiles, ReplaysKeepTheLoadedGamesTags) {
    std::string dir = scratch_dir();
    write_file(dir, "g.pgn",
               "[Event \"Loaded\"]\n[White \"Alpha\"]\n[Black \"Beta\"]\n[Result \"1-0\"]\n[PlyCount \"3\"]\n\n"
               "1. e4 e5 2. Nf3 1-0\n");
    write_file(dir, "t.pgn",
               "[White \"Other\"]\n[Black \"Side\"]\n[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n");
    for (const char *command : {"bookc t.pgn b.bin 1 10 0\n", "tune t.pgn\n"}) {
        write_file(dir, "VEK.ini", std::string("open g.pgn\nload 1\n") + command + "save out.pgn\n");
        unlink((dir + "/out.pgn").c_str());
        run_engine("", dir, 60);
        std::string saved = read_file(dir + "/out.pgn");
        EXPECT_NE(saved.find("[Event \"Loaded\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
                             "[White \"Alpha\"]\n[Black \"Beta\"]\n[Result \"1-0\"]\n"),
                  std::string::npos)
            << command << saved;
        EXPECT_NE(saved.find("[PlyCount \"3\"]"), std::string::npos) << command << saved;
        EXPECT_NE(saved.find("1.e4 e5 2.Nf3 1-0"), std::string::npos) << command << saved;
    }
}

// A line of the longest text print handles: a principal variation or an
// EPD id past the old 511-character limit comes out whole.
TEST(HostileFiles, LongLinesArePrintedWhole) {
    std::string dir = scratch_dir();
    std::string id(600, 'i');
    write_file(dir, "s.epd", std::string(START) + " bm e4; id " + id + ";\n");
    TRANSCRIPT t = run_engine("test s.epd 20\nevalparam 24 32767\neval\nexit\n", dir, 60);
    EXPECT_NE(t.out.find("id=" + id + "; bm="), std::string::npos) << t.out.substr(0, 2000);
    EXPECT_EQ(t.out.find("ERROR"), std::string::npos);
    EXPECT_EQ(t.out.find("#0"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("--1"), std::string::npos) << t.out;
}

// From a script, the long commands run to their end though the next line
// is already waiting.
TEST(LongCommands, ScriptedRunToTheirEnd) {
    std::string dir = scratch_dir();
    std::string suite;
    for (int n = 0; n < 200; n++) suite += std::string(START) + " bm e4; id p" + std::to_string(n) + ";\n";
    write_file(dir, "s.epd", suite);
    TRANSCRIPT t = run_engine("perft 4\ndivide 3\nperf 300000\ntesteval s.epd\nexit\n", dir, 120);
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("moves=197281 "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("moves=8902 "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("moves=6000000 "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("score=200/200 100.0%\n"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("Stopped"), std::string::npos) << t.out;
}

// The engine on a pseudo-terminal, as a person at the console runs it.
struct TERMINAL {
    pid_t pid = -1;
    int fd = -1;
    std::string out;
};

static TERMINAL terminal_start(const std::string &dir) {
    TERMINAL t;
    t.pid = forkpty(&t.fd, nullptr, nullptr, nullptr);
    if (t.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(VEK_BINARY, VEK_BINARY, (char *)nullptr);
        _exit(127);
    }
    return t;
}

static bool terminal_wait_for(TERMINAL &t, const std::string &pattern, int timeout_ms, size_t from = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (t.out.find(pattern, from) == std::string::npos) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p = {t.fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buf[4096];
        ssize_t n = read(t.fd, buf, sizeof buf);
        if (n <= 0) return t.out.find(pattern, from) != std::string::npos;
        t.out.append(buf, (size_t)n);
    }
    return true;
}

// The engine's exit status, reading its output meanwhile. Once the engine has
// closed the terminal a read fails at once while the process may still be
// ending, so the wait is measured by the clock, not by the reads.
static int terminal_status(TERMINAL &t, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        int status;
        terminal_wait_for(t, "\x01never", 20);
        if (waitpid(t.pid, &status, WNOHANG) == t.pid) {
            close(t.fd);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        usleep(5000);
    }
    kill(t.pid, SIGKILL);
    waitpid(t.pid, nullptr, 0);
    close(t.fd);
    return -1;
}

// At a terminal a typed line stops each long command at once: the count is
// marked as cut short, the line is then handled, and `exit` typed during a
// command ends the engine.
TEST(LongCommands, TypedLineStopsThem) {
    std::string dir = scratch_dir();
    std::string suite;
    for (int n = 0; n < 200000; n++) suite += std::string(START) + " bm e4; id p;\n";
    write_file(dir, "s.epd", suite);
    struct CASE {
        const char *command, *stopped;
    } cases[] = {
        {"perft 63", "Stopped: moves="},
        {"divide 63", "Stopped: moves="},
        {"perf 999999999999", "Stopped after "},
        {"testeval s.epd", "Stopped after "},
    };
    for (const CASE &c : cases) {
        TERMINAL t = terminal_start(dir);
        ASSERT_GT(t.pid, 0);
        ASSERT_TRUE(terminal_wait_for(t, "(vek)1. ", 20000)) << t.out;
        std::string line = std::string(c.command) + "\n";
        ASSERT_EQ(write(t.fd, line.data(), line.size()), (ssize_t)line.size());
        usleep(300000);
        size_t mark = t.out.size();
        ASSERT_EQ(write(t.fd, "moves\n", 6), 6);
        EXPECT_TRUE(terminal_wait_for(t, c.stopped, 20000, mark)) << c.command << t.out;
        // The line that stopped the command is handled next.
        EXPECT_TRUE(terminal_wait_for(t, "20 moves: ", 20000, mark)) << c.command << t.out;
        // exit typed while a command runs ends the engine.
        usleep(100000);
        ASSERT_EQ(write(t.fd, line.data(), line.size()), (ssize_t)line.size());
        usleep(300000);
        ASSERT_EQ(write(t.fd, "exit\n", 5), 5);
        EXPECT_EQ(terminal_status(t, 20000), 0) << c.command << t.out;
    }
}

// A test suite and the tuner at a terminal: `exit` typed during the suite's
// search ends the engine, and during tuning ends the tuning.
TEST(LongCommands, ExitTypedDuringSuiteAndTuning) {
    std::string dir = scratch_dir();
    std::string suite;
    for (int n = 0; n < 100; n++) suite += std::string(START) + " bm e4; id p;\n";
    write_file(dir, "s.epd", suite);
    write_file(dir, "t.pgn", std::string(MATE_GAME) + "\n");
    TERMINAL t = terminal_start(dir);
    ASSERT_TRUE(terminal_wait_for(t, "(vek)1. ", 20000)) << t.out;
    ASSERT_EQ(write(t.fd, "test s.epd 60000\n", 17), 17);
    ASSERT_TRUE(terminal_wait_for(t, "id=p; bm=", 20000)) << t.out;
    ASSERT_EQ(write(t.fd, "exit\n", 5), 5);
    EXPECT_EQ(terminal_status(t, 20000), 0) << t.out;

    t = terminal_start(dir);
    ASSERT_TRUE(terminal_wait_for(t, "(vek)1. ", 20000)) << t.out;
    ASSERT_EQ(write(t.fd, "tune t.pgn\n", 11), 11);
    ASSERT_TRUE(terminal_wait_for(t, "Score delta=", 20000)) << t.out;
    ASSERT_EQ(write(t.fd, "exit\n", 5), 5);
    EXPECT_TRUE(terminal_wait_for(t, "evalparam 24 ", 20000)) << t.out;
    size_t mark = t.out.size();
    EXPECT_TRUE(terminal_wait_for(t, "(vek)1. ", 20000, mark - 200 > mark ? 0 : mark - 200)) << t.out;
    ASSERT_EQ(write(t.fd, "exit\n", 5), 5);
    EXPECT_EQ(terminal_status(t, 20000), 0) << t.out;
}

// A bookc that fails (a mistyped PGN name) leaves the loaded book loaded.
TEST(HostileFiles, FailedBookcKeepsTheBook) {
    std::string dir = scratch_dir();
    write_file(dir, "g.pgn", std::string(MATE_GAME) + "\n");
    TRANSCRIPT t = run_engine("bookc g.pgn b.bin 1 10 -1\nbookc missing.pgn b.bin 1 10 -1\nbookp\nexit\n", dir);
    EXPECT_NE(t.out.find("missing.pgn: file not found.\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("e4: games=1 winp=100.0%"), std::string::npos) << t.out;
}

// Parameters that push the evaluation past the mate scores never make the
// UCI score read "mate --1" or "mate 0".
TEST(HostileFiles, UciMateScoresUnderHostileParameters) {
    std::string dir = scratch_dir();
    write_file(dir, "VEK.ini", "evalparam 24 32767\nomin 0\n");
    TRANSCRIPT t = run_engine("uci\nisready\nposition startpos\ngo depth 4\n", dir, 60);
    EXPECT_NE(t.out.find("bestmove "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("score "), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("mate --"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("mate 0"), std::string::npos) << t.out;
}
