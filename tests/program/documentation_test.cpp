// The manual page and the README against what the real binary announces: the
// commands `help` lists, the UCI options `uci` announces, the features
// (options among them) of `protover 2` and the console's prompt. Each one the
// page does not describe fails on its own, by name, so that a new command,
// option or feature is one entry of the page (and one row of the README's
// table) away from passing.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "manual_page.h"
#include "transcript.h"

static const std::string PAGE_PATH = std::string(VEK_SOURCE_DIR) + "/doc/vek.6";
static const std::string README_PATH = std::string(VEK_SOURCE_DIR) + "/README.md";

// The first capture of `pattern` on every line of `text` that matches it.
static std::vector<std::string> captures(const std::string &text, const std::regex &pattern) {
    std::vector<std::string> found;
    std::smatch m;
    for (const std::string &line : lines_of(text))
        if (std::regex_search(line, m, pattern)) found.push_back(m[1]);
    return found;
}

// The tags of a section's .TP paragraphs, as printed.
static std::set<std::string> page_tags(const std::string &section) {
    std::set<std::string> tags;
    for (const PAGE_ENTRY &e : page_entries(read_file(PAGE_PATH), section)) tags.insert(e.synopsis);
    return tags;
}

// What the binary prints for `input`, with the console prompts taken out.
static std::string announced(const std::string &input) {
    TRANSCRIPT t = run_engine(input);
    EXPECT_EQ(t.status, 0) << t.out;
    return std::regex_replace(after_banner(t.out), std::regex("\\(vek[^)]*\\)[0-9]+\\.+ "), "\n");
}

// `help` prints each command as "%-10s    %s".
static std::vector<std::string> help_commands() {
    return captures(announced("help\nexit\n"), std::regex("^(\\S+) {4,}\\S"));
}

static std::vector<std::string> uci_options() {
    return captures(announced("uci\nquit\n"), std::regex("^option name (.+?) type \\w+"));
}

static std::string xboard_features() { return announced("xboard\nprotover 2\nquit\n"); }

// feature option="NAME -KIND ...": the names.
static std::vector<std::string> xboard_options() {
    return captures(xboard_features(),
                    std::regex("^feature option=\"(.+?) -(button|check|spin|combo|slider|string|file|path|save|reset)\\b"));
}

TEST(ManualPage, DescribesEveryCommandHelpLists) {
    std::vector<std::string> commands = help_commands();
    ASSERT_GE(commands.size(), 40u) << "help listed too few commands to be read right";
    std::set<std::string> described;
    for (const std::string &tag : page_tags("COMMANDS")) described.insert(first_word(tag));
    for (const std::string &c : commands)
        EXPECT_TRUE(described.count(c)) << "help lists \"" << c << "\", which COMMANDS in doc/vek.6 does not describe";
}

TEST(ManualPage, DescribesEveryUciOption) {
    std::vector<std::string> options = uci_options();
    ASSERT_GE(options.size(), 5u);
    std::set<std::string> described = page_tags("ENGINE OPTIONS");
    for (const std::string &o : options)
        EXPECT_TRUE(described.count(o)) << "uci announces option \"" << o
                                        << "\", which ENGINE OPTIONS in doc/vek.6 does not describe";
}

TEST(ManualPage, DescribesEveryXboardFeatureAndOption) {
    std::vector<std::string> features = captures(xboard_features(), std::regex("^feature (\\w+)="));
    ASSERT_GE(features.size(), 10u);
    std::set<std::string> described;
    for (const std::string &tag : page_tags("XBOARD PROTOCOL")) described.insert(tag.substr(0, tag.find('=')));
    for (const std::string &f : std::set<std::string>(features.begin(), features.end()))
        EXPECT_TRUE(described.count(f)) << "protover 2 announces feature " << f
                                        << ", which Features in doc/vek.6 does not describe";
    std::vector<std::string> options = xboard_options();
    ASSERT_GE(options.size(), 3u);
    std::set<std::string> options_described = page_tags("ENGINE OPTIONS");
    for (const std::string &o : options)
        EXPECT_TRUE(options_described.count(o)) << "protover 2 announces option \"" << o
                                                << "\", which ENGINE OPTIONS in doc/vek.6 does not describe";
}

// The README's option table has a row "| `NAME` | ..." for every option of
// either protocol.
TEST(Readme, OptionTableHasEveryAnnouncedOption) {
    std::string readme = read_file(README_PATH);
    ASSERT_FALSE(readme.empty()) << README_PATH;
    std::vector<std::string> options = uci_options();
    for (const std::string &o : xboard_options()) options.push_back(o);
    for (const std::string &o : std::set<std::string>(options.begin(), options.end()))
        EXPECT_NE(readme.find("\n| `" + o + "` |"), std::string::npos)
            << "option \"" << o << "\" has no row in README.md's table of engine options";
}

// The files the engine reads and writes by name, each a paragraph of FILES.
TEST(ManualPage, NamesTheFilesItReadsAndWrites) {
    std::set<std::string> tags = page_tags("FILES");
    for (const char *file : {"VEK.ini", "logfile.txt", "Book files", "Parameter sets", "PGN files",
                             "EPD and FEN files", "/usr/local/share/vek/vekegbb.so", "/usr/local/share/vek/"})
        EXPECT_TRUE(tags.count(file)) << "FILES in doc/vek.6 has no paragraph for " << file;
}

// The prompt the page shows is the one the console prints.
TEST(ManualPage, PromptAsPrinted) {
    std::string page = read_file(std::string(VEK_SOURCE_DIR) + "/doc/vek.6");
    EXPECT_NE(page.find(".RI ( \"(vek)1... \" )."), std::string::npos);
    EXPECT_EQ(page.find("(vek)1.. "), std::string::npos);
    TRANSCRIPT t = run_engine("force\ne4\nexit\n");
    EXPECT_EQ(after_banner(t.out), "(vek)1. (vek)1. (vek)1... ");
}
