#pragma once
// The search on an explicit stack of SEARCH_BLOCKs.
//
// Every node of the tree is one block of `search_stack`; the child of block k
// is block k + 1. `search_stack_run` never recurses: it takes the current
// block and performs the step its return point `rp` names. A step descends
// (prepares block k + 1, sets its own rp to where it resumes, makes the child
// current) or ascends (writes `result`, makes the parent current). Block 0 is
// the sentinel whose rp is SEARCH_RETURN; block 1 is the node after the root
// move, at ply 1. Because the search can be abandoned at any step, a stop
// only has to take the moves back and drop the blocks.
//
//   rp                  the step performed when the block is current
//   SEARCH_START        enter a main-search node
//   SEARCH_NULL_1       the null-move child has returned
//   SEARCH_IID          the internal-iterative-deepening child has returned
//   SEARCH_1            the zero-window scout of a later PV move has returned
//   SEARCH_2            the full-window re-search after a scout has returned
//   SEARCH_3            an ordinary child has returned
//   SEARCH_4            the full-depth re-search of a reduced move has returned
//   QSEARCH_START       enter a quiescence node
//   QSEARCH_1           a quiescence child has returned
//   SEARCH_STOP         take the moves back and abandon the search
//   SEARCH_RETURN       the sentinel: hand block 1's result to the caller
//
// Internal iterative deepening enters its child at the same ply, so a line
// can hold more blocks than plies: at one ply a run of IID children of depth
// 508, 500, ... 4 and a quiescence block, 65 in all. The stack is sized for
// that at every ply; besides, a node with no block or no move-list room left
// above it is scored as a leaf, so no line can overrun the stack, the move
// stack or the per-ply tables.

#include <cstdint>

#include "board/board.h"
#include "search/stats.h"

enum { MAX_PLY = 128, IID_RUN_MAX = 65 };
enum { SEARCH_STACK_SIZE = MAX_PLY * IID_RUN_MAX + 2 };

enum {
    SEARCH_START = 0,
    SEARCH_NULL_1 = 1,
    SEARCH_IID = 2,
    SEARCH_JOIN = 3,  // reserved, never set
    SEARCH_1 = 4,
    SEARCH_2 = 5,
    SEARCH_3 = 6,
    SEARCH_4 = 7,
    QSEARCH_START = 8,
    QSEARCH_1 = 9,
    SEARCH_STOP = 10,
    SEARCH_WAIT = 11,          // reserved, never set
    SEARCH_CHILD_RETURN = 12,  // reserved, never set
    SEARCH_PARK = 13,          // reserved, never set
    SEARCH_RETURN = 14
};

enum { NODE_ALL = 0, NODE_CUT = 1, NODE_PV = 2 };

// A side mated at ply p scores p - VALUE_MATE; |v| >= MATE_BAND is a mate
// score. Known wins (bitbase values) lose KNOWN_WIN_STEP per ply from the root.
enum { VALUE_MATE = 32767, MATE_BAND = 32639, KNOWN_WIN = 10120, KNOWN_WIN_STEP = 40 };

// Depth is in quarter plies; in a quiescence node it is the check depth in plies.
struct SEARCH_BLOCK {
    int16_t alpha;
    int16_t beta;
    int16_t best_score;  // -32767 until a move has been searched
    int32_t depth;
    int32_t ext;         // extension (> 0) or reduction (< 0) of the move being searched
    int32_t ply;
    int32_t best_index;  // number of the move that last raised alpha, 0 = none
    int32_t stage;       // move-picker stage
    int32_t node_type;
    int32_t moves;       // legal moves made so far
    int16_t result;      // handed back to the parent
    BITBOARD checkers;
    int32_t threat;      // main search: a null move met a mate threat; quiescence: checks generated
    MOVE hash_move;
    MOVE move;           // the move being searched, with its ordering bits
    int32_t list_start;  // the node's moves in board.move_stack
    int32_t list_next;
    int32_t list_end;
    int32_t move_made;
    int32_t rp;
    int32_t id;
    // The opponent's attacks, for see_quiet: every square until the node's
    // moves are generated.
    BITBOARD quiet_attacked;
    BITBOARD quiet_slider_seen;
    // The rows' terms: the static score when the node took it (else
    // STATIC_NONE), and 1 / -1 when it is above / not above the side's score
    // two plies before, 0 when either is missing.
    int16_t static_score;
    int16_t improving;
    // repetition_rule: the result rests on a draw by a repetition inside the
    // tree, which another path to the position would not meet.
    int32_t path_draw;
};
enum { STATIC_NONE = -32768 };

extern thread_local SEARCH_BLOCK search_stack[SEARCH_STACK_SIZE];
// Row p: the best line found from ply p, zero-terminated, with ordering bits.
extern thread_local MOVE pv[MAX_PLY][MAX_PLY];

extern thread_local int stop_countdown;
// Game moves on the board when block 1 was prepared; SEARCH_STOP unwinds to it.
extern thread_local int search_history_top;
// First entry of move_stack that no block of the running search holds, as of
// its last stop test: a command run from the stop test writes its list there.
extern thread_local int search_list_free;

// Prepares the sentinel and block 1 for the position on the board (the root
// move already made): ply 1, a PV node, the move list at the start of
// move_stack; a depth of 0 or less gives a quiescence node of depth 2.
SEARCH_BLOCK *search_prepare_root_block(int depth, int alpha, int beta);
// Runs from `first` (its sentinel is the block below) until the sentinel is
// reached, returning first's result, or until a stop, returning the alpha of
// the block current at the stop with the board back at search_history_top.
VALUE search_stack_run(SEARCH_BLOCK *first);
// Derives what the search takes from the rows (the reduction table among
// them); the root calls it before the helpers start, so that they only read it.
void search_terms_refresh();
// Zeroes search_stats (and the bitbase hits) and restarts the stop countdown.
void search_clear_counters();

// Shared with the quiescence search.
SEARCH_BLOCK *enter_child(SEARCH_BLOCK *sb, int quiescence, int depth, int ply, int alpha, int beta, int node_type,
                          int rp);
// Entry checks of every node; 1 when they decided the node (result written).
int search_entry_checks(SEARCH_BLOCK *sb, int quiescence);
// pv[ply] = the node's move followed by its child's row.
void search_pv_update(const SEARCH_BLOCK *sb);
struct HASH_TABLE;
// hash_store of a node's result; one that rests on a draw inside the tree
// (path_draw, with repetition_rule) is kept as its move alone.
void search_store(const SEARCH_BLOCK *sb, MOVE move, VALUE value, int type, HASH_TABLE *table);
// The child just returned with value v (the node's side) hands its path_draw
// on to the node when v is the node's best so far; call before best_score is raised.
void search_path_draw_join(SEARCH_BLOCK *sb, int v);

// PV nodes have PV children; ALL and CUT nodes alternate.
inline int search_child_type(int node_type) {
    if (node_type == NODE_PV) return NODE_PV;
    return node_type == NODE_ALL ? NODE_CUT : NODE_ALL;
}

// Ends the node with `value`: the parent becomes current.
inline SEARCH_BLOCK *search_return(SEARCH_BLOCK *sb, int value) {
    sb->result = (int16_t)value;
    return sb - 1;
}

// Texts of a search block (%E of print) and of a return point (%R).
const char *search_block_text(const void *search_block);
const char *return_point_name(int rp);
