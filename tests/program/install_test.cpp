// VEK as an installed program: the manual page against the command tables and
// the usage lines of the sources, the command-line arguments of the binary, and
// the install rules run into a scratch directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/commands.h"
#include "shell/shell.h"
#include "manual_page.h"
#include "transcript.h"

// Compares the roff source of the manual page with the command tables and the "Usage: " literals
// scanned out of the engine's .cpp files, then drives the built binary and the CMake install
// through shell commands. The page tests are read-only and share the path below. The command-line
// tests start the binary in a fresh scratch directory and judge its exit status and its two
// captured output streams. The install tests work in scratch trees and compare installed files
// with their sources byte for byte, allowing for the data directory named in the page.
static const std::string PAGE = std::string(VEK_SOURCE_DIR) + "/doc/vek.6";

TEST(ManualPage, DocumentsEveryConsoleCommandInTableOrder) {
    std::string page = read_file(PAGE);
    ASSERT_FALSE(page.empty()) << PAGE;
    // Entries come back in page order, which the index-by-index comparison below depends on.
    std::vector<PAGE_ENTRY> entries = page_entries(page, "COMMANDS");
    // Every row, with a handler or not yet: the page follows the table.
    std::vector<const COMMAND *> rows;
    // The table has no stored length: a row with a null name ends it.
    for (const COMMAND *row = command_table_for_mode(MODE_CONSOLE); row->name; row++) rows.push_back(row);
    std::set<std::string> documented;
    for (const PAGE_ENTRY &e : entries) documented.insert(first_word(e.synopsis));
    // Checked by name before the sizes are compared, so a missing command is reported by its name
    // and not just as a wrong count.
    for (const COMMAND *row : rows) EXPECT_TRUE(documented.count(row->name)) << "not in the page: " << row->name;
    // Must be fatal: the loop below indexes entries by the row number, so equal sizes keep it in
    // range.
    ASSERT_EQ(entries.size(), rows.size()) << "one entry per console command";
    for (size_t i = 0; i < rows.size(); i++) {
        const COMMAND &row = *rows[i];
        EXPECT_EQ(first_word(entries[i].synopsis), row.name) << "entry " << i;
        // A row without help text has its name and place checked, but nothing to compare the
        // description with.
        if (!row.help) continue;
        std::string help = row.help;
        while (!help.empty() && help.back() == '\n') help.pop_back();
        // The words `help` prints open the description.
        EXPECT_EQ(entries[i].text.compare(0, help.size(), help), 0)
            << row.name << ": \"" << entries[i].text << "\" should begin with \"" << help << "\"";
    }
}

TEST(ManualPage, NamesEveryProtocolCommand) {
    std::string page = read_file(PAGE);
    // The console table is left to the test above, which also checks order. In these modes a
    // mention anywhere in the page is enough.
    for (int mode : {MODE_XBOARD, MODE_UCI, MODE_ANALYZE, MODE_TUNE})
        for (const COMMAND *row = command_table_for_mode(mode); row->name; row++) {
            // A line that starts with a dot is a request to roff, so the page has to write this
            // command with the zero-width \& in front.
            std::string name = row->name == std::string(".") ? "\\&." : row->name;
            // Each form includes what follows the name (a line end, a space or the font change
            // back), so a short name cannot pass by being the start of a longer one.
            bool named = page.find(".B " + name + "\n") != std::string::npos ||
                         page.find(".BR " + name + " ") != std::string::npos ||
                         page.find(".BR " + name + "\n") != std::string::npos ||
                         page.find("\\fB" + name + "\\fR") != std::string::npos;
            EXPECT_TRUE(named) << "mode " << mode << ": " << row->name;
        }
}

TEST(ManualPage, CarriesTheVersion) {
    std::string page = read_file(PAGE);
    std::string version = std::string("VEK Version ") + VEK_VERSION;
    // rfind with position 0 is a "starts with" test: the title line has to be the very first thing
    // in the page.
    EXPECT_EQ(page.rfind(".TH VEK 6 ", 0), 0u);
    EXPECT_NE(page.find("\"VEK " + std::string(VEK_VERSION) + "\""), std::string::npos) << "title line";
    EXPECT_NE(page.find(".IR \"" + version + "\" ,"), std::string::npos) << "--version";
}

