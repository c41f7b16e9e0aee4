// Move text in the three notations, move lists and the move parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/hash.h"
#include "shell/shell.h"

// The move e2e4 written as "e2e4" (or "e7e8Q") without going through the code under test.
static MOVE coord_move(const char *text) {
    SQUARE from = (text[0] - 'a') + 8 * (text[1] - '1');
    SQUARE to = (text[2] - 'a') + 8 * (text[3] - '1');
    int promotion = 0;
    if (text[4]) promotion = (int)(strchr("PNBRQK", text[4]) - "PNBRQK");
    return make_move_word(from, to, promotion);
}

static std::string text_in(int which, MOVE m) {
    int saved = notation;
    notation = which;
    std::string t = move_text(m);
    notation = saved;
    return t;
}

static MOVE parse_in(int which, const std::string &text) {
    int saved = notation;
    notation = which;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    MOVE m = (MOVE)parse_move(buffer.data(), 0);
    notation = saved;
    return m;
}

TEST(MoveText, ThreeNotations) {
    struct {
        const char *fen;  // nullptr: the start position
        const char *move;
        const char *san, *lsan, *coord;
    } cases[] = {
        {nullptr, "g1f3", "Nf3", "Ng1-f3", "g1f3"},
        {nullptr, "e2e4", "e4", "e2-e4", "e2e4"},
        // Disambiguation: by file, by rank, by both.
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2", "Nb1-d2", "b1d2"},
        {"k7/8/8/8/8/4R3/8/K3R3 w - - 0 1", "e1e2", "R1e2", "Re1-e2", "e1e2"},
        {"2k5/8/8/8/1Q5Q/K7/8/4r2Q w - - 0 1", "h4e1", "Qh4xe1", "Qh4xe1", "h4e1"},
        {"2k5/8/8/8/1Q5Q/K7/8/4r2Q w - - 0 1", "b4e1", "Qbxe1", "Qb4xe1", "b4e1"},
        {"2k5/8/8/8/1Q5Q/K7/8/4r2Q w - - 0 1", "h1e1", "Q1xe1", "Qh1xe1", "h1e1"},
        // Check and mate marks on piece moves only.
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", "f1b5", "Bb5+", "Bf1-b5", "f1b5"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7", "Qxf7#", "Qh5xf7",
         "h5f7"},
        {"6rk/6pp/8/6N1/8/8/8/K7 w - - 0 1", "g5f7", "Nf7#", "Ng5-f7", "g5f7"},
        // The only blocks are by a pinned knight: still mate.
        {"k7/p7/2nN4/8/4B3/8/8/4K2R w - - 0 1", "h1h8", "Rh8#", "Rh1-h8", "h1h8"},
        {"3k4/8/4P3/8/8/8/8/4K3 w - - 0 1", "e6e7", "e7", "e6-e7", "e6e7"},
        // Promotions, captures, en passant.
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8Q", "e8=Q", "e7-e8Q", "e7e8Q"},
        {"4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", "b2a1N", "bxa1=N", "b2xa1N", "b2a1N"},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5f6", "exf6", "e5xf6", "e5f6"},
        // Castling, never marked even when the rook gives check.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O", "Ke1-g1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O", "Ke8-c8", "e8c8"},
    };
    for (auto &c : cases) {
        set_position(c.fen);
        MOVE m = coord_move(c.move);
        HASHKEY key = board.hashkey;
        EXPECT_EQ(text_in(NOTATION_SAN, m), c.san) << c.move;
        EXPECT_EQ(text_in(NOTATION_LSAN, m), c.lsan) << c.move;
        EXPECT_EQ(text_in(NOTATION_COORDINATE, m), c.coord) << c.move;
        EXPECT_EQ(board.hashkey, key);
        EXPECT_EQ(game_moves_made(), 0);
    }
    set_position(nullptr);
}

