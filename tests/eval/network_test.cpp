// The learned evaluation: small random networks written here (so the tests
// need no trained file) against a plain reference computation of the file's
// arithmetic on every code path, the kept sums against sums added up afresh
// along long walks that make and take back moves, the mirror symmetry, and
// the files that must be refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/changes.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "eval/eval.h"
#include "eval/network.h"
#include "shell/commands.h"
#include "shell/shell.h"
#include "network_writer.h"
#include "transcript.h"
#include "walks.h"

// The file's arithmetic written out plainly, in 64 bits, from the square arrays.
static int reference_score(const TEST_NET &n) {
    std::vector<int64_t> acc[2];
    for (int p = 0; p < 2; p++) {
        acc[p].assign(n.ft_bias.begin(), n.ft_bias.end());
        for (int s = 0; s < 64; s++) {
            if (board.piece[s] == EMPTY) continue;
            int sq = p == WHITE ? s : s ^ 56;
            int rel = board.color[s] == p ? 0 : 1;
            size_t index = (size_t)(rel * 384 + board.piece[s] * 64 + sq);
            for (uint32_t i = 0; i < n.hidden; i++) acc[p][i] += n.ft_weight[index * n.hidden + i];
        }
    }
    int pieces = 0;
    for (int s = 0; s < 64; s++) pieces += board.piece[s] != EMPTY;
    int64_t b = std::min<int64_t>(n.buckets - 1, (int64_t)(pieces - 2) * n.buckets / 32);
    const std::vector<int64_t> &us = acc[board.side_to_move], &them = acc[board.side_to_move ^ 1];
    int64_t sum = 0;
    for (uint32_t i = 0; i < n.hidden; i++) {
        int64_t u = std::clamp<int64_t>(us[i], 0, n.qa), t = std::clamp<int64_t>(them[i], 0, n.qa);
        if (n.activation == 1) u *= u, t *= t;
        sum += u * n.out_weight[(size_t)b * 2 * n.hidden + i] + t * n.out_weight[(size_t)b * 2 * n.hidden + n.hidden + i];
    }
    int64_t out = (n.activation == 1 ? sum / (int64_t)n.qa : sum) + n.out_bias[(size_t)b];
    int64_t score = out * n.scale / ((int64_t)n.qa * n.qb);
    return (int)std::clamp<int64_t>(score, -NETWORK_SCORE_LIMIT, NETWORK_SCORE_LIMIT);
}

static void load_net(const TEST_NET &n) {
    std::vector<uint8_t> b = net_bytes(n);
    char why[400] = "";
    ASSERT_TRUE(network_load_bytes(b.data(), b.size(), "test", why, sizeof why)) << why;
}

// Shapes that reach every branch: both activations, one and eight buckets,
// output weights large enough that the vector lanes must be emptied into the
// 64-bit total along the way, and a squared activation too large for 16-bit
// products (computed by the portable path on every path).
static const NET_SHAPE SHAPES[] = {
    {"screlu-256x8", 256, 8, NETWORK_SCRELU, 255, 64, 400, 40, 127},
    {"crelu-64x1", 64, 1, NETWORK_CRELU, 255, 64, 400, 40, 127},
    {"crelu-1024x8-wide-weights", 1024, 8, NETWORK_CRELU, 1023, 1023, 10000, 60, 32767},
    {"screlu-32x3-wide-products", 32, 3, NETWORK_SCRELU, 1023, 512, 400, 60, 300},
    {"screlu-512x5-flushes", 512, 5, NETWORK_SCRELU, 255, 127, 1000, 30, 127},
};

static const char *const WALK_FENS[] = {
    nullptr,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",  // castling both ways, en passant
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",                          // promotions with and without capture
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",                            // en passant in the end game
};

class Network : public testing::Test {
  protected:
    void SetUp() override {
        shell.mode = MODE_CONSOLE;
        install_commands();
    }
    void TearDown() override {
        network_unload();
        set_position(nullptr);
        shell.mode = MODE_CONSOLE;
        install_commands();
    }
};

