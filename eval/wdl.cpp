// The win-draw-loss model: see eval/wdl.h and doc/wdl.md.
#include "eval/wdl.h"

#include <cmath>

#include "board/board.h"

int wdl_shown = 0;

// Fitted by tools/wdl-fit.py to VEK's self-play with the strong network set
// (doc/wdl.md): a(m) is the score that wins half the games, b(m) how quickly
// the chance grows with the score, m the clamped material over its maximum.
static const double WDL_A[4] = {236.1028, -651.5373, 826.0780, -367.0092};
static const double WDL_B[4] = {25.4157, 254.6455, -135.2846, 8.1848};
enum { WDL_MATERIAL_LOW = 10, WDL_MATERIAL_HIGH = 78 };

// Beyond this the model's rates round to 1000 or 0 at every material count;
// mate and table scores, far beyond it, must not reach exp() unclamped.
enum { WDL_SCORE_REACH = 4000 };

int wdl_material() {
    return bit_count(board.piece_bb[PAWN]) + 3 * bit_count(board.piece_bb[KNIGHT] | board.piece_bb[BISHOP]) +
           5 * bit_count(board.piece_bb[ROOK]) + 9 * bit_count(board.piece_bb[QUEEN]);
}

static double cubic(const double c[4], double m) { return ((c[3] * m + c[2]) * m + c[1]) * m + c[0]; }

WDL wdl_of_score(int score, int material) {
    if (score >= WDL_SCORE_REACH) return {1000, 0, 0};
    if (score <= -WDL_SCORE_REACH) return {0, 0, 1000};
    if (material < WDL_MATERIAL_LOW) material = WDL_MATERIAL_LOW;
    if (material > WDL_MATERIAL_HIGH) material = WDL_MATERIAL_HIGH;
    double m = (double)material / (double)WDL_MATERIAL_HIGH;
    double a = cubic(WDL_A, m), b = cubic(WDL_B, m);
    double s = score;
    double win = 1.0 / (1.0 + std::exp((a - s) / b));
    double loss = 1.0 / (1.0 + std::exp((a + s) / b));
    // With a > 0 the two stay below 1 together, so the rounded pair leaves
    // the draw at 0 or more.
    int w = (int)std::floor(1000.0 * win + 0.5), l = (int)std::floor(1000.0 * loss + 0.5);
    return {w, 1000 - w - l, l};
}
