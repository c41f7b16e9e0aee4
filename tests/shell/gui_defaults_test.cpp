// What a GUI that sets nothing gets: at its `uci` or `protover` the shipped
// strong set with its network and a 16 MB hash, unless VEK.ini or a command
// chose weights or a size; the console keeps its own. A test engine looks for
// the files VEK ships in params/ of its working directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <string>

#include "transcript.h"

static const std::string SHIPPED = std::string(VEK_SOURCE_DIR) + "/params/";

// A scratch directory with the strong set in params/, and beside it the
// shipped network or the bytes given.
static std::string dir_with_strong_set(const std::string &network = "") {
    std::string dir = scratch_dir();
    mkdir((dir + "/params").c_str(), 0700);
    write_file(dir + "/params", "strong-net.ini", read_file(SHIPPED + "strong-net.ini"));
    write_file(dir + "/params", "vek.vekn", network.empty() ? read_file(SHIPPED + "vek.vekn") : network);
    return dir;
}

static const char LOADED[] =
    "info string Parameter File params/strong-net.ini: the strong set with its network (<empty>: the built-in "
    "weights)\n";
static const char NETWORK[] = "info string Evaluation: network params/vek.vekn (768 inputs, 256 hidden sums per side";
static const char NOT_FOUND[] =
    "info string the strong set strong-net.ini is not found (looked in params/): the built-in weights stay\n";

// A search whose tree tells the weights and the table size apart, and what
// it printed: its info lines without the clock fields, and its move.
static const char SEARCH[] = "position startpos moves e2e4 c7c5\ngo depth 6\n";

static std::string search_of(const std::string &out) {
    std::string lines;
    size_t at = out.find("info depth");
    if (at == std::string::npos) return "";
    for (const std::string &l : lines_of(out.substr(at)))
        if (l.rfind("info depth", 0) == 0 || l.rfind("bestmove", 0) == 0)
            lines += std::regex_replace(l, std::regex(" (time|nps) [0-9]+"), "") + "\n";
    return lines;
}