TEST_F(Network, ChecksumIsTheStandardOne) {
    const char *check = "123456789";
    EXPECT_EQ(network_crc32((const uint8_t *)check, 9), 0xCBF43926u);
    std::vector<uint8_t> b(check, check + 9);
    EXPECT_EQ(crc_bitwise(b, 9), 0xCBF43926u);
}

// Every path this processor has gives the reference's score, incrementally
// kept or added up afresh, and the kept sums equal fresh ones.
TEST_F(Network, ScoresMatchThePlainReferenceOnEveryPath) {
    unsigned paths = network_paths_available();
    ASSERT_TRUE(paths & (1u << NETWORK_PORTABLE));
    for (const NET_SHAPE &shape : SHAPES) {
        TEST_NET n = random_net(shape, 77 + shape.hidden);
        load_net(n);
        int positions = 0;
        for (int path = NETWORK_PORTABLE; path <= NETWORK_AVX2; path++) {
            if (!(paths & (1u << path))) continue;
            network_use_path(path);
            network_forget_sums();
            std::vector<int16_t> fresh(2 * shape.hidden);
            int mismatches = 0;
            random_walks(WALK_FENS, 4, 2, 60, 12345, [&] {
                int expected = reference_score(n);
                int kept = network_evaluate();
                network_fresh_sums(fresh.data());
                bool same_sums = memcmp(fresh.data(), network_current_sums(), fresh.size() * 2) == 0;
                if (kept != expected || network_evaluate_fresh() != expected || !same_sums) mismatches++;
                positions++;
            });
            EXPECT_EQ(mismatches, 0) << shape.name << " on the " << network_path_name(path) << " path";
        }
        EXPECT_GT(positions, 400) << shape.name;
    }
}

// Long walks with the search's pattern: at every position a few moves are
// made and taken back (and a null move), each child scored, then one is
// played on. The kept sums must equal sums added up afresh everywhere, and
// the walks must have seen every kind of change.
TEST_F(Network, KeptSumsEqualAFreshCountOnLongWalks) {
    TEST_NET n = random_net(SHAPES[1], 5);
    load_net(n);
    std::vector<int16_t> fresh(2 * n.hidden);
    uint64_t state = 99;
    int checked = 0, bad = 0, castles = 0, en_passants = 0, promotions = 0, captures = 0;
    // What kind of change the last move made.
    auto note_kind = [&] {
        MOVE_CHANGES ch;
        const GAME_ENTRY *e = board.game_top - 1;
        move_changes(e, &ch);
        if (ch.added == 2) castles++;
        if (ch.removed == 2 && e->capture == EMPTY && ch.added == 1) en_passants++;
        if (move_promotion(e->move)) promotions++;
        if (e->capture != EMPTY) captures++;
    };
    auto check = [&] {
        network_evaluate();
        network_fresh_sums(fresh.data());
        if (memcmp(fresh.data(), network_current_sums(), fresh.size() * 2) != 0) bad++;
        checked++;
    };
    for (const char *fen : WALK_FENS)
        for (int game = 0; game < 6; game++) {
            set_position(fen);
            for (int ply = 0; ply < 200 && game_moves_made() < GAME_MOVES_MAX - 8; ply++) {
                check();
                MOVE list[MAX_MOVES];
                int count = (int)(gen_moves(list) - list);
                for (int k = 0; k < 3 && count > 0; k++) {
                    if (!make_move(list[walk_random(&state) % (uint64_t)count])) continue;
                    note_kind();
                    check();
                    if (make_move(0)) {  // a null move on top, as the search tries
                        check();
                        unmake_move();
                    }
                    unmake_move();
                }
                bool moved = false;
                uint64_t r = walk_random(&state);
                for (int k = 0; k < count && !moved; k++) moved = make_move(list[(r + k) % (uint64_t)count]) != 0;
                if (!moved) break;
                note_kind();
            }
        }
    EXPECT_EQ(bad, 0) << "of " << checked;
    EXPECT_GT(checked, 10000);
    EXPECT_GT(castles, 0);
    EXPECT_GT(en_passants, 0);
    EXPECT_GT(promotions, 0);
    EXPECT_GT(captures, 0);
}