// The text of every "Usage: ..." string literal in the engine's sources, with
// adjacent literals joined and the line end dropped.
static std::vector<std::string> source_usage_lines() {
    std::vector<std::string> found;
    namespace fs = std::filesystem;
    // Subdirectories are not entered, so a new source directory with usage lines has to be added
    // to this list.
    for (const char *dir : {"shell", "board", "search", "eval", "pgn"}) {
        fs::path d = fs::path(VEK_SOURCE_DIR) / dir;
        if (!fs::is_directory(d)) continue;
        for (const fs::directory_entry &e : fs::directory_iterator(d)) {
            if (e.path().extension() != ".cpp") continue;
            std::string src = read_file(e.path().string());
            // The opening quote is part of the search text, so "Usage: " in the middle of a
            // literal or in a comment is not picked up.
            for (size_t at = src.find("\"Usage: "); at != std::string::npos; at = src.find("\"Usage: ", at + 1)) {
                std::string text;
                // Skips the quote and the seven characters of "Usage: ", so the text starts with
                // the command's name.
                size_t i = at + 8;
                for (;;) {
                    while (i < src.size() && src[i] != '"') {
                        // An escaped quote must not end the literal, so both characters are
                        // consumed together. The escaped character itself is kept, except for the
                        // n of a line end: hash table_type size\n becomes "hash table_type size".
                        if (src[i] == '\\' && i + 1 < src.size()) {
                            if (src[i + 1] != 'n') text += src[i + 1];
                            i += 2;
                        } else {
                            text += src[i++];
                        }
                    }
                    // From the closing quote, look past blanks and line breaks. Another quote
                    // there means an adjacent literal, which the compiler would join, so reading
                    // goes on inside it; anything else ends the text.
                    size_t next = src.find_first_not_of(" \t\n", i + 1);
                    if (next == std::string::npos || src[next] != '"') break;
                    i = next + 1;
                }
                found.push_back(text);
            }
        }
    }
    return found;
}

TEST(ManualPage, ArgumentsFollowTheUsageLines) {
    std::map<std::string, std::string> synopsis;
    // Keyed by command name, so each usage line can be matched whatever file it came from.
    for (const PAGE_ENTRY &e : page_entries(read_file(PAGE), "COMMANDS")) synopsis[first_word(e.synopsis)] = e.synopsis;
    std::vector<std::string> usages = source_usage_lines();
    // Guards against a scan that finds next to nothing, with which the loop below would pass
    // without checking much.
    ASSERT_GE(usages.size(), 15u);
    for (const std::string &u : usages) {
        auto it = synopsis.find(first_word(u));
        if (it == synopsis.end()) continue;  // a protocol command (ping, time, ...)
        // A usage line may name fewer words than the entry: the symmetry test's
        // names `test` and its file only.
        const std::string &s = it->second;
        // The shorter form has to stop at a word boundary: "hash table_type" would fit "hash
        // table_type size", but "hash table" would not. The comparison fails if the entry is
        // shorter than the usage, so the index after it stays in range.
        bool matches = s == u || (s.compare(0, u.size(), u) == 0 && s[u.size()] == ' ');
        EXPECT_TRUE(matches) << "usage \"" << u << "\" against the page's \"" << s << "\"";
    }
}

