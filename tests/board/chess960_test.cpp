// Chess960 on the board: perft against an outside reference's counts, the
// castling field of FEN read and written in both forms, castling moves made
// and taken back with their keys and changed pieces, castling as text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/changes.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board_check.h"
#include "walks.h"

struct PERFT960_CASE {
    std::string name, fen;
    uint64_t nodes;
};

// tests/data/perft960.txt: name | FEN | stockfish's count at depth 4.
static std::vector<PERFT960_CASE> perft960_cases() {
    std::vector<PERFT960_CASE> cases;
    std::ifstream in(std::string(VEK_SOURCE_DIR) + "/tests/data/perft960.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t a = line.find('|'), b = line.rfind('|');
        if (a == std::string::npos || a == b) continue;
        cases.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), std::stoull(line.substr(b + 1))});
    }
    return cases;
}

// Chess960 is the board's own rule set: the counts are the same in either
// variant setting, which only changes how moves and FENs are written.
TEST(Chess960, PerftAgreesWithStockfish) {
    std::vector<PERFT960_CASE> cases = perft960_cases();
    ASSERT_GE(cases.size(), 30u);
    int starts = 0;
    for (const PERFT960_CASE &c : cases) {
        starts += c.name.rfind("start ", 0) == 0;
        ASSERT_EQ(set_position(c.fen.c_str()), 1) << c.name;
        EXPECT_EQ(perft_count(4, board.move_stack), c.nodes) << c.name << " " << c.fen;
    }
    EXPECT_GE(starts, 20);
    set_position(nullptr);
}

// The mirrored position counts the same, castling rooks and all.
TEST(Chess960, FlipKeepsTheCounts) {
    for (const PERFT960_CASE &c : perft960_cases()) {
        if (c.name.rfind("start ", 0) == 0) continue;
        set_position(c.fen.c_str());
        uint64_t before = perft_count(3, board.move_stack);
        flip_position();
        EXPECT_TRUE(board_check_fresh()) << c.name;
        EXPECT_EQ(perft_count(3, board.move_stack), before) << c.name;
    }
    set_position(nullptr);
}

TEST(Chess960, StartPositionNumbers) {
    struct {
        int n;
        const char *rank;
    } known[] = {{518, "RNBQKBNR"}, {0, "BBQNNRKR"}, {959, "RKRNNQBB"}, {1, "BQNBNRKR"}};
    char rank[9];
    for (auto &k : known) {
        chess960_back_rank(k.n, rank);
        EXPECT_STREQ(rank, k.rank) << k.n;
    }
    // Every number gives a different legal set-up: bishops on both colours,
    // the king between the rooks.
    std::set<std::string> seen;
    for (int n = 0; n < 960; n++) {
        chess960_back_rank(n, rank);
        std::string r(rank);
        ASSERT_EQ(r.size(), 8u) << n;
        size_t b1 = r.find('B'), b2 = r.rfind('B'), k = r.find('K'), r1 = r.find('R'), r2 = r.rfind('R');
        EXPECT_NE(b1 % 2, b2 % 2) << r;
        EXPECT_TRUE(r1 < k && k < r2) << r;
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 960u);
    char fen[128];
    ASSERT_EQ(chess960_fen(518, 518, fen, sizeof fen), 1);
    EXPECT_STREQ(fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    ASSERT_EQ(chess960_fen(0, 959, fen, sizeof fen), 1);
    EXPECT_STREQ(fen, "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFca - 0 1");
    EXPECT_EQ(chess960_fen(960, 0, fen, sizeof fen), 0);
    EXPECT_EQ(chess960_fen(0, -1, fen, sizeof fen), 0);
}

// Standard positions keep their keys and their FEN whichever form the
// castling field takes; Chess960 ones are written in X-FEN or Shredder-FEN.
TEST(Chess960, FenCastlingFields) {
    struct {
        const char *read, *xfen, *shredder;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 3 9", "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 3 9",
         "r3k2r/8/8/8/8/8/8/R3K2R b Ha - 3 9"},
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1",
         "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1",
         "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1"},
        // The inner rook of two on a side needs its file in X-FEN.
        {"r1rk3r/8/8/8/8/8/8/R1RK3R w HChc - 0 1", "r1rk3r/8/8/8/8/8/8/R1RK3R w KCkc - 0 1",
         "r1rk3r/8/8/8/8/8/8/R1RK3R w HChc - 0 1"},
        {"r1rk3r/8/8/8/8/8/8/R1RK3R w KCkc - 0 1", "r1rk3r/8/8/8/8/8/8/R1RK3R w KCkc - 0 1",
         "r1rk3r/8/8/8/8/8/8/R1RK3R w HChc - 0 1"},
        // Q alone is the outermost rook.
        {"r1rk3r/8/8/8/8/8/8/R1RK3R w Qq - 0 1", "r1rk3r/8/8/8/8/8/8/R1RK3R w Qq - 0 1",
         "r1rk3r/8/8/8/8/8/8/R1RK3R w Aa - 0 1"},
        // Double Chess960: each side its own set-up.
        {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFca - 0 1",
         "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1",
         "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFca - 0 1"},
    };
    for (auto &c : cases) {
        ASSERT_EQ(set_position(c.read), 1) << c.read;
        HASHKEY key = board.hashkey;
        EXPECT_EQ(std::string(board_fen(0)), c.xfen) << c.read;
        EXPECT_EQ(std::string(board_fen(1)), c.shredder) << c.read;
        // Both forms read back as the same position.
        set_position(c.xfen);
        EXPECT_EQ(board.hashkey, key) << c.xfen;
        set_position(c.shredder);
        EXPECT_EQ(board.hashkey, key) << c.shredder;
    }
    // Standard rights keep the key they always had.
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    EXPECT_EQ(board.hashkey, 0xc7b0ff0a99bf4581ULL);
    set_position(nullptr);
}

