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
// The king and passed-pawn rows are numbered from the first of them, so that
// moving the group is one change here (and in the table's order).
enum {
    EVAL_ROW_KING_ATTACK_UNITS = 37,
    EVAL_ROW_KING_DANGER = EVAL_ROW_KING_ATTACK_UNITS + 1,
    EVAL_ROW_KING_PAWNS = EVAL_ROW_KING_ATTACK_UNITS + 2,
    EVAL_ROW_KING_FILES = EVAL_ROW_KING_ATTACK_UNITS + 3,
    EVAL_ROW_PASSER_KINGS = EVAL_ROW_KING_ATTACK_UNITS + 4,
    // Search rows after them.
    EVAL_PARAM_HISTORY_MALUS = EVAL_ROW_PASSER_KINGS + 1,
    EVAL_PARAM_TIME_RULE = EVAL_PARAM_HISTORY_MALUS + 1,
    EVAL_PARAM_CHECK_EXTENSION = EVAL_PARAM_TIME_RULE + 1,
    EVAL_PARAM_IMPROVING = EVAL_PARAM_CHECK_EXTENSION + 1,
    EVAL_PARAM_HISTORY_RULE = EVAL_PARAM_IMPROVING + 1,
    EVAL_PARAM_NULL_MOVE_EVAL = EVAL_PARAM_HISTORY_RULE + 1,
    // Evaluation rows after them.
    EVAL_ROW_THREATS = EVAL_PARAM_NULL_MOVE_EVAL + 1,
    // Search rows after it.
    EVAL_PARAM_REPETITION_RULE = EVAL_ROW_THREATS + 1,
    EVAL_PARAM_ROWS = EVAL_PARAM_REPETITION_RULE + 1,
    EVAL_PARAM_DESIGN_ROWS = 25
};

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

// Search rows: named cells over the rows' storage. Each row is a record of
// int16_t cells in row order, so the table addresses its cells by number
// (`evalparam`, the tuner, parameter files) and the search reads them by name.
// A first cell of 0 keeps the fixed design's rule.
//
// Search rows 25..32:
//   search_reduction   late-move reductions: base + scale * ln(depth) * ln(move)
//   null_move_rule     on: only when the static score holds beta, with a piece
//                      besides pawns, not after a pass, not at PV nodes
//   aspiration         the root's window around the last iteration's score
//   reverse_futility   a node far enough above beta near the leaves fails high
//   late_move_pruning  quiet moves past a count by depth are not tried
//   see_pruning        moves that lose too much by exchange are not tried
//   qsearch_check_plies  quiescence plies that try quiet checks (2 in the design)
//   iid_rule           internal iterative deepening
struct SEARCH_REDUCTION_ROW {
    int16_t on;
    int16_t min_depth;     // plies
    int16_t first_move;    // number of the first move reduced
    int16_t base;          // 1/100 ply
    int16_t scale;         // 1/100 ply, times ln(depth) * ln(move)
    int16_t pv_less;       // quarter plies less at PV nodes
    int16_t ordered_less;  // quarter plies less for hash/killer/counter moves and captures
    int16_t history_less;  // quarter plies less for a quiet move of the highest history
};
struct NULL_MOVE_ROW {
    int16_t on;
    int16_t plies;       // reduction
    int16_t depth_step;  // one ply more every this many plies of depth (0: none)
    int16_t unused;      // 0
};
struct ASPIRATION_ROW {
    int16_t window;          // 1/100 pawn; 0 off
    int16_t from_iteration;  // plies
    int16_t widening;        // added, doubling, at each fail
};
struct REVERSE_FUTILITY_ROW {
    int16_t max_depth;  // plies; 0 off
    int16_t margin;     // per ply
};
struct LATE_MOVE_PRUNING_ROW {
    int16_t max_depth;    // plies; 0 off
    int16_t base_count;   // quiet moves tried at depth 1
    int16_t depth_count;  // more per depth squared
};
struct SEE_PRUNING_ROW {
    int16_t max_depth;       // plies; 0 off
    int16_t quiet_margin;    // per ply
    int16_t capture_margin;  // per ply squared
};
struct IID_ROW {
    int16_t min_depth;     // plies
    int16_t at_cut_nodes;  // 1: at CUT nodes too, 0: at PV nodes only
};
extern SEARCH_REDUCTION_ROW search_reduction;
extern NULL_MOVE_ROW null_move_rule;
extern ASPIRATION_ROW aspiration;
extern REVERSE_FUTILITY_ROW reverse_futility;
extern LATE_MOVE_PRUNING_ROW late_move_pruning;
extern SEE_PRUNING_ROW see_pruning;
extern int16_t qsearch_check_plies;
extern IID_ROW iid_rule;

