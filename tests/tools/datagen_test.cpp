// The data generator: a shard is the same file whenever it is made from its
// seed, a shard stopped in the middle is finished to the same file, and every
// line reads back as a position that passes the network data's filters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "transcript.h"

static const std::string STRONG_NET = std::string(VEK_SOURCE_DIR) + "/params/strong-net.ini";

// Three opening lines of the kind the driver script cuts from the engine games.
static const char OPENINGS[] =
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6\n"
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7\n"
    "\n"
    "c2c4 g8f6 b1c3 e7e5 g1f3 b8c6 g2g3 d7d5\n";

struct SHARD {
    std::string text, out;  // the file, and what the generator printed
};

// Makes shard 5 of seed 11 in dir/out with small searches, and reads it.
static SHARD make_shard(const std::string &dir, int games, const std::string &extra = "") {
    write_file(dir, "openings.txt", OPENINGS);
    std::string command = std::string(VEK_DATAGEN) + " --out " + dir + "/out --shard 5 --seed 11 --games " +
                          std::to_string(games) + " --nodes 300 --openings " + dir + "/openings.txt --ini " + STRONG_NET +
                          " " + extra + " 2>&1";
    SHARD s;
    s.out = command_output(command);
    s.text = read_file(dir + "/out/datagen-11-0005.txt");
    return s;
}

static bool file_there(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static std::vector<std::string> fields_of(const std::string &line) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find(" | ", start);
        f.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return f;
        start = bar + 3;
    }
}

static MOVE legal_move_named(const std::string &text) {
    MOVE list[MAX_MOVES], *end = gen_moves(list);
    legal_moves(list, &end);
    for (MOVE *m = list; m < end; m++) {
        MOVE mv = *m & MOVE_MASK;
        std::string c = {(char)('a' + (move_from(mv) & 7)), (char)('1' + (move_from(mv) >> 3)),
                         (char)('a' + (move_to(mv) & 7)), (char)('1' + (move_to(mv) >> 3))};
        if (move_promotion(mv)) c += "nbrq"[move_promotion(mv) - KNIGHT];
        if (c == text) return mv;
    }
    return 0;
}

TEST(Datagen, TheSameSeedMakesTheSameShardAndAStoppedOneIsFinishedSo) {
    std::string a = scratch_dir(), b = scratch_dir();
    SHARD first = make_shard(a, 3), again = make_shard(b, 3);
    ASSERT_FALSE(first.text.empty()) << first.out;
    EXPECT_EQ(first.text, again.text);
    EXPECT_NE(first.out.find("done shard 5 seed 11 games 3"), std::string::npos) << first.out;

    // A complete shard is left alone.
    SHARD skipped = make_shard(a, 3);
    EXPECT_NE(skipped.out.find("is complete, skipped"), std::string::npos) << skipped.out;
    EXPECT_EQ(skipped.text, first.text);

    // Stopped after its first game, in the middle of writing the second: the
    // progress file says one game, the part file holds half a line more.
    std::string c = scratch_dir();
    SHARD one = make_shard(c, 1);
    ASSERT_FALSE(one.text.empty()) << one.out;
    ASSERT_EQ(first.text.compare(0, one.text.size(), one.text), 0);
    std::string part = c + "/out/datagen-11-0005.txt.part";
    ASSERT_EQ(rename((c + "/out/datagen-11-0005.txt").c_str(), part.c_str()), 0);
    write_file(c + "/out", "datagen-11-0005.txt.part", one.text + "rnbqkbnr/pppp");
    write_file(c + "/out", "datagen-11-0005.txt.part.progress",
               "games 1 bytes " + std::to_string(one.text.size()) + "\n");
    SHARD finished = make_shard(c, 3);
    EXPECT_NE(finished.out.find("games 2 to 3 of 3"), std::string::npos) << finished.out;
    EXPECT_EQ(finished.text, first.text);
    EXPECT_FALSE(file_there(part));
    EXPECT_FALSE(file_there(part + ".progress"));

    // Without its progress file a part file is made again from the seed.
    std::string d = scratch_dir();
    mkdir((d + "/out").c_str(), 0755);
    write_file(d + "/out", "datagen-11-0005.txt.part", "left over\n");
    EXPECT_EQ(make_shard(d, 3).text, first.text);
}

// Every line: a legal position not in check, a legal quiet move (no capture,
// promotion or check), a plain score within 3000, a result of 0, 0.5 or 1 that
// the two sides of one game see the other way round.
TEST(Datagen, EveryLineReadsBackAndPassesTheFilters) {
    std::string dir = scratch_dir();
    SHARD s = make_shard(dir, 2);
    std::vector<std::string> lines = lines_of(s.text);
    ASSERT_GT(lines.size(), 20u) << s.out;
    int white_wins = 0, white_losses = 0, draws = 0;
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        std::vector<std::string> f = fields_of(line);
        ASSERT_EQ(f.size(), 4u);
        ASSERT_EQ(set_position((f[0] + " ").c_str()), 1);
        EXPECT_FALSE(in_check());
        char *end;
        long score = strtol(f[1].c_str(), &end, 10);
        EXPECT_EQ(*end, 0);
        EXPECT_LE(labs(score), 3000);
        double result = strtod(f[2].c_str(), &end);
        EXPECT_EQ(*end, 0);
        EXPECT_TRUE(result == 0 || result == 0.5 || result == 1);
        double white = board.side_to_move == WHITE ? result : 1 - result;
        (white == 1 ? white_wins : white == 0 ? white_losses : draws)++;
        MOVE m = legal_move_named(f[3]);
        ASSERT_NE(m, 0u);
        EXPECT_EQ(move_promotion(m), 0);
        EXPECT_EQ(board.piece[move_to(m)], EMPTY);
        EXPECT_FALSE(board.piece[move_from(m)] == PAWN && ((move_to(m) ^ move_from(m)) & 7) != 0);
        make_move(m);
        EXPECT_FALSE(in_check());
        unmake_move();
    }
    // Two games: each gives all its positions one result from White's side.
    EXPECT_LE((white_wins > 0) + (white_losses > 0) + (draws > 0), 2);
    set_position(nullptr);
}

// Wrong arguments and a set whose network is missing: a message, status 2
// and no shard begun.
TEST(Datagen, WrongArgumentsAndAMissingNetworkPlayNoGame) {
    std::string dir = scratch_dir();
    write_file(dir, "set.ini", "evalparam 3 -30\nevalfile missing.vekn\n");
    struct CASE {
        std::string arguments, message;
    } cases[] = {
        {"--out " + dir + "/out --shard x", "--shard wants a whole number"},
        {"--out " + dir + "/out", "--out and --shard are needed"},
        {"--out " + dir + "/out --shard 1 --nodes", "--nodes needs a value"},
        {"--out " + dir + "/out --shard 1 --random-min 5 --random-max 2", "a maximum below its minimum"},
        {"--out " + dir + "/out --shard 1 --colour white", "unknown argument --colour"},
        {"--out " + dir + "/out --shard 1 --ini " + dir + "/set.ini", "names a network, which is not in force"},
    };
    for (const CASE &c : cases) {
        std::string out = command_output(std::string(VEK_DATAGEN) + " " + c.arguments + " 2>&1; echo status=$?");
        EXPECT_NE(out.find(c.message), std::string::npos) << c.arguments << "\n" << out;
        EXPECT_NE(out.find("status=2"), std::string::npos) << c.arguments << "\n" << out;
        EXPECT_FALSE(file_there(dir + "/out/datagen-1-0001.txt.part")) << c.arguments;
    }
}
