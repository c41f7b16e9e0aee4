// Damaged table files through the real engine, with the shipped tables
// beside them: each is named as left out (or a sound copy further along the
// path takes its place), the engine neither crashes nor hangs, and no
// position gets an answer that the sound table would not give. Also a table
// changed on disk while in use, and a path of many empty folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "syzygy/egbb.h"
#include "transcript.h"

#ifdef VEK_EGBB_LIBRARY

namespace fs = std::filesystem;

// A working folder with the library in egbb/, as start-up looks for it in the
// test build, and no tables of its own.
static std::string engine_dir() {
    std::string dir = scratch_dir();
    fs::create_directory(dir + "/egbb");
    write_file(dir + "/egbb", egbb_library_name, read_file(VEK_EGBB_LIBRARY));
    return dir;
}

// A folder holding writable copies of the shipped tables.
static std::string table_copies() {
    std::string dir = scratch_dir();
    for (const fs::directory_entry &e : fs::directory_iterator(VEK_TABLES_DIR)) {
        std::string copy = dir + "/" + e.path().filename().string();
        fs::copy_file(e.path(), copy);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    }
    return dir;
}

// The score of the last "info depth" line before the last bestmove.
static int last_score(const std::string &out, bool *found) {
    size_t at = out.rfind("score cp ");
    *found = at != std::string::npos;
    return *found ? atoi(out.c_str() + at + 9) : 0;
}

// The last score shown and the move played, as one text.
static std::string score_and_move(const std::string &search) {
    size_t at = search.rfind(" score ");
    std::string score = at == std::string::npos ? "no score" : search.substr(at, search.find(" time ", at) - at);
    size_t best = search.rfind("bestmove ");
    return score + " " + (best == std::string::npos ? "no move" : search.substr(best, 13));
}

// A size a third of the file's, still 16 more than a multiple of 64, as the
// old size check let through.
static size_t third_size(size_t size) { return size / 3 / 64 * 64 + 16; }

struct DAMAGE {
    const char *what;
    const char *file;
    int kind;  // how it is damaged, below
    const char *fen;
    int good;  // the sound table's result for the side to move: 1 win, 0 draw, -1 loss
};
enum { BYTE_4, BYTE_8, BODY_BYTE, ZERO_BODY, RANDOM_BODY, THIRD, FIRST_80, BIT_EVERY_500 };

static std::string damaged(const std::string &good, int kind) {
    std::string s = good;
    std::mt19937 random(11);
    switch (kind) {
    case BYTE_4: s[4] ^= 0x5A; break;
    case BYTE_8: s[8] ^= 0x5A; break;
    case BODY_BYTE: s[s.size() / 2] ^= 0x01; break;
    case ZERO_BODY:  // the magic and the stored checksum kept
        for (size_t i = 4; i + 16 < s.size(); i++) s[i] = 0;
        break;
    case RANDOM_BODY:
        for (size_t i = 4; i < s.size(); i++) s[i] = (char)(random() & 0xFF);
        break;
    case THIRD: s = s.substr(0, third_size(s.size())); break;
    case FIRST_80: s = s.substr(0, 80); break;
    case BIT_EVERY_500:
        for (size_t i = 0; i < s.size(); i += 500) s[i] ^= 0x10;
        break;
    }
    return s;
}

