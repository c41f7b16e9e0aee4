// VEK's endgame-table library over the shipped Syzygy tables: its answers on
// random legal positions against two outside references (Debian's fathom
// prober on the same tables, Gaviota's three-piece tables), damaged table
// files, the GUIs' options and commands, the root's choice and the output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/session.h"
#include "board/board.h"
#include "board/movegen.h"
#include "syzygy/egbb.h"
#include "search/search.h"
#include "search/testsuite.h"
#include "transcript.h"

#ifdef VEK_EGBB_LIBRARY

namespace fs = std::filesystem;

static const char FATHOM[] = "/usr/games/fathom";

// Copies of the shipped tables that the test may change.
static void copy_tables(const std::string &dir) {
    for (const fs::directory_entry &e : fs::directory_iterator(VEK_TABLES_DIR)) {
        std::string copy = dir + "/" + e.path().filename().string();
        fs::copy_file(e.path(), copy);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A scratch folder holding the library (and, when asked, the shipped tables).
static std::string library_folder(bool with_tables) {
    std::string dir = scratch_dir() + "/";
    write_file(dir, egbb_library_name, read_file(VEK_EGBB_LIBRARY));
    if (with_tables) copy_tables(dir);
    return dir;
}

static std::string quietly_use(const std::string &folders, int *found) {
    char report[512];
    *found = egbb_use_folders(folders.c_str(), report, sizeof report);
    return report;
}

class Tables : public testing::Test {
  protected:
    void SetUp() override {
        testing::internal::CaptureStdout();
        bool ok = egbb_load(library_folder(false).c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok);
        int found = 0;
        std::string report = quietly_use(VEK_TABLES_DIR, &found);
        ASSERT_EQ(found, 35) << report;
        EXPECT_EQ(report, "35 Syzygy tables found, up to 4 pieces");
        EXPECT_EQ(egbb_pieces, 4);
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        egbb_load((scratch_dir() + "/").c_str());  // nothing there: the tables are off again
        testing::internal::GetCapturedStdout();
        set_position(nullptr);
    }
};

// The material of every shipped table, as its file names have it.
static std::vector<std::string> table_names(int most_pieces) {
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(VEK_TABLES_DIR))
        if (e.path().extension() == ".rtbw") {
            std::string n = e.path().stem().string();
            if ((int)n.size() - 1 <= most_pieces) names.push_back(n);
        }
    std::sort(names.begin(), names.end());
    return names;
}

// A random legal position of the material (either side may hold either
// half), no castling, no en passant, fifty-move count 0; "" when the draw
// gave none.
static std::string random_position(const std::string &material, std::mt19937 &rng) {
    for (int attempt = 0; attempt < 100; attempt++) {
        char squares[64];
        memset(squares, 0, sizeof squares);
        bool swap = rng() & 1;
        bool ok = true;
        int side = 0;
        for (char c : material) {
            if (c == 'v') {
                side = 1;
                continue;
            }
            int color = side ^ swap;
            int s;
            do s = (int)(rng() % 64);
            while (squares[s] || (c == 'P' && (s < 8 || s > 55)));
            squares[s] = color ? (char)tolower(c) : c;
        }
        // Kings apart.
        int wk = -1, bk = -1;
        for (int s = 0; s < 64; s++) {
            if (squares[s] == 'K') wk = s;
            if (squares[s] == 'k') bk = s;
        }
        if (abs(wk % 8 - bk % 8) <= 1 && abs(wk / 8 - bk / 8) <= 1) ok = false;
        if (!ok) continue;
        std::string fen;
        for (int rank = 7; rank >= 0; rank--) {
            int empty = 0;
            for (int file = 0; file < 8; file++) {
                char c = squares[rank * 8 + file];
                if (!c) {
                    empty++;
                    continue;
                }
                if (empty) fen += (char)('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty) fen += (char)('0' + empty);
            if (rank) fen += '/';
        }
        fen += (rng() & 1) ? " w - - 0 1" : " b - - 0 1";
        testing::internal::CaptureStdout();
        int set = set_position(fen.c_str());
        testing::internal::GetCapturedStdout();
        // The side that has just moved may not stand in check.
        if (!set || attackers(board.king_square[(int)board.opponent], board.side_to_move)) continue;
        return fen;
    }
    return "";
}

static int probe_value(const std::string &fen, bool *found) {
    set_position(fen.c_str());
    VALUE v = 0;
    egbb_new_search(false);
    *found = egbb_probe(&v);
    return v;
}

static std::string tag(const std::string &text, const std::string &name) {
    std::string key = "[" + name + " \"";
    size_t at = text.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return text.substr(at, text.find('"', at) - at);
}

// Debian's fathom on the same tables: the result of each position, and its
// distance to the next zeroing move, which the root's ranking carries.
TEST_F(Tables, RandomPositionsAgainstFathom) {
    if (!have_packages("fathom") || access(FATHOM, X_OK) != 0) GTEST_SKIP() << "Debian's fathom is not installed";
    std::mt19937 rng(31);
    std::vector<std::string> names = table_names(4);
    int compared = 0, wins = 0, losses = 0, draws = 0;
    for (int i = 0; i < 400; i++) {
        std::string fen = random_position(names[i % names.size()], rng);
        if (fen.empty()) continue;
        std::string out = command_output(std::string(FATHOM) + " --path='" VEK_TABLES_DIR "' '" + fen + "' 2>&1");
        std::string wdl = tag(out, "WDL"), dtz = tag(out, "DTZ");
        if (wdl.empty() || dtz.empty()) continue;  // mate or stalemate: nothing to rank
        bool found = false;
        int v = probe_value(fen, &found);
        ASSERT_TRUE(found) << fen;
        int distance = abs(atoi(dtz.c_str()));
        int want = wdl == "Win" ? 5000 : wdl == "Loss" ? -5000 : 0;
        // The prober names a mate by the winner's result; the side to move has lost.
        MOVE list[MAX_MOVES];
        MOVE *end = gen_moves(list);
        legal_moves(list, &end);
        bool mated = end == list && attackers(board.king_square[(int)board.side_to_move], board.opponent);
        if (mated) want = -5000;
        EXPECT_EQ(v, want) << fen << "\n" << out;
        // The root's ranking: a win as near as the best move's distance, a
        // loss as far as the longest; every move ranked.
        MOVE moves[256];
        int results[256], distances[256];
        int n = egbb_rank_root(moves, results, distances, 256);
        if (!mated && (int)(end - list) > 0) {
            EXPECT_EQ(n, (int)(end - list)) << fen;
            int best = want > 0 ? 1 << 30 : 0;
            for (int k = 0; k < n; k++) {
                if (want > 0 && results[k] == EGBB_WIN) best = std::min(best, distances[k]);
                if (want < 0) best = std::max(best, distances[k]);
            }
            // A win by the next move (a capture, pawn move or mate) is ranked
            // 1 or 2 there.
            if (want != 0 && distance == 1) {
                EXPECT_LE(best, 2) << fen << "\n" << out;
            } else if (want != 0) {
                EXPECT_EQ(best, distance) << fen << "\n" << out;
            }
        }
        compared++;
        if (want > 0) wins++;
        if (want < 0) losses++;
        if (want == 0) draws++;
    }
    EXPECT_GT(compared, 350);
    EXPECT_GT(wins, 50);
    EXPECT_GT(losses, 50);
    EXPECT_GT(draws, 50);
}

// Gaviota's three-piece tables, an outside generator altogether: the same
// wins, draws and losses (three pieces leave nothing to the fifty-move rule).
TEST_F(Tables, ThreePiecesAgainstGaviota) {
#ifndef VEK_GAVIOTA_PROBE
    GTEST_SKIP() << "Gaviota's library (libgaviotatb-dev) was not there when the tests were configured";
#else
    const std::string gaviota_tables = "/usr/share/gaviotatb/gtb4";
    if (!have_packages("gaviotatb") || !fs::is_directory(gaviota_tables))
        GTEST_SKIP() << "Gaviota's tables (gaviotatb) are not installed";
    std::mt19937 rng(3);
    std::vector<std::string> names = table_names(3);
    std::vector<std::string> fens;
    std::string input;
    for (int i = 0; i < 500; i++) {
        std::string fen = random_position(names[i % names.size()], rng);
        if (fen.empty()) continue;
        fens.push_back(fen);
        std::ostringstream line;
        line << (int)board.side_to_move << " " << bit_count(board.occupied_bb);
        for (BITBOARD b = board.occupied_bb; b; b &= b - 1) {
            int s = first_bit(b);
            static const int CODE[6] = {6, 5, 4, 3, 2, 1};
            line << " " << CODE[board.piece[s]] + 6 * board.color[s] << " " << s;
        }
        input += line.str() + "\n";
    }
    std::string dir = scratch_dir();
    write_file(dir, "positions", input);
    std::string out = command_output("ASAN_OPTIONS=detect_leaks=0 '" VEK_GAVIOTA_PROBE "' '" + gaviota_tables +
                                     "' < '" + dir + "/positions'");
    std::istringstream results(out);
    int compared = 0, wins = 0;
    for (const std::string &fen : fens) {
        std::string result;
        ASSERT_TRUE(results >> result) << out;
        bool found = false;
        int v = probe_value(fen, &found);
        ASSERT_TRUE(found) << fen;
        std::string ours = v > 0 ? "win" : v < 0 ? "loss" : "draw";
        EXPECT_EQ(ours, result) << fen;
        compared++;
        wins += v > 0;
    }
    EXPECT_GT(compared, 450);
    EXPECT_GT(wins, 100);
#endif
}

// Damaged files are left out when the tables are opened, each costing its own
// table: truncated, zeroed, with another kind's first bytes, not a file.
TEST_F(Tables, DamagedFilesAreLeftOut) {
    std::string dir = scratch_dir();
    copy_tables(dir);
    std::string krk = read_file(dir + "/KRvK.rtbw");
    write_file(dir, "KRvK.rtbw", krk.substr(0, krk.size() / 2));
    std::string kqk = read_file(dir + "/KQvK.rtbw");
    write_file(dir, "KQvK.rtbw", std::string(kqk.size(), '\0'));
    std::string krkr = read_file(dir + "/KRvKR.rtbw");
    write_file(dir, "KRvKR.rtbw", read_file(dir + "/KRvKR.rtbz").substr(0, 4) + krkr.substr(4));
    fs::remove(dir + "/KPvK.rtbw");
    fs::create_directory(dir + "/KPvK.rtbw");
    std::string kbnk = read_file(dir + "/KBNvK.rtbz");
    write_file(dir, "KBNvK.rtbz", kbnk.substr(0, kbnk.size() / 2));
    int found = 0;
    EXPECT_EQ(quietly_use(dir, &found), "31 Syzygy tables found, up to 4 pieces; 5 damaged files left out\n"
                                        "left out " + dir + "/KBNvK.rtbz: its size (230920 bytes) is no table's\n"
                                        "left out " + dir + "/KPvK.rtbw: not a regular file\n"
                                        "left out " + dir + "/KQvK.rtbw: not a WDL table (wrong first bytes)\n"
                                        "left out " + dir + "/KRvK.rtbw: its size (104 bytes) is no table's\n"
                                        "left out " + dir + "/KRvKR.rtbw: not a WDL table (wrong first bytes)");
    EXPECT_EQ(found, 31);
    struct {
        const char *fen;
        bool found;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/KR6 w - - 0 1", false},     // truncated
        {"8/8/8/4k3/8/8/8/KQ6 w - - 0 1", false},     // zeroed
        {"8/8/8/4k3/8/8/r7/KR6 w - - 0 1", false},    // wrong kind
        {"8/8/8/4k3/8/8/1P6/K7 w - - 0 1", false},    // a folder
        {"8/8/8/4k3/8/8/8/KBN5 w - - 0 1", true},     // its distance file only: the result stays
        {"8/8/8/4k3/8/8/8/KRB5 w - - 0 1", true},     // untouched
    };
    for (auto &c : cases) {
        bool f = false;
        probe_value(c.fen, &f);
        EXPECT_EQ(f, c.found) << c.fen;
    }
    // The root of a win without its distance file is searched as usual.
    set_position("8/8/8/4k3/8/8/8/KBN5 w - - 0 1");
    MOVE moves[256];
    int results[256], distances[256];
    EXPECT_EQ(egbb_rank_root(moves, results, distances, 256), -1);
}

TEST_F(Tables, AFolderWithoutTablesLeavesThoseInUse) {
    std::string empty = scratch_dir();
    int found = 1;
    EXPECT_EQ(quietly_use(empty, &found), "no Syzygy tables in " + empty + ": 35 Syzygy tables in use, up to 4 pieces");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(egbb_pieces, 4);
    bool f = false;
    EXPECT_EQ(probe_value("8/8/8/4k3/8/8/8/KR6 w - - 0 1", &f), 5000);
    EXPECT_TRUE(f);
    // A list of folders, the empty one first.
    EXPECT_EQ(quietly_use(empty + ":" VEK_TABLES_DIR, &found), "35 Syzygy tables found, up to 4 pieces");
}

// The search probes only where the tables' values hold: after a capture or
// pawn move (fifty-move count 0), without castling rights, and not past the
// probe limit.
TEST_F(Tables, WhereTheSearchProbes) {
    struct {
        const char *fen;
        int depth;
        bool quiescence, wanted;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/KR6 w - - 0 1", 8, false, true},
        {"8/8/8/4k3/8/8/8/KR6 w - - 0 1", 0, true, true},
        {"8/8/8/4k3/8/8/8/KR6 w - - 3 1", 8, false, false},        // the count has begun
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", 8, false, false},       // castling rights
        {"8/8/8/4k3/8/8/r7/KR6 w - - 0 1", 0, false, false},       // the most pieces, below the probe depth
        {"8/8/8/4k3/8/8/r7/KR6 w - - 0 1", 4, false, true},
        {"8/8/8/4k3/8/8/rr6/KR6 w - - 0 1", 8, false, false},      // five pieces: no tables
    };
    for (auto &c : cases) {
        set_position(c.fen);
        EXPECT_EQ(egbb_probe_wanted(c.depth, c.quiescence), c.wanted) << c.fen;
    }
    egbb_probe_limit = 3;
    set_position("8/8/8/4k3/8/8/r7/KR6 w - - 0 1");
    EXPECT_FALSE(egbb_probe_wanted(8, false));
    set_position("8/8/8/4k3/8/8/8/KR6 w - - 0 1");
    EXPECT_FALSE(egbb_probe_wanted(0, false));
    EXPECT_TRUE(egbb_probe_wanted(4, false));
    egbb_probe_limit = 0;
    EXPECT_FALSE(egbb_probe_wanted(8, false));
    egbb_probe_limit = 7;
}

// The benchmark's total is the engine's signature: tables found at start-up
// are left aside while it runs, and are in use again after it.
TEST_F(Tables, TheBenchmarkLeavesTheTablesAside) {
    int saved_post = shell.post;
    shell.post = 0;
    uint64_t hits = egbb_hits;
    uint64_t with_tables = bench_position_nodes(BENCH_POSITIONS - 1, 14);
    EXPECT_EQ(egbb_hits, hits);
    EXPECT_EQ(egbb_probe_limit, 7);
    testing::internal::CaptureStdout();
    egbb_load((scratch_dir() + "/").c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bench_position_nodes(BENCH_POSITIONS - 1, 14), with_tables);
    shell.post = saved_post;
}

// The root's ranking counts the moves already made towards the fifty-move
// rule: a win counts while its distance and the count add up to 100 at most.
TEST_F(Tables, TheRootCountsTheFiftyMoveRule) {
    MOVE moves[256];
    int results[256], distances[256];
    for (int fifty : {0, 68, 70, 72}) {
        std::string fen = "8/8/8/4k3/8/8/8/KR6 w - - " + std::to_string(fifty) + " 1";
        set_position(fen.c_str());
        int n = egbb_rank_root(moves, results, distances, 256);
        ASSERT_EQ(n, 15) << fen;
        int wins = 0, spoilt = 0;
        for (int i = 0; i < n; i++) {
            wins += results[i] == EGBB_WIN;
            spoilt += results[i] == EGBB_CURSED_WIN;
        }
        // Kb2 and Re1 are 29 plies from mate, eight moves 31, five 33.
        int want_wins = fifty == 0 ? 15 : fifty == 68 ? 10 : fifty == 70 ? 2 : 0;
        EXPECT_EQ(wins, want_wins) << fen;
        EXPECT_EQ(wins + spoilt, 15) << fen;
    }
}

// The engine's own copy of the library in egbb/ of its working folder, as
// start-up looks for it in the test build; the tables from elsewhere.
static std::string engine_folder(bool with_tables) {
    std::string dir = scratch_dir();
    fs::create_directory(dir + "/egbb");
    std::string lib = library_folder(with_tables);
    for (const fs::directory_entry &e : fs::directory_iterator(lib))
        fs::copy_file(e.path(), dir + "/egbb/" + e.path().filename().string());
    return dir;
}

TEST(TablesEngine, StartUpFindsTheShippedTables) {
    TRANSCRIPT t = run_engine("syzygy\nexit\n", engine_folder(true));
    EXPECT_EQ(t.out.rfind("VEK Version 0.9.1187 QX\n\nEgbbProbe loaded!\n", 0), 0u) << t.out;
    EXPECT_NE(t.out.find("35 Syzygy tables in use, up to 4 pieces, from egbb/\n"), std::string::npos) << t.out;
}

TEST(TablesEngine, UciOptionsAndOutput) {
    ENGINE e = engine_start(engine_folder(false));
    engine_send(e,
                "uci\nsetoption name SyzygyPath value /nowhere\n"
                "setoption name SyzygyPath value " VEK_TABLES_DIR "\nsetoption name SyzygyPath value /nowhere\n"
                "setoption name SyzygyPath value <empty>\nisready\n");
    ASSERT_GE(engine_wait_for(e, "readyok", 20000), 0) << e.out;
    // Five pieces, past the tables: nothing of the probes reaches the GUI.
    size_t from = e.out.size();
    engine_send(e, "position fen 8/8/8/4k3/8/1r6/1P6/KR6 w - - 0 1\ngo depth 12\n");
    ASSERT_GE(engine_wait_for(e, "bestmove", 60000, from), 0) << e.out;
    std::string five = e.out.substr(from);
    // The root in the tables: a move that wins soonest by them (Kb2 or Re1,
    // 29 plies to the next capture or mate).
    from = e.out.size();
    engine_send(e, "position fen 8/8/8/4k3/8/8/8/KR6 w - - 0 1\ngo depth 12\n");
    ASSERT_GE(engine_wait_for(e, "bestmove", 60000, from), 0) << e.out;
    std::string krk = e.out.substr(from);
    EXPECT_EQ(engine_finish(e), 0);
    std::string out = after_banner(e.out);
    EXPECT_NE(out.find("info string no Syzygy tables in /nowhere: no Syzygy tables in use\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("info string 35 Syzygy tables found, up to 4 pieces\n"), std::string::npos) << out;
    EXPECT_NE(out.find("info string no Syzygy tables in /nowhere: 35 Syzygy tables in use, up to 4 pieces\n"),
              std::string::npos)
        << out;
    // Those three after uciok (before it, what the GUI's defaults loaded).
    EXPECT_EQ(occurrences(out.substr(out.find("uciok")), "info string"), 3) << out;
    EXPECT_EQ(out.find("NOTFOUND"), std::string::npos) << out;
    EXPECT_NE(five.find(" tbhits "), std::string::npos) << five;
    size_t last = krk.rfind("bestmove");
    std::string move = krk.substr(last + 9, 4);
    EXPECT_TRUE(move == "a1b2" || move == "b1e1") << krk;
    EXPECT_EQ(krk.find("score mate"), std::string::npos) << krk;
}

TEST(TablesEngine, XboardFeatureAndEgtpath) {
    TRANSCRIPT t = run_engine("xboard\nprotover 2\negtpath syzygy /nowhere\negtpath gaviota " VEK_TABLES_DIR
                              "\negtpath syzygy " VEK_TABLES_DIR "\nping 1\nquit\n",
                              engine_folder(false));
    std::string out = t.out.substr(t.out.find("feature done=1\n") + 15);
    EXPECT_NE(t.out.find("feature egt=\"syzygy\"\n"), std::string::npos);
    EXPECT_EQ(out,
              "# no Syzygy tables in /nowhere: no Syzygy tables in use\n"
              "# 35 Syzygy tables found, up to 4 pieces\n"
              "pong 1\n");
}

// At the console a search shows at most one position the tables lack: here
// they hold king and rook against king only, and the queen takes the rook.
TEST(TablesEngine, ConsoleShowsOneMissingPositionASearch) {
    std::string dir = engine_folder(false);
    std::string partial = scratch_dir();
    for (const char *f : {"KRvK.rtbw", "KRvK.rtbz"})
        fs::copy_file(std::string(VEK_TABLES_DIR) + "/" + f, partial + "/" + f);
    TRANSCRIPT t = run_engine("syzygy " + partial + "\nsetboard 8/8/8/3k4/8/3r4/3Q4/3K4 w - - 0 1\nsd 6\ngo\nexit\n",
                              dir);
    EXPECT_NE(t.out.find("1 Syzygy tables found, up to 3 pieces\n"), std::string::npos) << t.out;
    EXPECT_EQ(occurrences(t.out, "NOTFOUND!"), 1) << t.out;
    EXPECT_NE(t.out.find("tables: hits="), std::string::npos);
}

// The move chosen in table positions, against fathom's lists of the moves
// that win, draw and lose: every win kept (and the score shown a table win),
// no draw thrown away.
TEST(TablesEngine, RootMovesKeepTheResult) {
    if (!have_packages("fathom") || access(FATHOM, X_OK) != 0) GTEST_SKIP() << "Debian's fathom is not installed";
    struct {
        const char *fen;
        const char *result;  // fathom's WDL of the root
    } cases[] = {
        {"8/8/8/4k3/8/8/8/KR6 w - - 0 1", "Win"},
        {"8/8/3k4/8/8/2r5/8/1Q2K3 w - - 0 1", "Win"},
        {"8/8/8/3k4/8/8/8/2BNK3 w - - 0 1", "Win"},
        {"8/8/4k3/8/8/8/3P3R/3K4 w - - 0 1", "Win"},
        {"8/8/8/3k4/8/2r5/8/R3K3 w - - 0 1", "Draw"},
        {"8/1k6/8/8/8/8/P7/2B1K3 w - - 0 1", "Draw"},
        {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", "Draw"},
    };
    for (auto &c : cases) {
        std::string fathom =
            command_output(std::string(FATHOM) + " --path='" VEK_TABLES_DIR "' '" + c.fen + "' 2>&1");
        ASSERT_EQ(tag(fathom, "WDL"), c.result) << c.fen << "\n" << fathom;
        std::string allowed = ", " + tag(fathom, "WinningMoves") + ", ";
        if (std::string(c.result) == "Draw") allowed += tag(fathom, "DrawingMoves") + ", ";
        TRANSCRIPT t = run_engine("syzygy " VEK_TABLES_DIR "\nomin 0\nsetboard " + std::string(c.fen) + "\nsd 5\ngo\nexit\n",
                                  engine_folder(false));
        size_t at = t.out.rfind("(vek)1. ");
        ASSERT_NE(at, std::string::npos) << t.out;
        std::string move = t.out.substr(at + 8, t.out.find('\n', at) - at - 8);
        while (!move.empty() && (move.back() == '+' || move.back() == '#')) move.pop_back();
        EXPECT_NE(allowed.find(", " + move + ", "), std::string::npos) << c.fen << ": " << move << " not in" << allowed;
        size_t stats = t.out.find("search: nodes=");
        size_t line = t.out.rfind("\n", t.out.rfind("\n", stats) - 1);
        std::string last_line = t.out.substr(line + 1, stats - line - 1);
        if (std::string(c.result) == "Win")
            EXPECT_NE(last_line.find("+5"), std::string::npos) << c.fen << ": " << last_line;
        else
            EXPECT_NE(last_line.find(" +0.00 "), std::string::npos) << c.fen << ": " << last_line;
        EXPECT_EQ(last_line.find("Mat"), std::string::npos) << last_line;
    }
}

#endif