// Search rows appended after the end-game rows; 0 keeps the fixed design.
//   history_malus      percent of a quiet fail-high's history reward taken
//                      from each quiet move the node tried before it
//   time_rule          no new iteration of a timed game search late in its soft limit
//   check_extension    quarter plies for a checking move that loses no material
//                      by exchange (0: the design's 3 for every check); with
//                      the reduction table or pruning on only
//   improving_rule     the side to move's static score is above its score two
//                      plies before (a node where both were taken; else taken
//                      as improving)
//   history_rule       signed move statistics of the main search, kept beside
//                      the design's history: a history by origin and
//                      destination, and one by the piece and destination of
//                      the move one and two plies before and of the move
//                      itself; a fail-high raises the cut move's entries and
//                      lowers those of the quiet moves tried before it. With
//                      the reduction table or pruning on only.
//   null_move_eval     with null_move_rule on: more reduction far above beta
//   repetition_rule    repetitions and the table (0: the design's, a draw at the
//                      third occurrence only)
struct TIME_RULE_ROW {
    int16_t iteration_percent;  // no new iteration once this percent of the soft limit is spent (0: always)
    int16_t soft_percent;       // percent of the soft limit (100; 0 reads as 100)
};
struct IMPROVING_ROW {
    int16_t futility_plies;   // reverse-futility margin plies less when improving
    int16_t reduction_more;   // quarter plies more reduction when not
    int16_t pruning_percent;  // percent of the late-move-pruning count when not (0: 100)
};
struct HISTORY_RULE_ROW {
    int16_t order;          // order quiet moves by the statistics (1)
    int16_t reduction_per;  // their sum per ply of reduction less (more when negative; 0: the design's history term)
    int16_t prune_margin;   // prune a late quiet move whose continuation entries sum below minus this per ply (0 off)
    int16_t prune_depth;    // up to this depth (plies)
};
struct NULL_MOVE_EVAL_ROW {
    int16_t step;       // one ply more reduction per this many centipawns above beta (0 off)
    int16_t max_plies;  // at most this many plies more
};
struct REPETITION_ROW {
    int16_t tree_draw;     // a position met before inside the tree is a draw at once, one from before the root at its third occurrence (1)
    int16_t pv_no_cutoff;  // no table cutoff at PV nodes with an open window (1)
    int16_t move_only;     // a result resting on a draw inside the tree is stored with its move but no value (1)
};
extern int16_t history_malus;
extern TIME_RULE_ROW time_rule;
extern int16_t check_extension;
extern IMPROVING_ROW improving_rule;
extern HISTORY_RULE_ROW history_rule;
extern NULL_MOVE_EVAL_ROW null_move_eval;
extern REPETITION_ROW repetition_rule;