static int shell_status(const std::string &command) {
    // system() returns a wait status, not an exit code. A shell that did not exit normally gives
    // -1, which no exit code can equal.
    int r = system(command.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

TEST(ManualPage, GroffFindsNothingToWarnAbout) {
    if (shell_status("command -v groff >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "groff is not installed (Debian: groff-base); the page's formatting check is skipped";
    std::string dir = scratch_dir();
    // -ww turns on all warnings and -z suppresses the formatted output, so what remains is
    // standard error. Both the status and the file are checked because a warning need not make
    // groff fail.
    int status = shell_status("groff -ww -man -z '" + PAGE + "' 2>'" + dir + "/warnings'");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir + "/warnings"), "");
}

// Runs `binary args` in a fresh directory with `input` on standard input.
static TRANSCRIPT run_with_args(const std::string &binary, const std::string &args, const std::string &input = "",
                                const std::string &wrapper = "") {
    // The status stays -1 until the command has run.
    TRANSCRIPT t{"", "", -1, scratch_dir()};
    write_file(t.dir, "input", input);
    // args is left unquoted on purpose, so the shell splits it: "--version extra" is two arguments
    // and '' is one empty one. The cd makes files the engine creates by relative name land in
    // t.dir, where callers look for them.
    t.status = shell_status("cd '" + t.dir + "' && " + wrapper + "'" + binary + "' " + args +
                            " <input >stdout 2>stderr");
    t.out = read_file(t.dir + "/stdout");
    t.err = read_file(t.dir + "/stderr");
    return t;
}

TEST(CommandLine, ArgumentsAndExitStatuses) {
    struct CASE {
        const char *args;
        int status;
        const char *out_start;  // nullptr: nothing on standard output
        const char *err_start;  // nullptr: nothing on standard error
    };
    // The expected texts are compared as prefixes, so a row can stop at "Usage: vek". With several
    // words the message names the first one that does not fit: "bench 2 now" complains about now,
    // while 0 and 257 are themselves refused as thread counts.
    const CASE cases[] = {
        {"--version", 0, "VEK Version 0.9.1187 QX\n", nullptr},
        {"--help", 0, "Usage: vek [--help | --version | bench [threads]]\n", nullptr},
        {"--bogus", 2, nullptr, "vek: unexpected argument: --bogus\nUsage: vek [--help | --version | bench [threads]]\n"},
        {"-h", 2, nullptr, "vek: unexpected argument: -h\nUsage: vek"},
        {"''", 2, nullptr, "vek: unexpected argument: \nUsage: vek"},
        {"--version extra", 2, nullptr, "vek: unexpected argument: extra\nUsage: vek"},
        {"bench now", 2, nullptr, "vek: unexpected argument: now\nUsage: vek"},
        {"bench 0", 2, nullptr, "vek: unexpected argument: 0\nUsage: vek"},
        {"bench 257", 2, nullptr, "vek: unexpected argument: 257\nUsage: vek"},
        {"bench 2 now", 2, nullptr, "vek: unexpected argument: now\nUsage: vek"},
        // A console command other than bench is no argument.
        {"exit", 2, nullptr, "vek: unexpected argument: exit\nUsage: vek"},
    };
    for (const CASE &c : cases) {
        // "exit" on standard input would end an engine that read it.
        TRANSCRIPT t = run_with_args(VEK_BINARY, c.args, "exit\n");
        EXPECT_EQ(t.status, c.status) << c.args;
        if (c.out_start)
            EXPECT_EQ(t.out.compare(0, strlen(c.out_start), c.out_start), 0) << c.args << ": " << t.out;
        else
            EXPECT_EQ(t.out, "") << c.args;
        if (c.err_start)
            EXPECT_EQ(t.err.compare(0, strlen(c.err_start), c.err_start), 0) << c.args << ": " << t.err;
        else
            EXPECT_EQ(t.err, "") << c.args;
        // Nothing was started, so nothing was logged.
        struct stat st;
        // stat failing is the wanted result: the file must not exist.
        EXPECT_NE(stat((t.dir + "/logfile.txt").c_str(), &st), 0) << c.args;
    }
    TRANSCRIPT help = run_with_args(VEK_BINARY, "--help");
    EXPECT_NE(help.out.find("bench      run the search benchmark"), std::string::npos);
}

TEST(CommandLine, NoArgumentReadsStandardInput) {
    TRANSCRIPT t = run_with_args(VEK_BINARY, "", "moves\nexit\n");
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.out.rfind("VEK Version 0.9.1187 QX\n\n", 0), 0u);
    // The starting position has 20 legal moves, 16 by pawns and 4 by knights, so this shows that
    // the command was read and carried out.
    EXPECT_NE(t.out.find("20 moves: "), std::string::npos);
}

// `vek bench` takes no commands: an "exit" waiting on standard input would
// otherwise end it at the first look for input, long before its total.
TEST(CommandLine, BenchIgnoresStandardInput) {
    TRANSCRIPT t = run_with_args(VEK_BINARY, "bench", "exit\n", "timeout -s KILL 4 ");
    EXPECT_NE(t.status, 0) << t.out;  // still searching when killed
    // SIGKILL leaves no chance to flush buffers, so these texts are found only if the engine wrote
    // them out while still running.
    EXPECT_EQ(t.out.rfind("VEK Version 0.9.1187 QX\n\n", 0), 0u);
    EXPECT_NE(t.out.find("Running benchmark."), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("(vek)"), std::string::npos) << "no prompt: the console never starts";
}

static bool is_executable_file(const std::string &path) {
    struct stat st;
    // The regular-file test matters because directories normally carry the execute bit too.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

static bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The source page with its data directory (that of the default prefix)
// replaced by `directory`.
static std::string page_for_data_directory(const std::string &directory) {
    std::string page = read_file(PAGE);
    const std::string source_directory = "/usr/local/share/vek/";
    // The search resumes after the inserted text. If directory is the default one itself, resuming
    // at the same place would find it again forever.
    for (size_t at = page.find(source_directory); at != std::string::npos;
         at = page.find(source_directory, at + directory.size()))
        page.replace(at, source_directory.size(), directory);
    return page;
}

// Installed with PREFIX=/usr, the page names /usr/share/vek/, where the
// parameter sets are: a configuration of its own, in a scratch build tree.
TEST(Install, PageNamesTheInstalledDataDirectory) {
    std::string tree = scratch_dir();
    // Configuring is enough, without a build: the page is read straight from the top of the
    // scratch tree.
    int status = shell_status("'" VEK_CMAKE_COMMAND "' -S '" VEK_SOURCE_ROOT "' -B '" + tree +
                              "' -DCMAKE_INSTALL_PREFIX=/usr >'" + tree + "/configure.log' 2>&1");
    ASSERT_EQ(status, 0) << read_file(tree + "/configure.log");
    std::string page = read_file(tree + "/vek.6");
    EXPECT_EQ(page, page_for_data_directory("/usr/share/vek/"));
    EXPECT_NE(page.find(".I /usr/share/vek/\n"), std::string::npos);
    // The replacement looks for the path with its trailing slash, so a mention without one would
    // be equal on both sides above. This catches it.
    EXPECT_EQ(page.find("/usr/local/share/vek"), std::string::npos);
}

TEST(Install, IntoAScratchDestdirAndOutAgain) {
    std::string destdir = scratch_dir();
    // DESTDIR is put in front of the absolute prefix, so nothing is written to the real one.
    std::string root = destdir + VEK_INSTALL_PREFIX;
    int status = shell_status("DESTDIR='" + destdir + "' '" VEK_CMAKE_COMMAND "' --install '" VEK_BUILD_DIR
                              "' >'" + destdir + "/install.log' 2>&1");
    ASSERT_EQ(status, 0) << read_file(destdir + "/install.log");

    std::string binary = root + "/" VEK_INSTALL_BINDIR "/vek";
    std::string page = root + "/" VEK_INSTALL_MANDIR "/man6/vek.6";
    EXPECT_TRUE(is_executable_file(binary)) << binary;
    EXPECT_EQ(read_file(page), page_for_data_directory(VEK_INSTALL_FULL_DATADIR "/")) << page;
    // Collects every path checked below, so that the uninstall step can be held to the same list.
    std::vector<std::string> installed = {binary, page};
    namespace fs = std::filesystem;
    fs::path params = fs::path(VEK_SOURCE_DIR) / "params";
    if (fs::is_directory(params))
        for (const fs::directory_entry &e : fs::directory_iterator(params)) {
            // Other files in params are not expected in the installation and are passed over.
            if (e.path().extension() != ".ini" && e.path().extension() != ".vekn") continue;
            std::string copy = root + "/" VEK_INSTALL_DATADIR "/" + e.path().filename().string();
            EXPECT_EQ(read_file(copy), read_file(e.path().string())) << copy;
            installed.push_back(copy);
        }

#ifdef VEK_EGBB_LIBRARY
    // The endgame-table library and the shipped tables, in the data directory
    // that is the engine's built-in bitbase directory.
    for (const char *name : {"vekegbb.so", "KRvK.rtbw", "KRvK.rtbz", "KQvKR.rtbw"}) {
        std::string copy = root + "/" VEK_INSTALL_DATADIR "/" + name;
        EXPECT_TRUE(exists(copy)) << copy;
        installed.push_back(copy);
    }
#endif

    // Runs the installed copy, which shows that it starts from its new place and not just from the
    // build tree.
    TRANSCRIPT t = run_with_args(binary, "--version");
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.out, "VEK Version 0.9.1187 QX\n");

    // Needs the same DESTDIR as the install, or it would look for the files under the real prefix.
    status = shell_status("DESTDIR='" + destdir + "' '" VEK_CMAKE_COMMAND "' -P '" VEK_BUILD_DIR
                          "/vek_uninstall.cmake' >'" + destdir + "/uninstall.log' 2>&1");
    ASSERT_EQ(status, 0) << read_file(destdir + "/uninstall.log");
    for (const std::string &f : installed) EXPECT_FALSE(exists(f)) << f;
    // The data directory itself has to go as well, not just the files in it.
    EXPECT_FALSE(exists(root + "/" VEK_INSTALL_DATADIR));
}
