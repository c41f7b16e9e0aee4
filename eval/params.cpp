// The evaluation weights with their defaults, the numbered parameter table,
// parameter sets and the `evalparam` command.
#include "eval/params.h"

#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "eval/eval.h"
#include "eval/pawns.h"

int16_t piece_value[7] = {100, 400, 400, 600, 1200, 10000, 0};

// White's tables, rank 1 first, files a..h; the Black half is filled from
// them at start-up.
int16_t piece_square[2][6][64] = {{
    {// PAWN
     0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, -6, -6, 0, 0, 0,
     -2, 0, 0, -2, -2, 0, 0, -2,
     -2, 0, 2, 8, 8, 2, 0, -2,
     0, 0, 0, 4, 4, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0},
    {// KNIGHT
     -6, -4, -2, -1, -1, -2, -4, -6,
     -4, -3, 0, 0, 0, 0, -3, -4,
     -2, 0, 4, 6, 6, 4, 0, -2,
     -1, 0, 6, 8, 8, 6, 0, -1,
     -1, 0, 6, 8, 8, 6, 0, -1,
     -2, 0, 4, 6, 6, 4, 0, -2,
     -4, -3, 0, 0, 0, 0, -3, -4,
     -6, -4, -2, -1, -1, -2, -4, -6},
    {// BISHOP: h3 and h6 hold -3, not -4 like a3 and a6
     0, -2, -4, -7, -7, -4, -2, 0,
     -2, 2, 1, -2, -2, 1, 2, -2,
     -4, 1, 4, 0, 0, 4, 1, -3,
     -7, -2, 0, 8, 8, 0, -2, -7,
     -7, -2, 0, 8, 8, 0, -2, -7,
     -4, 1, 4, 0, 0, 4, 1, -3,
     -2, 2, 1, -2, -2, 1, 2, -2,
     0, -2, -4, -7, -7, -4, -2, 0},
    {0},  // ROOK
    {0},  // QUEEN
    {// KING: kept in the table, not read by the evaluation
     0, 0, 8, 0, 0, 0, 8, 0,
     -8, -8, -8, -8, -8, -8, -8, -8,
     -8, -8, -8, -8, -8, -8, -8, -8,
     -8, -8, -8, -8, -8, -8, -8, -8,
     -8, -8, -8, -8, -8, -8, -8, -8,
     -8, -8, -8, -8, -8, -8, -8, -8,
     -8, -8, -8, -8, -8, -8, -8, -8,
     -8, -8, -8, -8, -8, -8, -8, -8},
}};

int16_t development[5] = {15, 5, 0, -5, -15};  // by undeveloped minor pieces
int16_t early_queen = -30;
int16_t passed_pawn[8] = {0, 100, 70, 30, 20, 10, 5, 0};  // by 7 - relative rank
int16_t passed_pawn_support = 30;
int16_t backward_pawn = -20;
int16_t doubled_pawn = -25;
int16_t bishop_pair = 35;
int16_t seventh_rank[2] = {-10, 10};
int16_t file_status[4] = {-20, 0, -10, 10};  // +1 own pawns on the file, +2 enemy pawns

// Indexed [piece][number of squares]; only KNIGHT..QUEEN are read.
int16_t mobility[6][32] = {
    {0},
    {-20, -15, -10, -6, -3, 0, 0, 4, 10},
    {-15, -10, -7, -4, -2, -1, 0, 2, 4, 6, 10, 12, 15, 15},
    {-18, -16, -13, -10, -8, -5, -2, 1, 3, 7, 10, 14, 17, 20, 22},
    {-20, -20, -20, -19, -19, -18, -17, -15, -13, -11, -8, -5, -2, 0,
     3, 6, 8, 10, 12, 14, 15, 16, 17, 18, 19, 19, 20, 20},
    {0},
};
int16_t safe_mobility[6][32] = {
    {0},
    {-40, -25, -15, -10, -5, 0, 3, 7, 10},
    {-70, -40, -15, -12, -8, -4, 0, 3, 6, 9, 12, 15, 18, 20},
    {-20, -16, -14, -10, -9, -6, -3, 0, 3, 6, 9, 12, 16, 20, 22},
    {-30, -29, -27, -25, -23, -20, -16, -12, -9, -7, -5, -4, -3, -2,
     -1, 0, 2, 4, 6, 9, 12, 15, 20, 25, 28, 30, 32, 33},
    {0},
};

