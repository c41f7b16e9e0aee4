#pragma once
// Positions no game can reach, each with the reason set_position gives for
// refusing it; the board and protocol tests both feed them.

struct HOSTILE_FEN {
    const char *fen;
    const char *reason;
};

inline const HOSTILE_FEN HOSTILE_FENS[] = {
    {"r3k3/8/8/8/8/8/8/1k2K3 b q - 0 1", "black has 2 kings"},
    {"4k3/8/8/8/8/8/8/1K2K2R w K - 0 1", "white has 2 kings"},
    {"8/8/8/8/8/8/8/4K3 w - - 0 1", "black has no king"},
    {"8/8/8/8/8/8/8/8 w - - 0 1", "white has no king"},
    {"8/8/8/8/8/8/8/3kK3 w - - 0 1", "the side not to move is in check"},  // kings side by side
    {"4k3/3P4/8/8/8/8/8/4K3 w - - 0 1", "the side not to move is in check"},
    {"R3k3/8/8/8/8/8/8/4K3 w - - 0 1", "the side not to move is in check"},
    {"4k3/8/8/8/8/8/8/4K2P w - - 0 1", "pawn on the first or last rank"},
    {"3pk3/8/8/8/8/8/8/4K3 w - - 0 1", "pawn on the first or last rank"},
    {"4k3/8/8/8/8/1NNNNNNN/BBBBBBBB/RRRRKRRR w - - 0 1", "white has more than 16 pieces"},
    {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", "black has more than 8 pawns"},
    {"qqqqkqqq/qqqqqqqq/q7/8/8/8/8/4K3 w - - 0 1", "black has more than 16 pieces"},
};