// The same pieces with the right on another rook are another position.
TEST(Chess960, KeysTellTheCastlingRook) {
    set_position("r1rk3r/8/8/8/8/8/8/R1RK3R w C - 0 1");
    HASHKEY inner = board.hashkey;
    EXPECT_TRUE(board_check_fresh());
    set_position("r1rk3r/8/8/8/8/8/8/R1RK3R w A - 0 1");
    EXPECT_NE(board.hashkey, inner);
    set_position("r1rk3r/8/8/8/8/8/8/R1RK3R w - - 0 1");
    EXPECT_NE(board.hashkey, inner);
    set_position(nullptr);
}

TEST(Chess960, FenRefusesRightsWithoutTheirPieces) {
    struct {
        const char *fen, *message;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w G - 0 1", "FEN parse error: castle right 'G' without its rook\n"},
        {"4k3/8/8/8/8/8/8/R3K2r w H - 0 1", "FEN parse error: castle right 'H' without its rook\n"},
        {"r3k3/8/8/8/8/8/8/4K3 w b - 0 1", "FEN parse error: castle right 'b' without its rook\n"},
        {"4k3/8/8/8/8/8/4K3/R6R w A - 0 1", "FEN parse error: castle right 'A' without its king on the back rank\n"},
        {"1r2k1r1/8/8/8/8/8/8/RR2K3 w AB - 0 1", "FEN parse error: two castle rights on one side 'B'\n"},
        {"4k3/8/8/8/8/8/8/4K2R w KX - 0 1", "FEN parse error: bad castle status char 'X'\n"},
    };
    for (auto &c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(set_position(c.fen), 0) << c.fen;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.fen;
        EXPECT_EQ(board.hashkey, 0xc7b0ff0a99bf4581ULL) << c.fen;
    }
    // K and Q name the outermost rook, and are dropped when there is none,
    // as plain FENs often carry KQkq whatever stands on the board.
    set_position("4k3/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1");
    EXPECT_EQ(board.castle_status, CASTLE_WK | CASTLE_WQ);
    EXPECT_EQ(board.castle_rook[0], 6);
    EXPECT_EQ(board.castle_rook[2], 1);
    set_position(nullptr);
}