// Chess960 castling, the king onto its own rook: either piece may land where
// the other stood, or stay. Random games from 960 set-ups castle on both
// sides; after every castling, and when it is taken back, the kept sums
// equal a fresh count and the kept score the fresh one.
TEST_F(Network, KeptSumsEqualAFreshCountThroughChess960Castling) {
    static const char *const FENS[] = {
        "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
        "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1",
        "r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w GAga - 0 1",
        "r1k4r/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1",
        "rkr5/pppppppp/8/8/8/8/PPPPPPPP/RKR5 w CAca - 0 1",
        "4rkr1/pppppppp/8/8/8/8/PPPPPPPP/4RKR1 w GEge - 0 1",
        "2r2k1r/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w GAhc - 0 1",
        "r1k1r3/pbppqppb/1pn2n1p/4p3/4P3/1PN2N1P/PBPPQPPB/R1K1R3 w EAea - 2 8",
    };
    TEST_NET n = random_net(SHAPES[1], 960);
    load_net(n);
    std::vector<int16_t> fresh(2 * n.hidden);
    uint64_t state = 960;
    int checked = 0, bad = 0, onto_rook = 0;
    auto check = [&] {
        int kept = network_evaluate();
        network_fresh_sums(fresh.data());
        if (memcmp(fresh.data(), network_current_sums(), fresh.size() * 2) != 0 || kept != network_evaluate_fresh())
            bad++;
        checked++;
    };
    for (const char *fen : FENS)
        for (int game = 0; game < 8; game++) {
            ASSERT_EQ(set_position(fen), 1) << fen;
            for (int ply = 0; ply < 40; ply++) {
                check();
                MOVE list[MAX_MOVES];
                MOVE *end = gen_moves(list);
                legal_moves(list, &end);
                int count = (int)(end - list);
                if (count == 0) break;
                // Every castling here, made and taken back.
                for (MOVE *m = list; m < end; m++) {
                    if (!move_is_castle(*m)) continue;
                    onto_rook += board.color[move_to(*m)] == board.side_to_move;
                    ASSERT_EQ(make_move(*m), 1);
                    check();
                    unmake_move();
                    check();
                }
                // Castle when it can, half the time; else a random move.
                MOVE next = list[walk_random(&state) % (uint64_t)count];
                for (MOVE *m = list; m < end; m++)
                    if (move_is_castle(*m) && walk_random(&state) % 2) next = *m;
                ASSERT_EQ(make_move(next), 1);
            }
        }
    EXPECT_EQ(bad, 0) << "of " << checked;
    EXPECT_GT(onto_rook, 100);
    set_position(nullptr);
}

// A position and its mirror image (ranks reversed, colours and the side to
// move exchanged) score alike, and `testeval` passes every record.
TEST_F(Network, MirroredPositionsScoreAlike) {
    TEST_NET n = random_net(SHAPES[0], 8);
    load_net(n);
    int differ = 0, positions = 0;
    random_walks(WALK_FENS, 4, 2, 80, 777, [&] {
        int a = network_evaluate_fresh();
        flip_position();
        int b = network_evaluate_fresh();
        flip_position();
        differ += a != b;
        positions++;
    });
    EXPECT_EQ(differ, 0) << "of " << positions;

    std::string dir = scratch_dir();
    write_file(dir, "p.epd", read_file(std::string(VEK_SOURCE_DIR) + "/bench/speed/eval_positions.fen"));
    testing::internal::CaptureStdout();
    dispatch(("testeval " + dir + "/p.epd").c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("score=30/30 100.0%"), std::string::npos) << out;
}

// evaluate() answers with the network while one is loaded, and with the
// built-in terms again once it is unloaded.
TEST_F(Network, EvaluateFollowsTheEvaluationInForce) {
    set_position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    eval_cache_clear();
    VALUE builtin = evaluate();
    TEST_NET n = random_net(SHAPES[1], 3);
    load_net(n);
    EXPECT_EQ(evaluate(), reference_score(n));
    network_enable(false);
    EXPECT_EQ(evaluate(), builtin);
    network_enable(true);
    EXPECT_EQ(evaluate(), reference_score(n));
    network_unload();
    EXPECT_EQ(evaluate(), builtin);
}