// Row 1 is read, by min(product of file factors, 41) - 1; row 0 is kept unread.
int16_t shelter_value[2][41] = {
    {30, 21, 13, 6, 1, -4, -8, -11, -13, -15, -17, -18, -19, -19, -20, -20, -20, -21, -21, -22, -23,
     -25, -27, -29, -32, -36, -41, -46, -53, -61, -70},
    {30, 23, 17, 12, 7, 3, -1, -4, -7, -9, -11, -13, -14, -16, -17, -17, -18, -19, -19, -19, -20,
     -21, -21, -21, -22, -23, -23, -24, -26, -27, -29, -31, -33, -36, -39, -43, -47, -52, -57, -63, -70},
};

// By the attack weight on the king zone, 0..40.
int16_t king_attack[41] = {100, 96,  92,  88,  82,  76,  70,  63,  56,  48,  40,  30,  20,  12,
                           8,   6,   5,   4,   3,   2,   1,   0,   -2,  -4,  -7,  -10, -14, -18,
                           -24, -30, -38, -48, -60, -70, -82, -95, -110, -130, -160, -200, -250};

// Rows 15, 16, 18 and 19 are read by no term; they keep the numbering.
static int16_t unread_15[21] = {40, 32, 25, 19, 14, 10, 7, 5, 3, 1, 0, -1, -3, -5, -7, -10, -14, -19, -25, -32, -40};
static int16_t unread_16[41] = {150, 144, 138, 133, 129, 124, 121, 117, 114, 112, 109, 107, 106, 104,
                                103, 102, 101, 101, 100, 100, 100, 100, 100, 99,  99,  98,  97,  96,
                                94,  93,  91,  88,  86,  83,  79,  76,  71,  67,  62,  56,  50};
int16_t king_attack_weight[6] = {2, 0, 1, 0, 1, 0};  // pawns, (unread), bishops
static int16_t unread_18[2] = {2, 0};
static int16_t unread_19[6] = {4, 0, 2, 0, 2, 0};

int16_t castling_lost[2] = {-20, -50};  // one right lost, both lost
int16_t trapped_rook = -30;

// Read at the enemy king's square for a light-square bishop, at its rank
// mirror for a dark-square one.
int16_t bishop_corner[64] = {
    40, 30, 20, 10, -10, -20, -30, -40,
    30, 25, 15, 5, -5, -15, -25, -30,
    20, 15, 5, 0, 0, -5, -15, -20,
    10, 5, 0, 0, 0, 0, -5, -10,
    -10, -5, 0, 0, 0, 0, 5, 10,
    -20, -15, -5, 0, 0, 5, 15, 20,
    -30, -25, -15, -5, 5, 15, 25, 30,
    -40, -30, -20, -10, 10, 20, 30, 40};

int16_t king_center[64] = {
    -20, -18, -16, -14, -14, -16, -18, -20,
    -18, -15, -10, -10, -10, -10, -15, -18,
    -16, -10, 0, 2, 2, 0, -10, -16,
    -14, -10, 2, 8, 8, 2, -10, -14,
    -14, -10, 2, 8, 8, 2, -10, -14,
    -16, -10, 0, 2, 2, 0, -10, -16,
    -18, -15, -10, -10, -10, -10, -15, -18,
    -20, -18, -16, -14, -14, -16, -18, -20};

int16_t tempo = 10;