// The table reads a row's cells through a pointer to its first: a row record
// is exactly its cells, in order, with no padding.
#define EVAL_ROW_CELLS(ROW, CELLS)                                                   \
    static_assert(sizeof(ROW) == (CELLS) * sizeof(int16_t), #ROW " is its cells"); \
    static_assert(alignof(ROW) == alignof(int16_t), #ROW " is its cells")
EVAL_ROW_CELLS(SEARCH_REDUCTION_ROW, 8);
EVAL_ROW_CELLS(NULL_MOVE_ROW, 4);
EVAL_ROW_CELLS(ASPIRATION_ROW, 3);
EVAL_ROW_CELLS(REVERSE_FUTILITY_ROW, 2);
EVAL_ROW_CELLS(LATE_MOVE_PRUNING_ROW, 3);
EVAL_ROW_CELLS(SEE_PRUNING_ROW, 3);
EVAL_ROW_CELLS(IID_ROW, 2);
EVAL_ROW_CELLS(TIME_RULE_ROW, 2);
EVAL_ROW_CELLS(IMPROVING_ROW, 3);
EVAL_ROW_CELLS(HISTORY_RULE_ROW, 4);
EVAL_ROW_CELLS(NULL_MOVE_EVAL_ROW, 2);
EVAL_ROW_CELLS(REPETITION_ROW, 3);
#undef EVAL_ROW_CELLS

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

// King and passed-pawn rows (EVAL_ROW_KING_ATTACK_UNITS on); all 0 by default
// but the units, which count only when the danger table is not all 0. Middle
// game only, but for passer_kings (end game only).
//   king_attack_units  units of an enemy knight, bishop, rook and queen that
//                      attacks the king's zone (its square, its neighbours and
//                      the squares ahead of those), units per zone square they
//                      attack, fewest attackers for any danger
//   king_danger        by the unit sum (the last cell for 31 or more)
//   king_pawns         [0] the own pawn least advanced on each of the three
//                      files around the king (the edge file's neighbours for a
//                      king on the edge), not behind the king, by its relative
//                      rank, cell 0 when there is none; [1] the enemy pawn
//                      nearest to the own side on those files, likewise
//   king_files         each of those files with no own pawn while the enemy has
//                      a rook or queen: [0] the enemy has a pawn on it, [1] not
//   passer_kings       each passed pawn by its relative rank: [0] per square of
//                      the enemy king's distance to the square ahead of it,
//                      [1] the same for the own king
extern int16_t king_attack_units[6];
extern int16_t king_danger[32];
extern int16_t king_pawns[2][8];
extern int16_t king_files[2];
extern int16_t passer_kings[2][8];

// Threat row (EVAL_ROW_THREATS), all 0 by default; second instance only.
// threats[0]: the side to move's threats, threats[1]: the other side's (what
// the quiet positions of a fit hold is mostly the latter: the side to move's
// would be taken). Each term counts for the attacking color, one
// [middle game, end game] pair of cells per term:
//   THREAT_BY_PAWN + 0..3   an enemy knight, bishop, rook, queen attacked by an own pawn
//   THREAT_MINOR_ON_ROOK    an enemy rook attacked by an own knight or bishop
//   THREAT_MINOR_ON_QUEEN   an enemy queen, likewise
//   THREAT_ROOK_ON_QUEEN    an enemy queen attacked by an own rook
//   THREAT_HANGING + kind   an enemy pawn..queen attacked and not defended
//   THREAT_PAWN_PUSH        an enemy piece (knight to queen) not yet attacked by
//                           an own pawn that a pawn push (one or two squares)
//                           to a square safe from it would attack; the square
//                           is empty, no enemy pawn attacks it, and it is
//                           defended or not attacked at all
//   THREAT_TO_MOVE          the side to move has a threat by pawn, minor or
//                           rook as above, or a hanging piece to take (0 or 1;
//                           threats[1]'s cells are read by no position)
enum {
    THREAT_BY_PAWN = 0,
    THREAT_MINOR_ON_ROOK = THREAT_BY_PAWN + 4,
    THREAT_MINOR_ON_QUEEN,
    THREAT_ROOK_ON_QUEEN,
    THREAT_HANGING,
    THREAT_PAWN_PUSH = THREAT_HANGING + 5,
    THREAT_TO_MOVE,
    THREAT_TERMS
};
extern int16_t threats[2][THREAT_TERMS][2];
// What eval_params_changed derives from the rows for the evaluation, one
// record: the evaluation reads it, nothing else writes it.
struct EVAL_DERIVED {
    // The end-game rows hold other than the design's values, or a king,
    // passed-pawn or threat row is not all 0, so the evaluation takes its
    // second instance.
    bool rows_beyond_design;
    // Any threat cell is not 0 (the second instance looks for threats only then).
    bool threats_on;
    // For the second instance: per color, kind and square, piece_value +
    // piece_square in the low 32 bits and piece_value_eg + piece_square_eg in
    // the high 32 (the king: its end-game placement alone), each as its 16-bit
    // pattern. One load per piece, and a sum over the pieces keeps the halves
    // apart and equal, modulo 2^16, to the 16-bit sums of the terms.
    uint64_t piece_pair[2][6][64];
    // Each threat term's pair as a piece_pair holds its halves (middle game
    // low, end game high).
    uint64_t threat_pair[2][THREAT_TERMS];
};
extern EVAL_DERIVED eval_derived;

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

// Whether an `evalparam` command has changed a row (the console, VEK.ini, a
// sourced parameter set): a GUI's default set must not undo it.
extern bool eval_params_commanded;
void cmd_evalparam();
