#pragma once
// Win, draw and loss rates from a score: what a score means in VEK's own
// games. A logistic in the score (centipawns, side to move) whose centre and
// spread are cubics in the material on the board; tools/wdl-fit.py fits the
// coefficients to VEK's self-play and doc/wdl.md gives the fit.

struct WDL {
    int win, draw, loss;  // per mille for the side to move, summing to 1000
};

// Pawn 1, knight and bishop 3, rook 5, queen 9, both sides (kings not counted)
// of `board`.
int wdl_material();

// The rates of a score at a material count. Scores beyond the model's reach
// (mates, table wins) are certain: 1000 0 0 or 0 0 1000.
WDL wdl_of_score(int score, int material);

// Whether scores are shown with their rates: UCI_ShowWDL under UCI, the
// console's `wdl on` at the console. Off by default, as GUIs that do not
// know the field may choke on it.
extern int wdl_shown;