// Search terms beyond the fixed design. Every default keeps the fixed design:
// a first cell of 0 switches the term off.
SEARCH_REDUCTION_ROW search_reduction = {0, 2, 3, 75, 45, 4, 4, 4};
NULL_MOVE_ROW null_move_rule = {0, 3, 6, 0};
ASPIRATION_ROW aspiration = {0, 5, 25};
REVERSE_FUTILITY_ROW reverse_futility = {0, 90};
LATE_MOVE_PRUNING_ROW late_move_pruning = {0, 3, 2};
SEE_PRUNING_ROW see_pruning = {0, 60, 20};
int16_t qsearch_check_plies = 2;
IID_ROW iid_rule = {1, 1};
int16_t history_malus = 0;
TIME_RULE_ROW time_rule = {0, 100};
int16_t check_extension = 0;
IMPROVING_ROW improving_rule = {0, 0, 0};
HISTORY_RULE_ROW history_rule = {0, 0, 0, 0};
NULL_MOVE_EVAL_ROW null_move_eval = {0, 3};
REPETITION_ROW repetition_rule = {0, 0, 0};

// End-game rows: the design's constants and splits as defaults.
int16_t piece_value_eg[7] = {110, 400, 400, 620, 1200, 10000, 0};
int16_t piece_square_eg[2][6][64];  // [WHITE] is the parameter, all 0: no end-game placement
int16_t piece_terms_eg[4] = {100, 100, 100, 100};
int16_t eval_split[3] = {100, 50, 25};

// King and passed-pawn rows: nothing counts while the tables are all 0.
int16_t king_attack_units[6] = {2, 2, 3, 5, 1, 2};
int16_t king_danger[32];
int16_t king_pawns[2][8];
int16_t king_files[2];
int16_t passer_kings[2][8];
// Threats: nothing counts while the row is all 0.
int16_t threats[2][THREAT_TERMS][2];

// Derived from the rows by eval_params_changed.
EVAL_DERIVED eval_derived;