TEST(TablesDamaged, EachFileIsLeftOutAndNoAnswerChanges) {
    const DAMAGE cases[] = {
        {"a header byte (offset 4)", "KBBvK.rtbw", BYTE_4, "8/8/8/4k3/8/8/8/KBB5 w - - 0 1", 1},
        {"a header byte (offset 8)", "KBBvK.rtbw", BYTE_8, "8/8/8/4k3/8/8/8/KBB5 w - - 0 1", 1},
        {"a body byte", "KQvKR.rtbw", BODY_BYTE, "8/8/8/3k4/8/3r4/8/3QK3 w - - 0 1", 1},
        {"a zeroed body behind the magic", "KRvKP.rtbw", ZERO_BODY, "8/8/8/8/1k6/8/1p6/1K5R w - - 0 1", 1},
        {"a random body behind the magic", "KQvKQ.rtbw", RANDOM_BODY, "8/8/8/3q4/8/1k6/8/K5Q1 w - - 0 1", 0},
        {"a WDL file cut to a third", "KRvKR.rtbw", THIRD, "8/8/2R5/5k2/1r6/3K4/8/8 b - - 0 1", 0},
        {"a DTZ file cut to a third", "KQvKR.rtbz", THIRD, "8/8/8/3k4/8/3r4/8/3QK3 w - - 0 1", 1},
        {"the first 80 bytes", "KRvKN.rtbw", FIRST_80, "8/8/8/3k4/8/3n4/8/3RK3 w - - 0 1", 0},
        {"a bit flipped every 500 bytes", "KRvKB.rtbw", BIT_EVERY_500, "8/8/8/3k4/8/3b4/8/3RK3 w - - 0 1", 0},
    };
    for (const DAMAGE &c : cases) {
        std::string tables = table_copies();
        std::string path = tables + "/" + c.file;
        write_file(tables, c.file, damaged(read_file(path), c.kind));
        ENGINE e = engine_start(engine_dir());
        engine_send(e, std::string("uci\nsetoption name SyzygyPath value ") + tables + "\nisready\n");
        ASSERT_GE(engine_wait_for(e, "readyok", 60000), 0) << c.what << "\n" << e.out;
        // A WDL file costs its table; a DTZ file only the distances.
        bool wdl = std::string(c.file).find(".rtbw") != std::string::npos;
        EXPECT_NE(e.out.find("info string " + std::to_string(wdl ? 34 : 35) +
                             " Syzygy tables found, up to 4 pieces; 1 damaged files left out\n"),
                  std::string::npos)
            << c.what << "\n" << e.out;
        EXPECT_NE(e.out.find("info string left out " + path + ": "), std::string::npos) << c.what << "\n" << e.out;
        size_t from = e.out.size();
        engine_send(e, std::string("position fen ") + c.fen + "\ngo depth 12\n");
        ASSERT_GE(engine_wait_for(e, "bestmove", 120000, from), 0) << c.what << "\n" << e.out;
        std::string search = e.out.substr(from);
        EXPECT_EQ(engine_finish(e), 0) << c.what << "\n" << e.out;
        bool scored = false;
        int score = last_score(search, &scored);
        // Where the table would say draw nothing claims a table's win or
        // loss; a won position is not reported lost.
        if (!scored) {
        } else if (c.good == 0) {
            EXPECT_LT(abs(score), 5000) << c.what << "\n" << search;
        } else if (c.good == 1) {
            EXPECT_GT(score, -5000) << c.what << "\n" << search;
        }
        EXPECT_EQ(search.find("score mate -"), std::string::npos) << c.what << "\n" << search;
    }
}

// A damaged first copy costs nothing when a sound one follows on the path;
// files that are no table's are named too.
TEST(TablesDamaged, ASoundCopyFurtherAlongTakesItsPlace) {
    std::string first = scratch_dir(), sound = table_copies();
    std::string kbbk = read_file(std::string(VEK_TABLES_DIR) + "/KBBvK.rtbw");
    write_file(first, "KBBvK.rtbw", damaged(kbbk, BODY_BYTE));
    write_file(first, "KvKQ.rtbw", kbbk);  // a name no published table has (the stronger side comes first)
    write_file(first, "KRvK.rtbw", read_file(std::string(VEK_TABLES_DIR) + "/KQvK.rtbw"));  // another table's bytes
    TRANSCRIPT t = run_engine("syzygy " + first + ":" + sound + "\nexit\n", engine_dir());
    EXPECT_NE(t.out.find("35 Syzygy tables found, up to 4 pieces; 3 damaged files left out\n"
                         "left out " + first + "/KBBvK.rtbw: damaged (its contents do not match its checksum)\n"
                         "left out " + first + "/KRvK.rtbw: damaged or cut short (its last 16 bytes are not the "
                         "published checksum)\n"
                         "left out " + first + "/KvKQ.rtbw: no published table has this name\n"),
              std::string::npos)
        << t.out;
}