TEST(MoveText, NullAndIllegal) {
    set_position(nullptr);
    for (int n : {NOTATION_COORDINATE, NOTATION_SAN, NOTATION_LSAN}) EXPECT_EQ(text_in(n, 0), "NULL");
    // A pinned knight's move carries its ordering score into the text.
    set_position("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    MOVE pinned = coord_move("e2c3") | (77u << 15);
    EXPECT_EQ(text_in(NOTATION_SAN, pinned), "ILL(E2C3,77)");
    // The largest score still fits, and a move from an empty square is no piece move.
    EXPECT_EQ(text_in(NOTATION_SAN, coord_move("e2c3") | (0x1FFFFu << 15)), "ILL(E2C3,131071)");
    EXPECT_EQ(text_in(NOTATION_SAN, coord_move("d4d5")), "ILL(D4D5,0)");
    EXPECT_EQ(game_moves_made(), 0);
    set_position(nullptr);
}

// Lists are continued from the transposition table, which must exist.
static void notation_need_tables() {
    if (trans_table.bucket_count == 0) hash_init();
    clear_search_tables();
}

TEST(MoveList, NumbersBothSidesAndCoordinate) {
    notation_need_tables();
    struct {
        const char *fen;
        std::vector<const char *> moves;
        int which;
        const char *want;
    } cases[] = {
        {nullptr, {"e2e4", "e7e5", "g1f3"}, NOTATION_SAN, "1. e4 e5 2. Nf3"},
        {nullptr, {"e2e4", "e7e5", "g1f3"}, NOTATION_LSAN, "1. e2-e4 e7-e5 2. Ng1-f3"},
        {nullptr, {"e2e4", "e7e5", "g1f3"}, NOTATION_COORDINATE, "e2e4 e7e5 g1f3"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 12", {"g8f6", "e4e5", "f6d5"}, NOTATION_SAN,
         "12... Nf6 13. e5 Nd5"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 12", {}, NOTATION_SAN, "12... "},
        {nullptr, {}, NOTATION_SAN, ""},
        {nullptr, {"f2f3", "e7e5", "g2g4", "d8h4"}, NOTATION_SAN, "1. f3 e5 2. g4 Qh4#"},
        // The list stops at a refused move, after its text.
        {"4k3/4r3/8/8/8/8/P3N3/4K3 w - - 0 1", {"a2a3", "e8d8", "e2c3", "d8c8"}, NOTATION_SAN,
         "1. a3 Kd8 2. ILL(E2C3,0)"},
        {"4k3/4r3/8/8/8/8/P3N3/4K3 w - - 0 1", {"a2a3", "e8d8", "e2c3", "d8c8"}, NOTATION_COORDINATE,
         "a2a3 e8d8 e2c3 d8c8"},
    };
    for (auto &c : cases) {
        set_position(c.fen);
        std::vector<MOVE> list;
        for (const char *m : c.moves) list.push_back(coord_move(m));
        list.push_back(0);
        HASHKEY key = board.hashkey;
        int saved = notation;
        notation = c.which;
        EXPECT_EQ(std::string(move_list_text(list.data())), c.want);
        notation = saved;
        EXPECT_EQ(board.hashkey, key);
        EXPECT_EQ(game_moves_made(), 0);
        EXPECT_EQ(game_result, RESULT_NONE);
        EXPECT_EQ(shell.game_over, 0);
    }
    set_position(nullptr);
}

// Writes an exact entry with move m for the current position into trans_table.
static void notation_put_entry(MOVE m) {
    HASHKEY key = board.hashkey;
    uint64_t index = trans_table.index_mask ? key & trans_table.index_mask : key % trans_table.bucket_count;
    uint64_t data = ((uint64_t)m << 36) | ((uint64_t)HASH_EXACT << 17) | ((uint64_t)32767 << 20);
    trans_table.buckets[index].slot[0] = HASH_ENTRY{key ^ data, data};
}

// The line goes on with the table's moves until it repeats, ends the game,
// or meets a move that does not fit the position.
TEST(MoveList, ContinuedFromTheTable) {
    struct {
        const char *fen;
        std::vector<const char *> listed;  // the list handed over
        std::vector<const char *> stored;  // entries along the line, from where the list ends
        const char *want;
    } cases[] = {
        {nullptr, {"e2e4"}, {"e7e5", "g1f3"}, "1. e4 e5 2. Nf3"},
        {nullptr, {}, {"e2e4", "e7e5"}, "1. e4 e5"},
        {nullptr, {}, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3"}, "1. Nf3 Nf6 2. Ng1 Ng8"},
        {nullptr, {"f2f3"}, {"e7e5", "g2g4", "d8h4", "a2a3"}, "1. f3 e5 2. g4 Qh4#"},
        {nullptr, {"e2e4"}, {"e2e4"}, "1. e4"},  // not a move of the position reached
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 12", {}, {"g8f6"}, "12... Nf6"},
    };
    for (auto &c : cases) {
        notation_need_tables();
        set_position(c.fen);
        std::vector<MOVE> list;
        for (const char *m : c.listed) list.push_back(coord_move(m));
        list.push_back(0);
        for (const char *m : c.listed) make_move(coord_move(m));
        int stored = 0;
        for (const char *m : c.stored) {
            notation_put_entry(coord_move(m));
            if (!is_valid_move(coord_move(m)) || !make_move(coord_move(m))) break;
            stored++;
        }
        for (int i = 0; i < stored + (int)c.listed.size(); i++) unmake_move();
        HASHKEY key = board.hashkey;
        EXPECT_EQ(std::string(move_list_text(list.data())), c.want);
        EXPECT_EQ(board.hashkey, key);
        EXPECT_EQ(game_moves_made(), 0);
        EXPECT_EQ(game_result, RESULT_NONE);
        EXPECT_EQ(shell.game_over, 0);
    }
    clear_search_tables();
    set_position(nullptr);
}

// A list longer than the text buffer is cut after its last whole move.
TEST(MoveList, LongListCutAtAWholeMove) {
    notation_need_tables();
    static const char *cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    static const char *san[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int which : {NOTATION_SAN, NOTATION_COORDINATE}) {
        set_position(nullptr);
        std::vector<MOVE> list;
        for (int i = 0; i < 600; i++) list.push_back(coord_move(cycle[i % 4]) | ((MOVE)i << 15));
        list.push_back(0);
        notation = which;
        std::string text = move_list_text(list.data());
        notation = NOTATION_SAN;
        ASSERT_LT(text.size(), 1024u);
        EXPECT_GT(text.size(), 1000u);
        // Every word is a whole move or a move number, in order.
        std::vector<std::string> words;
        for (size_t i = 0, j; i < text.size(); i = j + 1) {
            j = text.find(' ', i);
            if (j == std::string::npos) j = text.size();
            words.push_back(text.substr(i, j - i));
        }
        int k = 0;
        for (auto &w : words) {
            if (which == NOTATION_SAN && w.back() == '.') {
                EXPECT_EQ(w, std::to_string(k / 2 + 1) + ".");
                continue;
            }
            EXPECT_EQ(w, which == NOTATION_SAN ? san[k % 4] : cycle[k % 4]) << k;
            k++;
        }
        EXPECT_EQ(game_moves_made(), 0);
        EXPECT_EQ(board.hashkey, 0xc7b0ff0a99bf4581ULL);
    }
    set_position(nullptr);
}

TEST(ParseMove, EdgeCases) {
    // want: the move in coordinate form, or "none" / "ambiguous" (checked through the mode 1 message).
    struct {
        const char *fen;
        int which;
        const char *text;
        const char *want;
    } cases[] = {
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", NOTATION_SAN, "e8", "ambiguous"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", NOTATION_SAN, "e8Q", "e7e8Q"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", NOTATION_SAN, "e8=Q", "e7e8Q"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", NOTATION_SAN, "e8=q", "e7e8Q"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", NOTATION_SAN, "e8=Q+", "e7e8Q"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", NOTATION_SAN, "e8=N", "e7e8N"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", NOTATION_COORDINATE, "e7e8", "ambiguous"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", NOTATION_COORDINATE, "e7e8q", "e7e8Q"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", NOTATION_COORDINATE, "e7e8Q", "e7e8Q"},
        {"4k3/8/8/8/8/8/4p3/K7 b - - 0 1", NOTATION_COORDINATE, "e2e1q", "e2e1Q"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", NOTATION_SAN, "O-O", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", NOTATION_SAN, "0-0", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", NOTATION_SAN, "o-o", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", NOTATION_SAN, "O-O+", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", NOTATION_SAN, "O-O-O", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", NOTATION_SAN, "0-0-0", "e8c8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", NOTATION_COORDINATE, "e1g1", "e1g1"},
        {"4k3/8/8/8/8/2n5/1P1B4/4K3 w - - 0 1", NOTATION_SAN, "bxc3", "b2c3"},
        {"4k3/8/8/8/8/2n5/1P1B4/4K3 w - - 0 1", NOTATION_SAN, "Bxc3", "d2c3"},
        {"1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1", NOTATION_SAN, "Nbd7", "b8d7"},
        {"1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1", NOTATION_SAN, "N8d7", "b8d7"},
        {"1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1", NOTATION_SAN, "Nfd7", "f6d7"},
        {"1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1", NOTATION_SAN, "Nd7", "ambiguous"},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", NOTATION_SAN, "exd6", "e5d6"},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", NOTATION_SAN, "exd6e.p.", "none"},
        {nullptr, NOTATION_SAN, "e4 foo", "e2e4"},
        {nullptr, NOTATION_SAN, "Nf3", "g1f3"},
        {nullptr, NOTATION_SAN, "nf3", "g1f3"},  // piece letters are read in either case, bar the b file
        {nullptr, NOTATION_SAN, "Ze4", "none"},
        {nullptr, NOTATION_SAN, "e5", "none"},
        {nullptr, NOTATION_SAN, "", "none"},
        // A move in another notation is read when it names one legal move.
        {nullptr, NOTATION_SAN, "g1f3", "g1f3"},
        {nullptr, NOTATION_SAN, "b1c3", "b1c3"},
        {nullptr, NOTATION_LSAN, "g1f3", "g1f3"},
        {nullptr, NOTATION_COORDINATE, "Nf3", "g1f3"},
        {nullptr, NOTATION_COORDINATE, "Ng1-f3", "g1f3"},
        {nullptr, NOTATION_COORDINATE, "e4", "e2e4"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", NOTATION_SAN, "e1g1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", NOTATION_LSAN, "e8c8", "e8c8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", NOTATION_COORDINATE, "O-O", "e1g1"},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", NOTATION_SAN, "e7e8", "ambiguous"},  // four promotions
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", NOTATION_SAN, "e7e8n", "e7e8N"},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", NOTATION_COORDINATE, "e8=Q", "e7e8Q"},
        {nullptr, NOTATION_SAN, "g1g3", "none"},  // no legal move in any notation
        {nullptr, NOTATION_COORDINATE, "Nf4", "none"},
        {nullptr, NOTATION_COORDINATE, "g1f3", "g1f3"},
        {nullptr, NOTATION_COORDINATE, "e2e4x", "e2e4"},  // a fifth character that is no piece is ignored
        {nullptr, NOTATION_LSAN, "Ng1-f3", "g1f3"},
        {nullptr, NOTATION_LSAN, "Ng1f3", "g1f3"},
        {nullptr, NOTATION_LSAN, "e2-e4", "e2e4"},
        {"4k3/8/8/8/8/5p2/8/4K1N1 w - - 0 1", NOTATION_LSAN, "Ng1xf3", "g1f3"},
    };
    for (auto &c : cases) {
        set_position(c.fen);
        std::string want = c.want;
        MOVE got = parse_in(c.which, c.text);
        if (want == "none" || want == "ambiguous") {
            EXPECT_EQ(got, 0u) << c.text;
            std::vector<char> buffer(c.text, c.text + strlen(c.text) + 1);
            int saved = notation;
            notation = c.which;
            testing::internal::CaptureStdout();
            EXPECT_EQ(parse_move(buffer.data(), 1), 0);
            std::string out = testing::internal::GetCapturedStdout();
            notation = saved;
            EXPECT_EQ(out, std::string("Illegal move (") + (want == "none" ? "unrecognizable" : "ambiguous") +
                               "): " + c.text + "\n");
        } else {
            EXPECT_EQ(got, coord_move(c.want)) << c.text;
        }
        EXPECT_EQ(game_moves_made(), 0);
    }
    set_position(nullptr);
}

TEST(ParseMove, ModesAndCutText) {
    set_position(nullptr);
    char text[] = "Nf3 and more";
    EXPECT_EQ(parse_move(text, 2), 1);
    EXPECT_STREQ(text, "Nf3");  // the caller's text is cut at its blank
    EXPECT_EQ(game_moves_made(), 0);
    char again[] = "Nf3";
    EXPECT_EQ(parse_move(again, 1), 1);
    EXPECT_EQ(game_moves_made(), 1);
    EXPECT_EQ(board.piece[21], KNIGHT);
    // The legal moves are those of the new position: Black has no knight for f3.
    char black[] = "Nf6";
    EXPECT_EQ(parse_move(black, 0), (int)coord_move("g8f6"));
    char white[] = "Nf3";
    EXPECT_EQ(parse_move(white, 2), 0);

    // A text of any length is echoed in one line of bounded size.
    std::string huge(5000, 'x');
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_move(huge.data(), 1), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Illegal move (unrecognizable): " + std::string(400, 'x') + "\n");
    set_position(nullptr);
}

// Every legal move of the perft positions, of each position one move on and
// of random games reads back from its own text in all three notations.
TEST(ParseMove, RoundTripsThroughText) {
    static const char *fens[] = {
        nullptr,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    };
    int checked = 0;
    auto check_all = [&checked]() {
        MOVE list[MAX_MOVES];
        MOVE *end = gen_moves(list);
        legal_moves(list, &end);
        for (MOVE *m = list; m < end; m++)
            for (int n : {NOTATION_COORDINATE, NOTATION_SAN, NOTATION_LSAN}) {
                std::string t = text_in(n, *m);
                ASSERT_EQ(parse_in(n, t), *m) << t << " in notation " << n;
                checked++;
            }
    };
    for (const char *fen : fens) {
        set_position(fen);
        check_all();
        MOVE list[MAX_MOVES];
        MOVE *end = gen_moves(list);
        legal_moves(list, &end);
        for (MOVE *m = list; m < end; m++) {
            ASSERT_TRUE(make_move(*m));
            check_all();
            unmake_move();
        }
    }
    // Random games reach promotions, castling and crowded files the fixed positions miss.
    uint32_t x = 88172645u;
    for (int game = 0; game < 20; game++) {
        set_position(fens[game % 6]);
        for (int ply = 0; ply < 150; ply++) {
            check_all();
            MOVE list[MAX_MOVES];
            MOVE *end = gen_moves(list);
            legal_moves(list, &end);
            if (end == list) break;
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            ASSERT_TRUE(make_move(list[x % (end - list)]));
        }
    }
    EXPECT_GT(checked, 100000);
    set_position(nullptr);
}

TEST(NotationCommand, Words) {
    struct {
        const char *line;
        int want;
        const char *out;
    } cases[] = {
        {"notation coord", NOTATION_COORDINATE, ""},
        {"notation san", NOTATION_SAN, ""},
        {"notation coordinate", NOTATION_COORDINATE, ""},
        {"notation LSAN", NOTATION_LSAN, ""},
        {"notation SAN", NOTATION_SAN, ""},
        {"notation lsan", NOTATION_LSAN, ""},
        {"notation Coord", NOTATION_LSAN, ""},  // an unknown word changes nothing
        {"notation", NOTATION_LSAN, "Usage: notation coord[inate]|san|lsan\n"},
        {"notation san lsan", NOTATION_LSAN, "Usage: notation coord[inate]|san|lsan\n"},
    };
    shell.mode = MODE_CONSOLE;
    install_commands();
    for (auto &c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(dispatch(c.line), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.line;
        EXPECT_EQ(notation, c.want) << c.line;
    }
    notation = NOTATION_SAN;
}
