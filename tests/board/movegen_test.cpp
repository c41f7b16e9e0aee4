// Generator orders, attack tests, the legality and validity tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board_check.h"
#include "shell/shell.h"

static int sqi(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

static MOVE mv(const char *text) {
    static const char letters[] = " nbrq";
    int p = 0;
    for (int i = 1; text[4] && i < 5; i++)
        if (letters[i] == text[4]) p = i;
    return make_move_word(sqi(text), sqi(text + 2), p);
}

enum { GEN_MOVES, GEN_CAPTURES, GEN_CHECKS, GEN_EVASIONS, GEN_LEGAL };

// The list one generator writes in the position of `fen`, as text.
static std::string generated(const char *fen, int which) {
    set_position(fen);
    MOVE list[MAX_MOVES];
    MOVE *end = list;
    switch (which) {
    case GEN_MOVES: end = gen_moves(list); break;
    case GEN_CAPTURES: end = gen_captures(list); break;
    case GEN_CHECKS: end = gen_checks(list); break;
    case GEN_EVASIONS:
        end = gen_evasions(list, attackers(board.king_square[(int)board.side_to_move], board.opponent));
        break;
    case GEN_LEGAL:
        end = gen_moves(list);
        legal_moves(list, &end);
        break;
    }
    for (MOVE *m = list; m < end; m++) EXPECT_EQ(*m & ~MOVE_MASK, 0u) << fen;
    std::string text = board_list_text(list, end);
    set_position(nullptr);
    return text;
}

TEST(MoveGen, Orders) {
    struct {
        const char *what;
        const char *fen;
        int which;
        const char *want;
    } rows[] = {
        {"start, all moves", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", GEN_MOVES,
         "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4 b1a3 b1c3 g1f3 g1h3"},
        {"start, captures", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", GEN_CAPTURES, ""},
        {"start, checks", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", GEN_CHECKS, ""},
        {"promotions toward h, then pushes", "2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", GEN_MOVES,
         "b7c8q b7c8n b7c8r b7c8b b7b8q b7b8n b7b8r b7b8b e1d1 e1f1 e1d2 e1e2 e1f2"},
        {"queen promotions only", "2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", GEN_CAPTURES, "b7c8q b7b8q"},
        {"promotions toward a", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", GEN_MOVES,
         "b7a8n b7a8b b7a8r b7a8q b7b8q b7b8n b7b8r b7b8b e1d1 e1f1 e1d2 e1e2 e1f2"},
        {"black promotions, lowest square first", "4k3/8/8/8/8/8/6p1/4K2R b - - 0 1", GEN_MOVES,
         "g2h1q g2h1n g2h1r g2h1b g2g1q g2g1n g2g1r g2g1b e8d7 e8e7 e8f7 e8d8 e8f8"},
        // Kinds in the order knight, bishop, rook, queen, king; origins and destinations ascending.
        {"kinds, origins, destinations", "4k3/8/8/8/8/8/4P3/RN2K2R w K - 0 1", GEN_MOVES,
         "e2e3 e2e4 b1d2 b1a3 b1c3 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 "
         "e1d1 e1f1 e1d2 e1f2 e1g1"},
        {"en passant among the captures", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
         GEN_CAPTURES, "e5f6"},
        // The knight attacks the empty en-passant square: no capture there for it.
        {"knight onto the en-passant square", "4k3/8/8/3pP3/4N3/8/8/4K3 w - d6 0 1", GEN_CAPTURES, "e5d6"},
        {"castling, d1 attacked", "4k3/8/8/8/8/8/2b5/R3K2R w KQ - 0 1", GEN_MOVES,
         "a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 "
         "e1d1 e1f1 e1d2 e1e2 e1f2 e1g1"},
        {"castling, only b1 attacked", "4k3/8/8/8/8/8/b7/R3K2R w KQ - 0 1", GEN_MOVES,
         "a1b1 a1c1 a1d1 a1a2 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 e1d1 e1f1 e1d2 e1e2 e1f2 e1g1 e1c1"},
        {"no castling out of check", "4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", GEN_MOVES,
         "a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 "
         "e1d1 e1f1 e1d2 e1e2 e1f2"},
        // Direct checks: single then double pawn pushes, then knight, bishop, rook,
        // queen, then the castling whose rook checks.
        {"quiet checks", "7Q/8/8/3k4/8/4P3/2P3NR/R3KB2 w Q - 0 1", GEN_CHECKS,
         "e3e4 c2c4 g2f4 f1c4 a1d1 a1a5 h2h5 h8d4 h8e5 h8h5 h8a8 h8d8 h8g8 e1c1"},
        // Double check: king moves only; e1, away from the rook along its file, is refused.
        {"double check", "k3r3/8/8/8/3n4/8/4K3/8 w - - 0 1", GEN_EVASIONS, "e2d1 e2f1 e2d2 e2f2 e2d3"},
        {"double check by queen and rook", "4k3/4r3/8/8/8/8/3q4/4K3 w - - 0 1", GEN_EVASIONS, "e1f1 e1d2"},
        {"single check: captures, blocks, king", "4k3/8/8/8/Rb6/P7/2P5/1N2K3 w - - 0 1", GEN_EVASIONS,
         "a3b4 c2c3 b1d2 b1c3 a4b4 e1d1 e1f1 e1e2 e1f2"},
        // A pinned pawn neither captures the checker nor blocks.
        {"pinned pawn skipped", "4k3/8/8/b7/8/4r3/3P1P2/4K3 w - - 0 1", GEN_EVASIONS, "f2e3 e1d1 e1f1"},
    };
    for (auto &r : rows) EXPECT_EQ(generated(r.fen, r.which), r.want) << r.what;
}

// Every king move an evasion list gives is legal, and the legal moves of a
// checked position are exactly those of the evasion list that make_move accepts.
TEST(MoveGen, EvasionsAreCompleteAndKingMovesLegal) {
    static const char *checked[] = {
        "4k3/4r3/8/8/8/8/3q4/4K3 w - - 0 1",
        "4k3/8/8/8/Rb6/P7/2P5/1N2K3 w - - 0 1",
        "4k3/8/8/b7/8/4r3/3P1P2/4K3 w - - 0 1",
        "k3r3/8/8/8/3n4/8/4K3/8 w - - 0 1",
        "r3k2r/p1pp1pb1/bn2Qnp1/2qPN3/1p2P3/2N5/PPPBBPPP/R3K2R b KQkq - 3 2",
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
        "8/8/8/2k5/3Pp3/8/8/4K2Q b - d3 0 1",  // e.p. removes the checking pawn
        "4k3/8/8/8/8/8/6q1/7K w - - 0 1",
    };
    for (const char *fen : checked) {
        set_position(fen);
        BITBOARD checkers = attackers(board.king_square[(int)board.side_to_move], board.opponent);
        ASSERT_TRUE(checkers) << fen;
        MOVE ev[MAX_MOVES], all[MAX_MOVES];
        MOVE *ev_end = gen_evasions(ev, checkers), *all_end = gen_moves(all);
        std::string ev_legal, all_legal;
        for (MOVE *m = ev; m < ev_end; m++) {
            int king_move = move_from(*m) == board.king_square[(int)board.side_to_move];
            int legal = is_legal(*m);
            if (king_move) {
                EXPECT_TRUE(legal) << fen << " " << board_list_text(m, m + 1);
            }
            if (make_move(*m)) {
                unmake_move();
                ev_legal += board_list_text(m, m + 1) + " ";
            }
        }
        for (MOVE *m = all; m < all_end; m++)
            if (make_move(*m)) {
                unmake_move();
                all_legal += board_list_text(m, m + 1) + " ";
            }
        // Same set: the evasion list's legal moves, sorted like the full list's.
        std::vector<std::string> a, b;
        for (size_t at = 0, next; (next = ev_legal.find(' ', at)) != std::string::npos; at = next + 1)
            a.push_back(ev_legal.substr(at, next - at));
        for (size_t at = 0, next; (next = all_legal.find(' ', at)) != std::string::npos; at = next + 1)
            b.push_back(all_legal.substr(at, next - at));
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << fen;
    }
    set_position(nullptr);
}

TEST(MoveGen, LegalMovesPullsTheLastMoveForward) {
    // The pinned knight's moves come first in the list and are all illegal.
    set_position("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    MOVE list[MAX_MOVES];
    MOVE *end = gen_moves(list);
    std::string before = board_list_text(list, end);
    ASSERT_EQ(before, "e2c1 e2g1 e2c3 e2g3 e2d4 e2f4 e1d1 e1f1 e1d2 e1f2");
    legal_moves(list, &end);
    EXPECT_EQ(board_list_text(list, end), "e1f2 e1d2 e1f1 e1d1");
    // Only the first move illegal: the former last move takes its slot.
    set_position("4k3/8/8/8/b7/8/8/4K3 w - - 0 1");
    end = gen_moves(list);
    ASSERT_EQ(board_list_text(list, end), "e1d1 e1f1 e1d2 e1e2 e1f2");
    legal_moves(list, &end);
    EXPECT_EQ(board_list_text(list, end), "e1f2 e1f1 e1d2 e1e2");
    set_position(nullptr);
}

TEST(AttackTests, AttackedAttackersPinned) {
    set_position("4k3/8/8/1b6/8/3N4/4K3/r6R w - - 0 1");
    EXPECT_EQ(attackers(sqi("d3"), BLACK), 1ULL << sqi("b5"));
    EXPECT_TRUE(is_attacked(sqi("d3"), BLACK));
    EXPECT_FALSE(is_attacked(sqi("e2"), BLACK));  // the knight shields the king
    EXPECT_TRUE(is_pinned(sqi("d3"), WHITE));
    EXPECT_FALSE(is_pinned(sqi("h1"), WHITE));
    EXPECT_FALSE(in_check());
    // The rook on a1 attacks along the rank up to h1; b1..g1 are attacked by it.
    EXPECT_EQ(attackers(sqi("d1"), BLACK), 1ULL << sqi("a1"));
    EXPECT_EQ(attackers(sqi("d1"), WHITE), (1ULL << sqi("h1")) | (1ULL << sqi("e2")));
    // Pawns attack diagonally forward only.
    set_position("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(is_attacked(sqi("d5"), WHITE));
    EXPECT_TRUE(is_attacked(sqi("e4"), BLACK));
    EXPECT_FALSE(is_attacked(sqi("e5"), WHITE));
    EXPECT_EQ(attackers(sqi("e4"), BLACK), 1ULL << sqi("d5"));
    set_position("4k3/8/8/8/8/8/8/4K2r w - - 0 1");
    EXPECT_TRUE(in_check());
    set_position(nullptr);
}

TEST(AttackTests, IsLegalMatchesMakeMove) {
    static const char *fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",
        "8/8/8/K2pP2q/8/8/8/7k w - d6 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    };
    for (const char *fen : fens) {
        set_position(fen);
        MOVE list[MAX_MOVES];
        MOVE *end = gen_moves(list);
        BOARD_CHECK before;
        board_check_take(&before);
        for (MOVE *m = list; m < end; m++) {
            int legal = is_legal(*m);
            ASSERT_TRUE(board_check_same(&before)) << fen << " is_legal " << board_list_text(m, m + 1);
            int made = make_move(*m);
            if (made) unmake_move();
            EXPECT_EQ(legal, made) << fen << " " << board_list_text(m, m + 1);
        }
    }
    set_position(nullptr);
}

TEST(ValidMove, AcceptsWhatTheGeneratorGivesAndRefusesTheRest) {
    static const char *fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 b kq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "4k3/8/8/8/8/2b5/8/R3K2R w KQ - 0 1",
    };
    for (const char *fen : fens) {
        set_position(fen);
        MOVE list[MAX_MOVES];
        MOVE *end = gen_moves(list);
        std::vector<bool> generated(1 << 15, false);
        for (MOVE *m = list; m < end; m++) generated[*m] = true;
        // Every 15-bit word: valid exactly when the generator gives it.
        for (MOVE w = 0; w < (1u << 15); w++)
            ASSERT_EQ(is_valid_move(w), (int)generated[w]) << fen << " " << board_list_text(&w, &w + 1);
    }
    struct {
        const char *fen;
        const char *move;
    } refused[] = {
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1c3q"},           // promotion piece on a knight move
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8"},            // to the last rank without a piece
        {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", "d2e3"},            // capture onto an empty square
        {"4k3/8/8/8/8/3P4/8/4K3 w - - 0 1", "d3d5"},            // two squares from the third rank
        {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", "d2d4q"},           // a double step never promotes
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1"},             // castling without the right
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "a1a1"},             // origin equals destination
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e8d8"},             // the opponent's piece
        {"4k3/8/8/8/8/8/3p4/4K3 b - - 0 1", "d2d1"},            // black: promotion rank without a piece
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", ""},                 // the null move
    };
    for (auto &r : refused) {
        set_position(r.fen);
        EXPECT_EQ(is_valid_move(r.move[0] ? mv(r.move) : 0), 0) << r.fen << " " << r.move;
    }
    // A promotion field a pawn cannot take (a word from a file may hold one).
    set_position("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(is_valid_move(make_move_word(sqi("b7"), sqi("b8"), KING)), 0);
    EXPECT_EQ(is_valid_move(make_move_word(sqi("b7"), sqi("b8"), 7)), 0);
    EXPECT_EQ(is_valid_move(make_move_word(sqi("b7"), sqi("b8"), QUEEN)), 1);
    set_position(nullptr);
}

// An en-passant square named by a FEN that no pawn can use gives no capture
// (making one would remove a pawn that is not there).
TEST(MoveGen, UnusableEnPassantSquareFromFen) {
    struct {
        const char *fen;
        const char *want;
    } rows[] = {
        {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", "d5d6 e1d1 e1f1 e1d2 e1e2 e1f2"},        // no pawn on e5
        {"4k3/8/4n3/3P4/8/8/8/4K3 w - e6 0 1", "d5e6 d5d6 e1d1 e1f1 e1d2 e1e2 e1f2"},  // a knight stands on e6
    };
    for (auto &r : rows) EXPECT_EQ(generated(r.fen, GEN_MOVES), r.want) << r.fen;
    // A push onto such a square is an ordinary push.
    set_position("4k3/8/8/8/8/8/4P3/4K3 w - e3 0 1");
    BOARD_CHECK before;
    board_check_take(&before);
    ASSERT_TRUE(make_move(mv("e2e3")));
    EXPECT_TRUE(board_check_fresh());
    unmake_move();
    EXPECT_TRUE(board_check_same(&before));
    set_position(nullptr);
}

// A set-up position can give more moves than a game (fifteen queens): every
// buffer handed to the generator must hold them (divide, perf, the move
// parser, the root).
TEST(MoveGen, LongestListsFitTheBuffers) {
    static const char *FIFTEEN_QUEENS = "Q5Q1/2QKQ3/Q6Q/Q4Q2/3Q4/1Q3Q2/pp5Q/knQ1Q1Q1 w - - 0 1";
    ASSERT_TRUE(set_position(FIFTEEN_QUEENS));
    MOVE list[MAX_MOVES];
    EXPECT_EQ(gen_moves(list) - list, 235);
    EXPECT_EQ(perft_count(1, board.move_stack), 235u);
    // The commands' own buffers, called as the console would call them.
    testing::internal::CaptureStdout();
    for (const char *line : {"perf 10", "divide 1"}) {
        strcpy(command_text, line);
        tokenize(" ");
        if (line[4] == ' ')
            cmd_perf();
        else
            cmd_divide();
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("moves=2350 rate="), std::string::npos) << out;
    EXPECT_NE(out.find("moves=235 time="), std::string::npos) << out;
    set_position(nullptr);
}