static std::string option_line(const std::string &out, const std::string &name) {
    size_t at = out.find("option name " + name + " type");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(GuiDefaults, UciLoadsTheStrongSetWithItsNetwork) {
    std::string dir = dir_with_strong_set();
    TRANSCRIPT set = run_engine("uci\n" + std::string(SEARCH), dir);
    ASSERT_EQ(set.status, 0) << set.out;
    // Said before the options, whose defaults show it.
    size_t said = set.out.find(LOADED), net = set.out.find(NETWORK), first_option = set.out.find("option name");
    ASSERT_NE(said, std::string::npos) << set.out;
    ASSERT_NE(net, std::string::npos) << set.out;
    EXPECT_LT(said, first_option);
    EXPECT_LT(net, first_option);
    EXPECT_EQ(option_line(set.out, "Hash"), "option name Hash type spin default 16 min 1 max 65536");
    EXPECT_EQ(option_line(set.out, "Parameter File"),
              "option name Parameter File type string default params/strong-net.ini");
    EXPECT_EQ(option_line(set.out, "EvalFile"), "option name EvalFile type string default params/vek.vekn");

    // The same search as the set sourced by VEK.ini into a table of 16 MB.
    std::string ini = dir_with_strong_set();
    write_file(ini, "VEK.ini", "hash trans 16M\nsource params/strong-net.ini\n");
    TRANSCRIPT sourced = run_engine("uci\n" + std::string(SEARCH), ini);
    EXPECT_EQ(sourced.out.find("info string Parameter File"), std::string::npos) << sourced.out;
    EXPECT_EQ(option_line(sourced.out, "Parameter File"), "option name Parameter File type string default <empty>");
    ASSERT_NE(search_of(set.out), "");
    EXPECT_EQ(search_of(set.out), search_of(sourced.out));

    // <empty>: the built-in weights, as an engine that finds no set has them.
    TRANSCRIPT empty =
        run_engine("uci\nsetoption name Parameter File value <empty>\n" + std::string(SEARCH), dir_with_strong_set());
    EXPECT_NE(empty.out.find("info string Evaluation: built-in\n"), std::string::npos) << empty.out;
    TRANSCRIPT none = run_engine("uci\n" + std::string(SEARCH));
    EXPECT_NE(none.out.find(NOT_FOUND), std::string::npos) << none.out;
    EXPECT_EQ(option_line(none.out, "Hash"), "option name Hash type spin default 16 min 1 max 65536");
    EXPECT_EQ(option_line(none.out, "Parameter File"), "option name Parameter File type string default <empty>");
    EXPECT_EQ(option_line(none.out, "EvalFile"), "option name EvalFile type string default <empty>");
    EXPECT_EQ(search_of(empty.out), search_of(none.out));
    EXPECT_NE(search_of(set.out), search_of(none.out));
}

// What VEK.ini or a command chose stays; the rest still gets the GUI's defaults.
TEST(GuiDefaults, WhatACommandChoseStays) {
    struct {
        const char *ini, *typed;
        bool set_loaded;
        const char *hash;
    } cases[] = {
        {"", "", true, "16"},
        {"evalparam 24 11\n", "", false, "16"},             // one row changed
        {"source params/strong-net.ini\n", "", false, "16"},  // a parameter file
        {"evalfile params/vek.vekn\n", "", false, "16"},    // a network
        {"hash trans 4M\n", "", true, "4"},                 // a table size
        {"hash pawn 4M\n", "", true, "16"},                 // another table's size
        {"", "hash trans 2M\n", true, "2"},                 // typed before uci
        {"", "evalparam 24 11\n", false, "16"},
    };
    for (auto &c : cases) {
        std::string dir = dir_with_strong_set();
        if (*c.ini) write_file(dir, "VEK.ini", c.ini);
        TRANSCRIPT t = run_engine(std::string(c.typed) + "uci\nquit\n", dir);
        std::string what = std::string("VEK.ini: ") + c.ini + " typed: " + c.typed + "\n" + t.out;
        EXPECT_EQ(t.out.find(LOADED) != std::string::npos, c.set_loaded) << what;
        EXPECT_EQ(t.out.find("strong set strong-net.ini is not found"), std::string::npos) << what;
        EXPECT_EQ(option_line(t.out, "Hash"), "option name Hash type spin default " + std::string(c.hash) +
                                                  " min 1 max 65536")
            << what;
        EXPECT_EQ(option_line(t.out, "Parameter File"),
                  std::string("option name Parameter File type string default ") +
                      (c.set_loaded ? "params/strong-net.ini" : "<empty>"))
            << what;
    }
}

// A set whose network fails its checks is no set: the built-in weights stay,
// and the GUI is told why.
TEST(GuiDefaults, ADamagedNetworkLeavesTheBuiltInWeights) {
    TRANSCRIPT t = run_engine("uci\n" + std::string(SEARCH), dir_with_strong_set("not a network\n"));
    EXPECT_NE(t.out.find("info string params/vek.vekn: "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("info string the strong set params/strong-net.ini could not be loaded with its network: "
                         "the built-in weights stay\n"),
              std::string::npos)
        << t.out;
    EXPECT_EQ(t.out.find(LOADED), std::string::npos) << t.out;
    EXPECT_EQ(option_line(t.out, "Parameter File"), "option name Parameter File type string default <empty>");
    TRANSCRIPT none = run_engine("uci\n" + std::string(SEARCH));
    EXPECT_EQ(search_of(t.out), search_of(none.out));
}

// xboard's protover: the same defaults, said in comment lines, and shown by
// the option features.
TEST(GuiDefaults, XboardProtover) {
    TRANSCRIPT t = run_engine("xboard\nprotover 2\n", dir_with_strong_set());
    EXPECT_NE(t.out.find("\n# Parameter File params/strong-net.ini: the strong set with its network (<empty>: the "
                         "built-in weights)\nfeature ping=1\n"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("feature option=\"Parameter File -file params/strong-net.ini\"\n"), std::string::npos);
    EXPECT_NE(t.out.find("feature option=\"EvalFile -file params/vek.vekn\"\n"), std::string::npos);
    EXPECT_EQ(t.out.find("info string"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("tellusererror"), std::string::npos) << t.out;
    TRANSCRIPT none = run_engine("xboard\nprotover 2\n");
    EXPECT_NE(none.out.find("\n# the strong set strong-net.ini is not found (looked in params/): the built-in "
                            "weights stay\n"),
              std::string::npos)
        << none.out;
    EXPECT_NE(none.out.find("feature option=\"Parameter File -file \"\n"), std::string::npos);
}

// The console loads nothing of its own accord: its weights, sizes and
// searches are the design's.
TEST(GuiDefaults, TheConsoleKeepsItsOwn) {
    std::string dir = dir_with_strong_set();
    TRANSCRIPT t = run_engine("eval\nsd 5\ngo\n", dir);
    TRANSCRIPT plain = run_engine("eval\nsd 5\ngo\n");
    EXPECT_EQ(t.out.find("Evaluation: network"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("strong set"), std::string::npos) << t.out;
    auto nodes = [](const std::string &out) {
        size_t at = out.find("search: nodes=");
        return at == std::string::npos ? std::string() : out.substr(at, out.find(' ', at + 8) - at);
    };
    ASSERT_NE(nodes(t.out), "") << t.out;
    EXPECT_EQ(nodes(t.out), nodes(plain.out));
}