// Every castling move: made, it leaves the board as a full rebuild finds it,
// with the rights of its side gone; the changed-piece record read from its
// entry turns the position before into the one after; taken back, it leaves
// the board exactly as it was.
TEST(Chess960, CastlingMakeUnmakeAndChangedPieces) {
    int castlings = 0, onto_rook = 0;
    for (const PERFT960_CASE &c : perft960_cases()) {
        set_position(c.fen.c_str());
        // The side to move's castlings here, then the other side's after
        // each of the first few replies.
        MOVE first[MAX_MOVES];
        MOVE *first_end = gen_moves(first);
        legal_moves(first, &first_end);
        for (int reply = -1; reply < 4 && first + reply < first_end; reply++) {
            if (reply >= 0) {
                ASSERT_EQ(make_move(first[reply]), 1);
            }
            BOARD_CHECK before;
            board_check_take(&before);
            MOVE list[MAX_MOVES];
            MOVE *end = gen_moves(list);
            legal_moves(list, &end);
            for (MOVE *m = list; m < end; m++) {
                if (!move_is_castle(*m)) continue;
                castlings++;
                onto_rook += board.color[move_to(*m)] == board.side_to_move;
                PIECE piece[64];
                COLOR color[64];
                memcpy(piece, board.piece, sizeof piece);
                memcpy(color, board.color, sizeof color);
                const int mover = board.side_to_move;
                const int king_file = move_to(*m) > move_from(*m) ? 6 : 2;
                ASSERT_TRUE(is_valid_move(*m)) << c.name;
                ASSERT_EQ(make_move(*m), 1) << c.name;
                EXPECT_TRUE(board_check_fresh()) << c.name << " " << board_fen(1);
                EXPECT_EQ(board.castle_status & ((CASTLE_WK | CASTLE_WQ) << mover), 0) << c.name;
                EXPECT_EQ(board.piece[board.king_square[mover]], KING) << c.name;
                EXPECT_EQ(board.king_square[mover] & 7, king_file) << c.name;
                EXPECT_EQ(board.piece[(board.king_square[mover] & 56) + (king_file == 6 ? 5 : 3)], ROOK) << c.name;
                MOVE_CHANGES ch;
                move_changes(board.game_top - 1, &ch);
                for (int i = 0; i < ch.removed; i++) {
                    EXPECT_EQ(piece[ch.out[i].square], ch.out[i].kind) << c.name;
                    EXPECT_EQ(color[ch.out[i].square], ch.out[i].color) << c.name;
                    piece[ch.out[i].square] = EMPTY;
                    color[ch.out[i].square] = NO_SIDE;
                }
                for (int i = 0; i < ch.added; i++) {
                    piece[ch.in[i].square] = ch.in[i].kind;
                    color[ch.in[i].square] = (COLOR)ch.in[i].color;
                }
                EXPECT_EQ(memcmp(piece, board.piece, sizeof piece), 0) << c.name;
                EXPECT_EQ(memcmp(color, board.color, sizeof color), 0) << c.name;
                unmake_move();
                EXPECT_TRUE(board_check_same(&before)) << c.name;
            }
            if (reply >= 0) unmake_move();
        }
    }
    EXPECT_GE(castlings, 30);
    EXPECT_GE(onto_rook, 20);
    set_position(nullptr);
}

// Random games from every fixture: the incremental fields and the changed-piece
// record stay right through castling on either side and the loss of rights.
TEST(Chess960, RandomGamesStayConsistent) {
    uint64_t state = 960;
    for (const PERFT960_CASE &c : perft960_cases())
        for (int game = 0; game < 4; game++) {
            set_position(c.fen.c_str());
            for (int ply = 0; ply < 60; ply++) {
                MOVE list[MAX_MOVES];
                MOVE *end = gen_moves(list);
                legal_moves(list, &end);
                if (end == list) break;
                // Castling moves first when there are any, so that games castle.
                MOVE pick = list[walk_random(&state) % (uint64_t)(end - list)];
                for (MOVE *m = list; m < end; m++)
                    if (move_is_castle(*m) && walk_random(&state) % 2) pick = *m;
                PIECE piece[64];
                COLOR color[64];
                memcpy(piece, board.piece, sizeof piece);
                memcpy(color, board.color, sizeof color);
                ASSERT_EQ(make_move(pick), 1);
                ASSERT_TRUE(board_check_fresh()) << c.name << " " << board_fen(1);
                MOVE_CHANGES ch;
                move_changes(board.game_top - 1, &ch);
                for (int i = 0; i < ch.removed; i++) {
                    piece[ch.out[i].square] = EMPTY;
                    color[ch.out[i].square] = NO_SIDE;
                }
                for (int i = 0; i < ch.added; i++) {
                    piece[ch.in[i].square] = ch.in[i].kind;
                    color[ch.in[i].square] = (COLOR)ch.in[i].color;
                }
                ASSERT_EQ(memcmp(piece, board.piece, sizeof piece), 0) << c.name;
                ASSERT_EQ(memcmp(color, board.color, sizeof color), 0) << c.name;
            }
            // Back to the start, move by move.
            while (board.game_top > board.game_stack) unmake_move();
            BOARD_CHECK now;
            board_check_take(&now);
            set_position(c.fen.c_str());
            EXPECT_TRUE(board_check_same(&now)) << c.name;
        }
    set_position(nullptr);
}