// Hostile files through the real engine: each is refused with its reason,
// the network in force (or the built-in evaluation) stays, and the engine
// still plays.
TEST(NetworkFiles, HostileFilesAreRefused) {
    TEST_NET n = random_net(SHAPES[1], 11);
    std::vector<uint8_t> good = net_bytes(n);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1000);
    std::vector<uint8_t> oversized = good;
    oversized.insert(oversized.end(), 10, 0);
    reseal(oversized);
    std::vector<uint8_t> flipped_body = good;
    flipped_body[NETWORK_HEADER_BYTES + 100] ^= 0x10;
    std::vector<uint8_t> flipped_sum = good;
    flipped_sum.back() ^= 0x01;
    TEST_NET odd = n;
    odd.hidden = 48;
    std::vector<uint8_t> hidden48 = net_bytes(odd);
    std::vector<uint8_t> inputs = net_bytes(n, 640);
    TEST_NET many = n;
    many.buckets = 9;
    std::vector<uint8_t> buckets9 = net_bytes(many);
    std::vector<uint8_t> version2 = net_bytes(n, 768, 2);
    std::vector<uint8_t> magic = good;
    magic[3] = 'X';
    reseal(magic);
    TEST_NET loud = n;
    for (int16_t &w : loud.ft_weight) w = 2000;
    std::vector<uint8_t> overflow = net_bytes(loud);
    std::vector<uint8_t> noise(good.size());
    uint64_t state = 4242;
    for (uint8_t &byte : noise) byte = (uint8_t)walk_random(&state);
    std::string huge(3 << 20, 'V');

    struct CASE {
        const char *file;
        std::string bytes;  // written unless the file is a directory or missing
        const char *reason;
    } cases[] = {
        {"truncated.vekn", as_text(truncated), "too short: "},
        {"oversized.vekn", as_text(oversized), "too long: "},
        {"huge.vekn", huge, "too long for a network"},
        {"empty.vekn", "", "too short for a network (0 bytes)"},
        {"hidden.vekn", as_text(hidden48), "wrong layer sizes: 48 hidden sums"},
        {"inputs.vekn", as_text(inputs), "wrong layer sizes: 640 inputs"},
        {"buckets.vekn", as_text(buckets9), "wrong layer sizes: 9 output buckets"},
        {"version.vekn", as_text(version2), "network version 2"},
        {"magic.vekn", as_text(magic), "not a VEK network"},
        {"body.vekn", as_text(flipped_body), "checksum mismatch"},
        {"sum.vekn", as_text(flipped_sum), "checksum mismatch"},
        {"overflow.vekn", as_text(overflow), "beyond 16 bits"},
        {"noise.vekn", as_text(noise), "not a VEK network"},
        {"netdir", "", "not a regular file"},
        {"missing.vekn", "", "file not found"},
    };
    const std::string play = "sd 3\ngo\n";
    for (const CASE &c : cases) {
        std::string dir = scratch_dir();
        write_file(dir, "good.vekn", as_text(good));
        std::string name = c.file;
        if (name == "netdir")
            mkdir((dir + "/netdir").c_str(), 0700);
        else if (name != "missing.vekn")
            write_file(dir, name, c.bytes);
        // With the built-in evaluation in force, then with a network.
        TRANSCRIPT t = run_engine("evalfile " + name + "\neval\nevalfile good.vekn\nevalfile " + name + "\neval\n" + play, dir);
        EXPECT_EQ(t.status, 0) << name;
        std::string refused = name + ": ";
        EXPECT_EQ(occurrences(t.out, refused), 2) << name << "\n" << t.out.substr(0, 3000);
        EXPECT_NE(t.out.find(c.reason), std::string::npos) << name << "\n" << t.out.substr(0, 3000);
        EXPECT_EQ(occurrences(t.out, ": the evaluation in force stays\n"), 2) << name;
        // The first eval is the built-in's bare score; the second names good.vekn.
        size_t first = t.out.find("(vek)1. ", t.out.find("stays\n")) + 8;
        EXPECT_NE(t.out.compare(first, 11, "Evaluation:"), 0) << name << "\n" << t.out.substr(0, 3000);
        EXPECT_EQ(occurrences(t.out, "Evaluation: network good.vekn"), 2) << name;  // its load and the eval
        EXPECT_NE(t.out.find("search: nodes="), std::string::npos) << name;
    }
}