// Tables cut and overwritten on disk after their first probe: the engine
// reads its own proven copy and answers as before.
TEST(TablesDamaged, ChangedOnDiskWhileInUse) {
    std::string tables = table_copies();
    ENGINE e = engine_start(engine_dir());
    engine_send(e, std::string("uci\nsetoption name SyzygyPath value ") + tables + "\nisready\n");
    ASSERT_GE(engine_wait_for(e, "readyok", 60000), 0) << e.out;
    const char *fens[] = {"8/8/2R5/5k2/1r6/3K4/8/8 b - - 0 1", "8/8/8/3k4/8/3r4/8/3QK3 w - - 0 1"};
    std::vector<std::string> before;
    for (const char *fen : fens) {
        size_t from = e.out.size();
        engine_send(e, std::string("position fen ") + fen + "\ngo depth 12\n");
        ASSERT_GE(engine_wait_for(e, "bestmove", 120000, from), 0) << e.out;
        before.push_back(score_and_move(e.out.substr(from)));
    }
    // Cut in place, and overwritten in place by another table's bytes.
    std::string krkr = read_file(tables + "/KRvKR.rtbw");
    ASSERT_EQ(truncate((tables + "/KRvKR.rtbw").c_str(), (off_t)third_size(krkr.size())), 0);
    write_file(tables, "KQvKR.rtbw", read_file(tables + "/KQvK.rtbw"));
    write_file(tables, "KQvKR.rtbz", "");
    std::string drawn;  // what the engine said of the rook ending after the change
    for (size_t i = 0; i < 2; i++) {
        size_t from = e.out.size();
        engine_send(e, std::string("ucinewgame\nposition fen ") + fens[i] + "\ngo depth 12\n");
        ASSERT_GE(engine_wait_for(e, "bestmove", 120000, from), 0) << e.out;
        EXPECT_EQ(score_and_move(e.out.substr(from)), before[i]) << e.out;
        if (i == 0) drawn = e.out.substr(from);
    }
    EXPECT_EQ(engine_finish(e), 0) << e.out;
    // The rook ending is a draw: no table win may be claimed for it (the
    // queen ending is a real one, 5255 after Qxd3+).
    EXPECT_EQ(drawn.find("score cp 5"), std::string::npos) << drawn;
}

// Many empty folders before the tables: the path is read once, in time for
// the next isready.
TEST(TablesDamaged, ManyEmptyFoldersOnThePath) {
    std::string root = scratch_dir(), path;
    for (int i = 0; i < 10000; i++) {
        std::string dir = root + "/" + std::to_string(i);
        fs::create_directory(dir);
        path += dir + ":";
    }
    path += VEK_TABLES_DIR;
    ENGINE e = engine_start(engine_dir());
    engine_send(e, "uci\nsetoption name SyzygyPath value " + path + "\nisready\n");
    EXPECT_GE(engine_wait_for(e, "readyok", 60000), 0) << e.out.substr(0, 2000);
    EXPECT_NE(e.out.find("info string 35 Syzygy tables found, up to 4 pieces\n"), std::string::npos);
    EXPECT_EQ(engine_finish(e), 0);
}

// Without memory for copies the proven tables are mapped from disk: a table
// cut there after its first probe then ends the engine with a message, not
// with a bare bus error.
TEST(TablesDamaged, CutOnDiskWithoutMemoryCopies) {
    std::string tables = table_copies();
    setenv("VEK_TABLE_MEMORY", "0", 1);
    ENGINE e = engine_start(engine_dir());
    unsetenv("VEK_TABLE_MEMORY");
    engine_send(e, std::string("uci\nsetoption name SyzygyPath value ") + tables + "\nisready\n");
    ASSERT_GE(engine_wait_for(e, "readyok", 60000), 0) << e.out;
    const char *fen = "8/8/2R5/5k2/1r6/3K4/8/8 b - - 0 1";
    engine_send(e, std::string("position fen ") + fen + "\ngo depth 8\n");
    ASSERT_GE(engine_wait_for(e, "bestmove", 120000), 0) << e.out;
    ASSERT_EQ(truncate((tables + "/KRvKR.rtbw").c_str(), 1024), 0);
    engine_send(e, std::string("ucinewgame\nposition fen ") + fen + "\ngo depth 8\n");
    engine_wait_for(e, "VEK stops", 60000);
    EXPECT_EQ(engine_finish(e), 3) << e.out;
    EXPECT_NE(e.out.find("a Syzygy table file changed on disk while in use; VEK stops\n"), std::string::npos) << e.out;
}

#endif
