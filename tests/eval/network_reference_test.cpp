// The shipped network (params/vek.vekn) against the plain reference of the
// file's arithmetic, tools/net-ref.py, a separate program in Python that
// shares no code with the engine: a position or two for each output bucket,
// both sides to move, on every code path this processor runs, and through
// `evalfile` and `eval` at the console of the real binary.
// bench/agreement/network-agree.sh compares many more positions; these few
// keep the two in step in every test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/network.h"
#include "transcript.h"

static const std::string NET_FILE = std::string(VEK_SOURCE_DIR) + "/params/vek.vekn";
static const std::string REFERENCE = std::string(VEK_SOURCE_DIR) + "/tools/net-ref.py";

// By the number of pieces, so that each of the eight buckets is reached.
static const char *const REFERENCE_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",                // 32
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",          // 32
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",    // 32
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",       // 30
    "2r2rk1/pp2qppp/2n1pn2/3p4/3P4/2N1PN2/PP2QPPP/2R2RK1 b - - 0 15",          // 26
    "r4rk1/pp3ppp/2n1b3/3p4/3P4/2N1B3/PP3PPP/R4RK1 w - - 0 18",                // 22
    "3r2k1/pp3ppp/2n1p3/8/8/2N1P3/PP3PPP/3R2K1 b - - 0 22",                    // 18
    "3r2k1/pp3ppp/2n5/8/8/2N5/PP3PPP/3R2K1 w - - 0 24",                        // 16
    "6k1/pp3ppp/8/8/8/8/PP3PPP/6K1 b - - 0 30",                                // 12
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",                                 // 12
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",                               // 10
    "8/5pk1/6p1/8/8/6P1/5PK1/8 b - - 0 40",                                    // 6
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",                                         // 3
    "8/8/4k3/8/8/3QK3/8/8 b - - 0 1",                                          // 3
    "8/8/8/8/4K3/8/8/k4B2 w - - 0 1",                                          // 3
};

// The reference's scores by FEN, limited as the engine limits them; empty
// (with the reason in `why`) when it cannot run.
static std::map<std::string, int> reference_scores(std::string *why) {
    std::map<std::string, int> scores;
    if (command_output("command -v python3").empty()) {
        *why = "python3 is not installed: the network is not checked against tools/net-ref.py";
        return scores;
    }
    std::string command = "python3 '" + REFERENCE + "' '" + NET_FILE + "'";
    for (const char *fen : REFERENCE_FENS) command += std::string(" '") + fen + "'";
    std::istringstream out(command_output(command + " 2>&1"));
    for (std::string line; std::getline(out, line);) {
        size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        int score = std::stoi(line.substr(0, blank));
        scores[line.substr(blank + 1)] = std::clamp(score, -(int)NETWORK_SCORE_LIMIT, (int)NETWORK_SCORE_LIMIT);
    }
    return scores;
}

TEST(NetworkReference, ShippedNetworkOnEveryPath) {
    std::string why;
    std::map<std::string, int> want = reference_scores(&why);
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(want.size(), std::size(REFERENCE_FENS)) << "tools/net-ref.py answered for too few positions";
    char reason[400] = "";
    ASSERT_TRUE(network_load(NET_FILE.c_str(), nullptr, reason, sizeof reason)) << reason;
    unsigned paths = network_paths_available();
    for (int path = NETWORK_PORTABLE; path <= NETWORK_AVX2; path++) {
        if (!(paths & (1u << path))) continue;
        network_use_path(path);
        for (const char *fen : REFERENCE_FENS) {
            ASSERT_EQ(set_position(fen), 1) << fen;
            network_forget_sums();
            EXPECT_EQ(network_evaluate(), want[fen]) << network_path_name(path) << ": " << fen;
            EXPECT_EQ(network_evaluate_fresh(), want[fen]) << network_path_name(path) << ": " << fen;
        }
    }
    network_unload();
    set_position(nullptr);
}

// As a user loads and reads it: `eval` prints the score in pawns, two places.
TEST(NetworkReference, ShippedNetworkAtTheConsole) {
    std::string why;
    std::map<std::string, int> want = reference_scores(&why);
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(want.size(), std::size(REFERENCE_FENS)) << "tools/net-ref.py answered for too few positions";
    std::string input = "evalfile " + NET_FILE + "\n";
    for (const char *fen : REFERENCE_FENS) input += std::string("setboard ") + fen + "\neval\n";
    TRANSCRIPT t = run_engine(input + "exit\n");
    EXPECT_EQ(t.status, 0);
    std::vector<int> printed;
    for (const std::string &line : lines_of(t.out)) {
        std::string value = line.substr(line.rfind(' ') == std::string::npos ? 0 : line.rfind(' ') + 1);
        size_t point = value.find('.');
        if (value.size() < 4 || (value[0] != '+' && value[0] != '-') || point != value.size() - 3) continue;
        int cents = std::stoi(value.substr(1, point - 1)) * 100 + std::stoi(value.substr(point + 1));
        printed.push_back(value[0] == '-' ? -cents : cents);
    }
    ASSERT_EQ(printed.size(), std::size(REFERENCE_FENS)) << t.out;
    for (size_t i = 0; i < printed.size(); i++) EXPECT_EQ(printed[i], want[REFERENCE_FENS[i]]) << REFERENCE_FENS[i];
}