// The numbered table:
//   0 piece_value 7           9 seventh_rank 2       18 (unread) 2
//   1 piece_square 6x64      10 file_status 4        19 (unread) 6
//   2 development 5          11 mobility 6x32        20 castling_lost 2
//   3 early_queen            12 safe_mobility 6x32   21 trapped_rook
//   4 passed_pawn 8          13 shelter_value 2x41   22 bishop_corner 64
//   5 passed_pawn_support    14 king_attack 41       23 king_center 64
//   6 backward_pawn          15 (unread) 21          24 tempo
//   7 doubled_pawn           16 (unread) 41
//   8 bishop_pair            17 king_attack_weight 6
// and the search rows, which the evaluation never reads:
//  25 search_reduction 8     28 reverse_futility 2   31 qsearch_check_plies
//  26 null_move_rule 4       29 late_move_pruning 3
//  27 aspiration 3           30 see_pruning 3        32 iid_rule 2
// and the end-game rows:
//  33 piece_value_eg 7       35 piece_terms_eg 4     36 eval_split 3
//  34 piece_square_eg 6x64
// and the king and passed-pawn rows (EVAL_ROW_KING_ATTACK_UNITS on):
//  37 king_attack_units 6    39 king_pawns 2x8       41 passer_kings 2x8
//  38 king_danger 32         40 king_files 2
// and the search rows after those:
//  42 history_malus          43 time_rule 2          44 check_extension
//  45 improving_rule 3     46 history_rule 4       47 null_move_eval 2
// and the evaluation rows after those (EVAL_ROW_THREATS on):
//  48 threats 28x2
// and the search rows after that:
//  49 repetition_rule 3
EVAL_PARAM eval_params[EVAL_PARAM_ROWS + 1] = {
    {piece_value, 1, 7, 0},
    {&piece_square[0][0][0], 2, 6, 64},
    {development, 1, 5, 0},
    {&early_queen, 0, 0, 0},
    {passed_pawn, 1, 8, 0},
    {&passed_pawn_support, 0, 0, 0},
    {&backward_pawn, 0, 0, 0},
    {&doubled_pawn, 0, 0, 0},
    {&bishop_pair, 0, 0, 0},
    {seventh_rank, 1, 2, 0},
    {file_status, 1, 4, 0},
    {&mobility[0][0], 2, 6, 32},
    {&safe_mobility[0][0], 2, 6, 32},
    {&shelter_value[0][0], 2, 2, 41},
    {king_attack, 1, 41, 0},
    {unread_15, 1, 21, 0},
    {unread_16, 1, 41, 0},
    {king_attack_weight, 1, 6, 0},
    {unread_18, 1, 2, 0},
    {unread_19, 1, 6, 0},
    {castling_lost, 1, 2, 0},
    {&trapped_rook, 0, 0, 0},
    {bishop_corner, 1, 64, 0},
    {king_center, 1, 64, 0},
    {&tempo, 0, 0, 0},
    {&search_reduction.on, 1, 8, 0},
    {&null_move_rule.on, 1, 4, 0},
    {&aspiration.window, 1, 3, 0},
    {&reverse_futility.max_depth, 1, 2, 0},
    {&late_move_pruning.max_depth, 1, 3, 0},
    {&see_pruning.max_depth, 1, 3, 0},
    {&qsearch_check_plies, 0, 0, 0},
    {&iid_rule.min_depth, 1, 2, 0},
    {piece_value_eg, 1, 7, 0},
    {&piece_square_eg[0][0][0], 2, 6, 64},
    {piece_terms_eg, 1, 4, 0},
    {eval_split, 1, 3, 0},
    {king_attack_units, 1, 6, 0},
    {king_danger, 1, 32, 0},
    {&king_pawns[0][0], 2, 2, 8},
    {king_files, 1, 2, 0},
    {&passer_kings[0][0], 2, 2, 8},
    {&history_malus, 0, 0, 0},
    {&time_rule.iteration_percent, 1, 2, 0},
    {&check_extension, 0, 0, 0},
    {&improving_rule.futility_plies, 1, 3, 0},
    {&history_rule.order, 1, 4, 0},
    {&null_move_eval.step, 1, 2, 0},
    {&threats[0][0][0], 2, 2 * THREAT_TERMS, 2},
    {&repetition_rule.tree_draw, 1, 3, 0},
    {nullptr, 0, 0, 0},
};
static_assert(EVAL_PARAM_REPETITION_RULE + 1 == EVAL_PARAM_ROWS, "the table's last row");

static int32_t eval_param_cells(const EVAL_PARAM *row) {
    if (row->dims == 0) return 1;
    if (row->dims == 1) return row->size1;
    return row->size1 * row->size2;
}

