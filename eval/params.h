#pragma once
// The evaluation's weights and the numbered table that addresses them.
//
// Every tunable weight is a named array of 16-bit cells that the evaluation
// reads directly. `eval_params` lists them in a fixed order, rows 0..24, so a
// weight can be named by its number: row n points at the live cells and gives
// their shape (one value, a vector, or a row-major matrix). The table ends in a
// row whose `values` is nullptr. A parameter set is a second array of the same
// shape with storage of its own; the tuner keeps its best set in one.
//
// Parameter 1 is the White piece-square table, the first half of
// piece_square[2][6][64]; the Black half is its rank mirror and is re-derived
// by `eval_params_changed`, which every change of the live cells must call.
// Parameter 34, the end-game tables, is kept the same way.

#include <cstdint>

// Rows 0..24 are the evaluation's weights of the fixed design (the rows `tune`
// mutates); the rows after them were appended later and keep those numbers.
enum { EVAL_PARAM_ROWS = 37, EVAL_PARAM_DESIGN_ROWS = 25 };

struct EVAL_PARAM {
    int16_t *values;
    int32_t dims;   // 0 one value, 1 vector, 2 matrix
    int32_t size1;  // vector length or matrix rows
    int32_t size2;  // matrix columns
};

extern EVAL_PARAM eval_params[EVAL_PARAM_ROWS + 1];

extern int16_t piece_value[7];
extern int16_t piece_square[2][6][64];  // [color][piece][square]; [WHITE] is parameter 1
extern int16_t development[5];
extern int16_t early_queen;
extern int16_t passed_pawn[8];
extern int16_t passed_pawn_support;
extern int16_t backward_pawn;
extern int16_t doubled_pawn;
extern int16_t bishop_pair;
extern int16_t seventh_rank[2];
extern int16_t file_status[4];
extern int16_t mobility[6][32];
extern int16_t safe_mobility[6][32];
extern int16_t shelter_value[2][41];
extern int16_t king_attack[41];
extern int16_t king_attack_weight[6];  // three 32-bit weights, low cell first
extern int16_t castling_lost[2];
extern int16_t trapped_rook;
extern int16_t bishop_corner[64];
extern int16_t king_center[64];
extern int16_t tempo;

// Search rows (25..32). A first cell of 0 keeps the fixed design's rule.
//   search_reduction   [on, min depth (plies), first reduced move number,
//                       base and scale (1/100 ply) of base + scale*ln(depth)*ln(move),
//                       quarter plies less at PV nodes, for hash/killer/counter moves
//                       and captures, for a quiet move of the highest history]
//   null_move_rule     [on, reduction (plies), one ply more every n plies of depth,
//                       (unused, 0)]; on: only when the static score holds beta,
//                       with a piece besides pawns, not after a pass, not at PV nodes
//   aspiration         [window (1/100 pawn, 0 off), from this iteration, widening]
//   reverse_futility   [up to depth (plies, 0 off), margin per ply]
//   late_move_pruning  [up to depth (plies, 0 off), quiet moves tried at depth 1,
//                       more per depth squared]
//   see_pruning        [up to depth (plies, 0 off), quiet margin per ply, capture margin per ply squared]
//   qsearch_check_plies  quiescence plies that try quiet checks (2 in the design)
//   iid_rule           [internal iterative deepening from this depth (plies),
//                       at CUT nodes too (1) or at PV nodes only (0)]
extern int16_t search_reduction[8];
extern int16_t null_move_rule[4];
extern int16_t aspiration[3];
extern int16_t reverse_futility[2];
extern int16_t late_move_pruning[3];
extern int16_t see_pruning[3];
extern int16_t qsearch_check_plies;
extern int16_t iid_rule[2];

// End-game rows (33..36); the defaults are the fixed design's.
//   piece_value_eg     end-game material, pawn to king
//   piece_square_eg    end-game placement, White's half like parameter 1; the
//                      king's table is read too (all 0 by default)
//   piece_terms_eg     percent of the knight, bishop, rook and queen sums
//                      (mobility and piece terms) counted in the end game
//   eval_split         percent of the pawn structure in the end game, of king
//                      safety in the end game, of passed pawns in the middle game
extern int16_t piece_value_eg[7];
extern int16_t piece_square_eg[2][6][64];
extern int16_t piece_terms_eg[4];
extern int16_t eval_split[3];
// Set by eval_params_changed: rows 34..36 hold other than the design's values.
extern bool eval_eg_rows_used;


// Weight n (0..2) of king_attack_weight as the 32-bit number its cells hold.
inline int32_t king_attack_weight_of(int n) {
    return (int32_t)((uint32_t)(uint16_t)king_attack_weight[2 * n] |
                     ((uint32_t)(uint16_t)king_attack_weight[2 * n + 1] << 16));
}

// Call after any change of the live cells: re-derives the Black piece-square
// half and empties the evaluation cache and the pawn hash, which hold values
// computed with the old weights.
void eval_params_changed();

// Parameter sets shaped like eval_params.
EVAL_PARAM *eval_param_set_make();  // zero-filled; nullptr if memory runs out
void eval_param_set_copy(EVAL_PARAM *to, const EVAL_PARAM *from);
void eval_param_set_free(EVAL_PARAM *set);
void eval_param_set_print(const EVAL_PARAM *set);  // as `evalparam` lines

void cmd_evalparam();