// Castling as text: O-O and O-O-O in SAN and LSAN wherever king and rook
// stand; in coordinates the king's move in standard chess, the king taking
// its rook in Chess960; either form read where it names one move.
TEST(Chess960, CastlingText) {
    struct {
        const char *fen, *san, *standard, *c960;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1", "e1h1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "e8c8", "e8a8"},
        {"4rkr1/pppppppp/8/8/8/8/PPPPPPPP/4RKR1 w GEge - 0 1", "O-O", "f1g1", "f1g1"},
        {"4rkr1/pppppppp/8/8/8/8/PPPPPPPP/4RKR1 w GEge - 0 1", "O-O-O", "f1c1", "f1e1"},
        {"r1k4r/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", "O-O", "g1g1", "g1h1"},
        {"r1k4r/pppppppp/8/8/8/8/PPPPPPPP/R5KR b HAha - 0 1", "O-O-O", "c8c8", "c8a8"},
        {"rkr5/pppppppp/8/8/8/8/PPPPPPPP/RKR5 w CAca - 0 1", "O-O", "b1g1", "b1c1"},
    };
    const int saved_notation = notation, saved_variant = chess960;
    for (auto &c : cases) {
        set_position(c.fen);
        for (int variant = 0; variant < 2; variant++) {
            chess960 = variant;
            notation = NOTATION_SAN;
            char text[16];
            snprintf(text, sizeof text, "%s", c.san);
            MOVE m = (MOVE)parse_move(text, 0);
            ASSERT_NE(m, 0u) << c.fen << " " << c.san;
            EXPECT_STREQ(move_text(m), c.san) << c.fen;
            notation = NOTATION_LSAN;
            if (board.color[move_to(m)] == board.side_to_move) {
                EXPECT_STREQ(move_text(m), c.san) << c.fen;
            }
            notation = NOTATION_COORDINATE;
            EXPECT_STREQ(move_text(m), variant ? c.c960 : c.standard) << c.fen;
            // The coordinate text of either variant reads as the castling,
            // unless it is a king move of its own (g1g1 is none).
            for (const char *coordinate : {c.c960, c.standard}) {
                if (coordinate[0] == coordinate[2] && coordinate[1] == coordinate[3]) continue;
                snprintf(text, sizeof text, "%s", coordinate);
                EXPECT_EQ((MOVE)parse_move(text, 0), m) << c.fen << " " << coordinate;
            }
        }
    }
    // A king move to the castling square is the king move, when there is one.
    set_position("4k3/8/8/8/8/8/8/5K1R w H - 0 1");
    notation = NOTATION_COORDINATE;
    chess960 = 1;
    char text[8] = "f1g1";
    MOVE m = (MOVE)parse_move(text, 0);
    EXPECT_EQ(move_to(m), 6);
    EXPECT_FALSE(move_is_castle(m));
    snprintf(text, sizeof text, "f1h1");
    EXPECT_TRUE(move_is_castle((MOVE)parse_move(text, 0)));
    notation = saved_notation;
    chess960 = saved_variant;
    set_position(nullptr);
}

// A move word read from elsewhere (a hash entry) is castling only where the
// position has that right.
TEST(Chess960, ValidityOfCastlingWords) {
    set_position("4k3/8/8/8/8/8/8/R2K3R w HA - 0 1");
    EXPECT_TRUE(is_valid_move(make_move_word(3, 7)));   // d1h1
    EXPECT_TRUE(is_valid_move(make_move_word(3, 0)));   // d1a1
    EXPECT_FALSE(is_valid_move(make_move_word(3, 5)));  // d1f1: no king move of two files
    EXPECT_FALSE(is_valid_move(make_move_word(3, 1)));  // d1b1
    set_position("4k3/8/8/8/8/8/8/R2K3R w H - 0 1");
    EXPECT_FALSE(is_valid_move(make_move_word(3, 0)));
    // A black bishop on c4 sees f1, on the king's way to g1.
    set_position("4k3/8/8/8/2b5/8/8/R2K3R w HA - 0 1");
    EXPECT_FALSE(is_valid_move(make_move_word(3, 7)));
    EXPECT_TRUE(is_valid_move(make_move_word(3, 0)));
    set_position(nullptr);
}