void eval_params_changed() {
    for (int p = 0; p < 6; p++)
        for (int s = 0; s < 64; s++) {
            piece_square[BLACK][p][s] = piece_square[WHITE][p][s ^ 56];
            piece_square_eg[BLACK][p][s] = piece_square_eg[WHITE][p][s ^ 56];
        }
    for (int c = WHITE; c <= BLACK; c++)
        for (int p = PAWN; p <= KING; p++)
            for (int s = 0; s < 64; s++) {
                int mg = p == KING ? 0 : piece_value[p] + piece_square[c][p][s];
                int eg = (p == KING ? 0 : piece_value_eg[p]) + piece_square_eg[c][p][s];
                eval_derived.piece_pair[c][p][s] = (uint64_t)(uint16_t)mg | (uint64_t)(uint16_t)eg << 32;
            }
    // With the end-game rows at the design's values the evaluation takes the
    // design's arithmetic (the percentages would cost a division each).
    static const int16_t design_terms[4] = {100, 100, 100, 100}, design_split[3] = {100, 50, 25};
    bool beyond = memcmp(piece_terms_eg, design_terms, sizeof design_terms) != 0 ||
                  memcmp(eval_split, design_split, sizeof design_split) != 0;
    for (int p = 0; p < 6 && !beyond; p++)
        for (int s = 0; s < 64; s++)
            if (piece_square_eg[WHITE][p][s]) beyond = true;
    // The king and passed-pawn rows count when any of their cells is not 0
    // (the attack units alone change nothing).
    for (int row = EVAL_ROW_KING_DANGER; row <= EVAL_ROW_PASSER_KINGS && !beyond; row++)
        for (int32_t i = 0; i < eval_param_cells(&eval_params[row]); i++)
            if (eval_params[row].values[i]) beyond = true;
    eval_derived.threats_on = false;
    for (int side = 0; side < 2; side++)
        for (int t = 0; t < THREAT_TERMS; t++) {
            const int16_t *cell = threats[side][t];
            eval_derived.threat_pair[side][t] = (uint64_t)(uint16_t)cell[0] | (uint64_t)(uint16_t)cell[1] << 32;
            if (cell[0] || cell[1]) eval_derived.threats_on = true;
        }
    eval_derived.rows_beyond_design = beyond || eval_derived.threats_on;
    eval_cache_clear();
    pawn_hash_clear();
}

EVAL_PARAM *eval_param_set_make() {
    EVAL_PARAM *set = (EVAL_PARAM *)calloc(EVAL_PARAM_ROWS + 1, sizeof(EVAL_PARAM));
    if (!set) return nullptr;
    for (int n = 0; eval_params[n].values; n++) {
        set[n] = eval_params[n];
        set[n].values = (int16_t *)calloc((size_t)eval_param_cells(&eval_params[n]), sizeof(int16_t));
        if (!set[n].values) {
            eval_param_set_free(set);
            return nullptr;
        }
    }
    return set;
}

void eval_param_set_copy(EVAL_PARAM *to, const EVAL_PARAM *from) {
    for (int n = 0; to[n].values && from[n].values; n++)
        memcpy(to[n].values, from[n].values, sizeof(int16_t) * (size_t)eval_param_cells(&eval_params[n]));
    if (to == eval_params) eval_params_changed();
}

void eval_param_set_free(EVAL_PARAM *set) {
    if (!set) return;
    for (int n = 0; n < EVAL_PARAM_ROWS && set[n].values; n++) free(set[n].values);
    free(set);
}

// The shapes come from the live table, so a set prints as the table would.
void eval_param_set_print(const EVAL_PARAM *set) {
    for (int n = 0; set[n].values; n++) {
        print("evalparam %i ", n);
        if (eval_params[n].dims == 0) {
            print("%i\n", set[n].values[0]);
            continue;
        }
        int32_t cells = eval_param_cells(&eval_params[n]);
        for (int32_t i = 0; i < cells; i++) print(" %i", set[n].values[i]);
        print("\n");
    }
}

// Values are read like atoi (text that is no number reads as 0) and kept to 16 bits.
static int16_t eval_param_read(const char *text) { return (int16_t)strtol(text, nullptr, 10); }

bool eval_params_commanded = false;

void cmd_evalparam() {
    if (token_count < 3) {
        print("Usage: evalparam param_number value(s)...\n");
        return;
    }
    long n = strtol(tokens[1], nullptr, 10);
    if (n < 0 || n >= EVAL_PARAM_ROWS) {
        print("Invalid parameter number.\n");
        return;
    }
    EVAL_PARAM *row = &eval_params[n];
    int given = token_count - 2;
    if (row->dims == 0) {
        row->values[0] = eval_param_read(tokens[2]);
    } else {
        if (given != eval_param_cells(row)) {
            print("Invalid parameter count.\n");
            return;
        }
        for (int i = 0; i < given; i++) row->values[i] = eval_param_read(tokens[2 + i]);
    }
    eval_params_commanded = true;
    eval_params_changed();
}