// The ways in: the console command with and without a name, the command in a
// file (a relative name found beside it), VEK.ini, UCI's EvalFile and
// Parameter File, xboard's option; tune rests the network and says so.
TEST(NetworkFiles, LoadedByEveryWay) {
    TEST_NET n = random_net(SHAPES[1], 12);
    std::string net = as_text(net_bytes(n));
    std::string dir = scratch_dir();
    mkdir((dir + "/sets").c_str(), 0700);
    write_file(dir + "/sets", "n.vekn", net);
    write_file(dir + "/sets", "net.ini", "evalparam 24 11\nevalfile n.vekn\n");
    write_file(dir + "/sets", "plain.ini", "evalparam 24 11\n");
    write_file(dir, "draw.pgn", read_file(std::string(VEK_SOURCE_DIR) + "/tests/data/tune_draw.pgn"));

    TRANSCRIPT console = run_engine("evalfile sets/n.vekn\neval\nevalfile\neval\nevalfile a b\nsource sets/net.ini\neval\n"
                                    "tune draw.pgn\neval\n",
                                    dir);
    EXPECT_EQ(console.status, 0);
    EXPECT_EQ(occurrences(console.out, "Evaluation: network sets/n.vekn (768 inputs, 64 hidden sums per side, 1 output "
                                       "buckets, CReLU, "),
              5)
        << console.out;  // two loads and three evals
    EXPECT_NE(console.out.find("Evaluation: built-in\n"), std::string::npos) << console.out;
    EXPECT_NE(console.out.find("Usage: evalfile [network_file]\n"), std::string::npos) << console.out;
    EXPECT_NE(console.out.find("A network is in force: tune works on the parameter table with the built-in evaluation"),
              std::string::npos)
        << console.out;

    write_file(dir, "VEK.ini", "evalfile sets/n.vekn\n");
    TRANSCRIPT ini = run_engine("eval\n", dir);
    EXPECT_EQ(occurrences(ini.out, "Evaluation: network sets/n.vekn"), 2) << ini.out;
    unlink((dir + "/VEK.ini").c_str());

    TRANSCRIPT uci = run_engine("uci\nsetoption name EvalFile value sets/n.vekn\nsetoption name EvalFile value nothing\n"
                                "setoption name EvalFile value <empty>\n"
                                "setoption name Parameter File value sets/net.ini\nsetoption name Parameter File value "
                                "sets/plain.ini\nisready\nquit\n",
                                dir);
    EXPECT_NE(uci.out.find("option name EvalFile type string default <empty>\n"), std::string::npos) << uci.out;
    EXPECT_EQ(occurrences(uci.out, "info string Evaluation: network sets/n.vekn"), 2) << uci.out;
    EXPECT_NE(uci.out.find("info string nothing: file not found: the evaluation in force stays\n"), std::string::npos)
        << uci.out;
    // The empty name, and the set that names no network after one that did.
    EXPECT_EQ(occurrences(uci.out, "info string Evaluation: built-in\n"), 2) << uci.out;
    EXPECT_NE(uci.out.find("readyok\n"), std::string::npos);

    TRANSCRIPT xb = run_engine("xboard\nprotover 2\noption EvalFile=nothing\noption EvalFile=sets/n.vekn\nquit\n", dir);
    EXPECT_NE(xb.out.find("feature option=\"EvalFile -file \"\n"), std::string::npos) << xb.out;
    EXPECT_NE(xb.out.find("tellusererror nothing: file not found: the evaluation in force stays\n"), std::string::npos)
        << xb.out;
    EXPECT_EQ(xb.out.find("Evaluation:"), std::string::npos) << xb.out;  // protocol lines only
}
