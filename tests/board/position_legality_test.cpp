// Positions no game can reach are refused by set_position.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "board/perft.h"
#include "eval/eval.h"
#include "hostile_fens.h"
#include "shell/shell.h"

static const HASHKEY START_KEY = 0xc7b0ff0a99bf4581ULL;

// In the library: the message, the start position, and the tools on it.
TEST(HostileFen, RefusedWithTheStartPosition) {
    for (const HOSTILE_FEN &c : HOSTILE_FENS) {
        set_position("4k3/8/8/8/8/8/8/4K3 b - - 5 9");
        testing::internal::CaptureStdout();
        EXPECT_EQ(set_position(c.fen), 0) << c.fen;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("FEN parse error: illegal position: ") + c.reason + "\n")
            << c.fen;
        EXPECT_EQ(board.hashkey, START_KEY) << c.fen;
        EXPECT_EQ(shell.engine_side, BLACK) << c.fen;
        EXPECT_EQ(perft_count(2, board.move_stack), 400u) << c.fen;
        evaluate();
    }
    // Legal positions at the limits are accepted.
    EXPECT_EQ(set_position("4k3/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1"), 1);
    EXPECT_EQ(set_position("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"), 1);  // the side to move may give check next
    EXPECT_EQ(set_position("4k3/8/8/8/8/8/8/r3K3 w - - 0 1"), 1);  // the side to move may be in check
    set_position(nullptr);
}
