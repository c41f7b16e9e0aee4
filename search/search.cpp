// The main search: node entry, null move, internal iterative deepening, the
// move loop with pruning, extensions and reductions, and the step loop that
// runs every node of the tree as a block of the search stack.
#include "search/search.h"

#include <cmath>
#include <cstring>

#include "base/session.h"
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "syzygy/egbb.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "search/hash.h"
#include "search/movepick.h"
#include "search/qsearch.h"
#include "search/timectl.h"

thread_local SEARCH_BLOCK search_stack[SEARCH_STACK_SIZE];
thread_local MOVE pv[MAX_PLY][MAX_PLY];

thread_local int stop_countdown;
thread_local int search_history_top;
thread_local int search_list_free = 0;

static thread_local int32_t block_serial;  // numbers the blocks for %E; never reset

enum {
    NULL_MOVE_DEPTH = 16,  // one ply plus a reduction of three
    IID_DEPTH = 8,
    BITBASE_WIN = EGBB_WIN_SCORE
};

// Reductions of the reduction table, in quarter plies, by depth and move
// number in plies; rebuilt when its two weights change.
static int8_t reduction_table[64][64];
static int16_t reduction_built[2] = {-1, -1};

static void reduction_table_refresh() {
    if (reduction_built[0] == search_reduction.base && reduction_built[1] == search_reduction.scale) return;
    for (int d = 0; d < 64; d++)
        for (int n = 0; n < 64; n++) {
            double r = d && n ? (search_reduction.base + search_reduction.scale * log(d) * log(n)) / 100.0 : 0;
            int q = (int)lround(4 * r);
            reduction_table[d][n] = (int8_t)(q < 0 ? 0 : q > 120 ? 120 : q);
        }
    reduction_built[0] = search_reduction.base;
    reduction_built[1] = search_reduction.scale;
}

// Set from the rows when a search starts (the rows cannot change while one
// runs): any node term (reverse futility, the null-move rule) or move term
// (reduction table, pruning) switched on, and the reduction table up to date.
static thread_local int node_terms_on, move_terms_on;

void search_terms_refresh() {
    node_terms_on = reverse_futility.max_depth || null_move_rule.on;
    move_terms_on = search_reduction.on || late_move_pruning.max_depth || see_pruning.max_depth;
    if (search_reduction.on) reduction_table_refresh();
    order_tables.move_stats_on = history_rule.order && move_terms_on;
}

static void search_block_init(SEARCH_BLOCK *child, int quiescence, int depth, int ply, int alpha, int beta,
                              int list_position, int node_type) {
    if (depth <= 0 && !quiescence) {
        quiescence = 1;
        depth = qsearch_check_plies;
    }
    child->rp = quiescence ? QSEARCH_START : SEARCH_START;
    child->depth = depth;
    child->ply = ply;
    child->alpha = (int16_t)alpha;
    child->beta = (int16_t)beta;
    child->list_start = child->list_next = child->list_end = list_position;
    child->node_type = node_type;
    child->best_score = -VALUE_MATE;
    child->stage = 0;
    child->moves = 0;
    child->best_index = 0;
    child->threat = 0;
    child->hash_move = 0;
    child->move = 0;
    child->move_made = 0;
    // Cleared too: a parent's ext and checkers are read before it has set them
    // in a fresh block (the connected-threat test of an IID child).
    child->ext = 0;
    child->checkers = 0;
    child->result = 0;
    child->id = ++block_serial;
    child->quiet_attacked = child->quiet_slider_seen = ~(BITBOARD)0;
    child->static_score = STATIC_NONE;
    child->improving = 0;
    child->path_draw = 0;
    pv[ply][0] = 0;
}

SEARCH_BLOCK *enter_child(SEARCH_BLOCK *sb, int quiescence, int depth, int ply, int alpha, int beta, int node_type,
                          int rp) {
    SEARCH_BLOCK *child = sb + 1;
    search_block_init(child, quiescence, depth, ply, alpha, beta, sb->list_end, node_type);
    sb->rp = rp;
    return child;
}

SEARCH_BLOCK *search_prepare_root_block(int depth, int alpha, int beta) {
    SEARCH_BLOCK *sentinel = &search_stack[0];
    memset(sentinel, 0, sizeof *sentinel);
    sentinel->rp = SEARCH_RETURN;
    sentinel->static_score = STATIC_NONE;
    search_terms_refresh();
    order_tables.stat_keys[0] = STAT_KEY_NONE;
    search_block_init(&search_stack[1], 0, depth, 1, alpha, beta, 0, NODE_PV);
    search_history_top = game_moves_made();
    return &search_stack[1];
}

void search_clear_counters() {
    search_stats = SEARCH_STATS{};
    egbb_hits = 0;
    stop_countdown = shell.stop_interval;
}

void search_pv_update(const SEARCH_BLOCK *sb) {
    MOVE *row = pv[sb->ply];
    const MOVE *child = pv[sb->ply + 1];
    row[0] = sb->move;
    int i = 0;
    while (i < MAX_PLY - 2 && child[i]) {
        row[i + 1] = child[i];
        i++;
    }
    row[i + 1] = 0;
}

// A node may be expanded when a block is left above it for its child and its
// whole move list fits in the move stack.
static inline int search_has_room(const SEARCH_BLOCK *sb) {
    return sb + 1 < search_stack + SEARCH_STACK_SIZE && sb->list_start + MAX_MOVES <= MOVE_STACK_SIZE;
}

// No pawns, no rook or queen, at most one minor piece: this side cannot win.
static inline int search_cannot_mate(int color) {
    BITBOARD own = board.color_bb[color];
    if (own & (board.piece_bb[PAWN] | board.piece_bb[ROOK] | board.piece_bb[QUEEN])) return 0;
    return bit_count(own & (board.piece_bb[KNIGHT] | board.piece_bb[BISHOP])) <= 1;
}

enum { REPETITION_NONE, REPETITION_GAME, REPETITION_TREE };

// Two earlier occurrences of the position within the fifty-move window
// (REPETITION_GAME); with repetition_rule, one inside the tree, after the
// root, is enough (REPETITION_TREE): the side that could avoid it would not
// walk into it, and a score that holds only if it does is no score.
static int search_repetition(int ply) {
    int made = game_moves_made();
    int window = board.fifty_move_count + 1;
    int count = 0;
    for (int d = 4; d <= window && d <= made; d += 2)
        if (board.game_top[-d].hashkey == board.hashkey) {
            if (repetition_rule.tree_draw && d < ply) return REPETITION_TREE;
            if (++count == 2) return REPETITION_GAME;
        }
    return REPETITION_NONE;
}

// The table answers a PV node with an open window with its move only under
// repetition_rule, and the root's replies always: a table value there would
// leave the line unsearched and, from an earlier search, blind to the
// repetitions the game has made since.
static inline int search_probe_move_only(const SEARCH_BLOCK *sb, int quiescence) {
    if (quiescence || sb->node_type != NODE_PV || sb->beta - sb->alpha <= 1) return 0;
    return sb->ply == 1 || repetition_rule.pv_no_cutoff;
}

// A result that rests on a draw inside the tree keeps its move in the main
// table but no value (a move-only entry of depth 0, which no main-search node
// reads a value from) and is not kept in the quiescence table, whose nodes
// read entries of any depth down to 0.
void search_store(const SEARCH_BLOCK *sb, MOVE move, VALUE value, int type, HASH_TABLE *table) {
    if (sb->path_draw && repetition_rule.move_only) {
        if (table != &trans_table) return;
        SEARCH_BLOCK shallow = *sb;
        shallow.depth = 0;
        hash_store(&shallow, move, 0, HASH_UPPER, table);
        return;
    }
    hash_store(sb, move, value, type, table);
}

// The node's result is its best child's: it rests on a draw inside the tree
// when that child's does (a tie keeps the earlier child, whose value holds).
void search_path_draw_join(SEARCH_BLOCK *sb, int v) {
    if (v > sb->best_score) sb->path_draw = (sb + 1)->path_draw;
}

int search_entry_checks(SEARCH_BLOCK *sb, int quiescence) {
    // 1. Count the node.
    if (quiescence)
        search_stats.qnodes++;
    else
        search_stats.nodes++;
    if (sb->ply > search_stats.seldepth) search_stats.seldepth = sb->ply;
    // 2. The deepest ply, or no room for a child: score the position as it stands.
    if (sb->ply >= MAX_PLY - 1 || !search_has_room(sb)) {
        sb->result = evaluate();
        return 1;
    }
    // 3. Fifty moves without capture or pawn move.
    if (board.fifty_move_count >= 100) {
        sb->result = 0;
        return 1;
    }
    // 4. Third occurrence, or with repetition_rule a second inside the tree.
    int repetition = search_repetition(sb->ply);
    if (repetition) {
        sb->result = 0;
        sb->path_draw = repetition == REPETITION_TREE;
        return 1;
    }
    // 5. Mate distance: no score can beat a mate found nearer the root.
    if (sb->alpha < sb->ply - VALUE_MATE) sb->alpha = (int16_t)(sb->ply - VALUE_MATE);
    if (sb->beta > VALUE_MATE - 1 - sb->ply) sb->beta = (int16_t)(VALUE_MATE - 1 - sb->ply);
    if (sb->alpha >= sb->beta) {
        sb->result = sb->alpha;
        return 1;
    }
    // 6. Draw bounds: a side that cannot mate scores at most 0.
    if (search_cannot_mate(board.side_to_move)) {
        if (sb->beta > 0) sb->beta = 0;
        if (sb->alpha >= sb->beta) {
            sb->result = sb->alpha;
            return 1;
        }
    }
    if (search_cannot_mate(board.opponent)) {
        if (sb->alpha < 0) sb->alpha = 0;
        if (sb->alpha >= sb->beta) {
            sb->result = sb->alpha;
            return 1;
        }
    }
    // 7. Transposition table.
    if (search_probe_move_only(sb, quiescence)) {
        sb->hash_move = hash_lookup_move();
    } else if (hash_probe(sb, quiescence ? &qsearch_table : &trans_table) == HASH_CUTOFF) {
        sb->result = sb->alpha;
        return 1;
    }
    // 8. Bitbases, for few enough pieces.
    VALUE s;
    if (egbb_loaded && egbb_probe_wanted(sb->depth, quiescence) && egbb_probe(&s)) {
        // The result bounds the value: a win is worth at least its score (a
        // mate found may be more), a loss at most, a draw exactly.
        int bound = s > 0 ? HASH_LOWER : s < 0 ? HASH_UPPER : HASH_EXACT;
        if (quiescence) {
            sb->depth = 1;
            hash_store(sb, 0, s, bound, &trans_table);
            hash_store(sb, 0, s, bound, &qsearch_table);
        } else {
            if (s >= BITBASE_WIN) s = (VALUE)(s - KNOWN_WIN_STEP * sb->ply);
            if (s <= -BITBASE_WIN) s = (VALUE)(s + KNOWN_WIN_STEP * sb->ply);
            hash_store(sb, 0, s, bound, &trans_table);
        }
        sb->result = s;
        return 1;
    }
    // 9. Who gives check.
    sb->checkers = attackers(board.king_square[(int)board.side_to_move], board.opponent);
    return 0;
}

// Material of one side, pawns to queens.
static inline int search_material(int color) {
    int sum = 0;
    for (int k = PAWN; k <= QUEEN; k++) sum += bit_count(board.piece_bb[k] & board.color_bb[color]) * piece_value[k];
    return sum;
}

// End of the move loop: mate or stalemate, a fail-low, or an exact score.
static SEARCH_BLOCK *search_node_end(SEARCH_BLOCK *sb) {
    if (sb->moves == 0) {
        int v = sb->checkers ? sb->ply - VALUE_MATE : 0;
        search_store(sb, 0, (VALUE)v, HASH_EXACT, &trans_table);
        return search_return(sb, v);
    }
    if (sb->best_index == 0) {
        search_stats.fail_lows++;
        search_store(sb, 0, sb->alpha, HASH_UPPER, &trans_table);
        return search_return(sb, sb->best_score);
    }
    search_stats.pv_nodes++;
    if (sb->best_index == 1) search_stats.pv_first++;
    movepick_exact(sb);
    search_store(sb, pv[sb->ply][0], sb->alpha, HASH_EXACT, &trans_table);
    return search_return(sb, sb->best_score);
}

// history_rule's change of a quiet move's reduction by its statistics: quarter
// plies, at most two plies either way.
static inline int search_stat_plies(int stat) {
    int q = 4 * stat / history_rule.reduction_per;
    return q < -8 ? -8 : q > 8 ? 8 : q;
}

// The reduction of a late move by the reduction table (quarter plies); the
// child keeps at least one ply.
static int search_reduction_of(const SEARCH_BLOCK *sb, int quiet, int special, int history_score, int stat) {
    if (sb->moves < search_reduction.first_move || sb->depth < 4 * search_reduction.min_depth || sb->checkers) return 0;
    int plies = sb->depth / 4, n = sb->moves;
    int r = reduction_table[plies < 63 ? plies : 63][n < 63 ? n : 63];
    if (sb->node_type == NODE_PV) r -= search_reduction.pv_less;
    if (sb->improving < 0) r += improving_rule.reduction_more;
    if (!quiet || special)
        r -= search_reduction.ordered_less;
    else if (order_tables.move_stats_on && history_rule.reduction_per)
        r -= search_stat_plies(stat);
    else
        r -= search_reduction.history_less * history_score / 64;
    if (r > sb->depth - 8) r = sb->depth - 8;
    return r > 0 ? r : 0;
}

// A late move near the leaves of a non-PV node that is not tried unless it
// gives check: beyond the move count, or losing too much by exchange.
static int search_prunable(const SEARCH_BLOCK *sb, MOVE m, int quiet, int special, int follow) {
    if (sb->moves == 0 || sb->checkers || sb->node_type == NODE_PV || sb->best_score <= -MATE_BAND || special)
        return 0;
    int plies = sb->depth / 4;
    if (quiet && order_tables.move_stats_on && history_rule.prune_margin && plies <= history_rule.prune_depth &&
        follow < -history_rule.prune_margin * plies)
        return 1;
    if (quiet && late_move_pruning.max_depth && plies <= late_move_pruning.max_depth) {
        int count = late_move_pruning.base_count + late_move_pruning.depth_count * (plies * plies - 1);
        if (sb->improving < 0 && improving_rule.pruning_percent) count = count * improving_rule.pruning_percent / 100;
        if (sb->moves >= count) return 1;
    }
    if (see_pruning.max_depth && plies <= see_pruning.max_depth) {
        int s = quiet ? see_quiet(sb, move_to(m), move_from(m)) : see(move_to(m), move_from(m));
        if (quiet ? s < -see_pruning.quiet_margin * plies : s < -see_pruning.capture_margin * plies * plies) return 1;
    }
    return 0;
}

// The extension of a checking move just made: the row's for a check that
// loses nothing by exchange, the design's otherwise. The exchange is judged
// on the position before the move, so the move is taken back for it.
static int search_check_extension(MOVE m) {
    unmake_move();
    int s = see(move_to(m), move_from(m));
    make_move(m);
    return s >= 0 ? check_extension : 3;
}

// The move loop: takes moves until one is made and its child entered, or
// none is left.
// TERMS: the reduction table or the pruning of late moves is on (the design's
// loop is kept apart, it is the hot path).
template <bool TERMS>
static SEARCH_BLOCK *search_moves(SEARCH_BLOCK *sb) {
    // The material balance for futility, counted once for the moves skipped
    // here (the board is the node's own between its moves).
    int balance = 0, balance_known = 0;
    for (;;) {
        // 1. The next move.
        MOVE m = next_move(sb);
        sb->move = m;
        if (!m) return search_node_end(sb);
        // 2. Futility: near the leaves a move that cannot bring the material
        // up to alpha is not tried (ext is still the previous move's).
        if (sb->moves > 0 && sb->depth + sb->ext <= 4) {
            if (!balance_known) {
                balance = search_material(board.side_to_move) - search_material(board.opponent);
                balance_known = 1;
            }
            int margin = piece_value[move_captured(m)] + 100 + balance;
            if (margin < sb->alpha) continue;
        }
        int quiet = 0, special = 0, history_score = 0, prune = 0, stat = 0, follow = 0;
        if (TERMS) {
            quiet = move_captured(m) == EMPTY && !move_promotion(m);
            special = (int)(m >> ORDER_SHIFT) >= ORDER_KILLER;
            if (search_reduction.on)
                history_score = history_share(board.side_to_move, m);
            if (order_tables.move_stats_on && quiet) stat = movepick_stat(sb, m, &follow);
            prune = (late_move_pruning.max_depth || see_pruning.max_depth || history_rule.prune_margin) &&
                    search_prunable(sb, m, quiet, special, follow);
        }
        // 3-4. Make it; illegal moves are skipped.
        if (!make_move(m)) continue;
        if (TERMS) {
            hash_prefetch(sb->depth > 4 ? &trans_table : &qsearch_table);
            eval_prefetch();
        }
        int check = is_attacked(board.king_square[(int)board.side_to_move], board.opponent);
        if (prune && !check) {
            unmake_move();
            continue;
        }
        sb->moves++;
        sb->move_made = 1;
        // The key of what now stands where the move went; castling onto the
        // own rook may have left that square empty: the king is the key.
        if (TERMS && order_tables.move_stats_on) {
            int to = move_to(m);
            order_tables.stat_keys[sb->ply] =
                (int16_t)(board.game_top[-1].mover_piece & MOVER_CASTLE_960
                              ? stat_key(board.opponent, KING, board.king_square[board.opponent])
                              : stat_key(board.opponent, board.piece[to], to));
        }
        // 5. Extensions, at most one ply.
        int e = 0;
        if (check) {
            e = 3;
            search_stats.ext_check++;
            if (TERMS && check_extension) e = search_check_extension(m);
        }
        if (sb->checkers && sb->list_end - sb->list_start == 1) {
            e += 4;
            search_stats.ext_one_reply++;
        }
        if (sb->threat) {
            e += 4;
            search_stats.ext_threat++;
        }
        int to = move_to(m);
        if (board.piece[to] == PAWN && (to >> 3) == (board.opponent == WHITE ? 6 : 1)) {
            e += 3;
            search_stats.ext_passed_pawn++;
        }
        sb->ext = e > 4 ? 4 : e;
        // 6. Late moves are reduced: by one ply, or by the reduction table.
        if (TERMS && search_reduction.on) {
            if (sb->ext == 0) sb->ext = -search_reduction_of(sb, quiet, special, history_score, stat);
        } else if (sb->moves > 2 && sb->ext == 0 && sb->depth >= 8) {
            sb->ext = -4;
        }
        // 7. The child: a zero-window scout for later moves of a PV node.
        int d = sb->depth + sb->ext - 4;
        if (sb->moves >= 2 && sb->node_type == NODE_PV)
            return enter_child(sb, 0, d, sb->ply + 1, -sb->alpha - 1, -sb->alpha, NODE_CUT, SEARCH_1);
        return enter_child(sb, 0, d, sb->ply + 1, -sb->beta, -sb->alpha, search_child_type(sb->node_type), SEARCH_3);
    }
}

static SEARCH_BLOCK *search_move_loop(SEARCH_BLOCK *sb) {
    return move_terms_on ? search_moves<true>(sb) : search_moves<false>(sb);
}

// Internal iterative deepening: without a hash move, a PV or CUT node first
// searches itself two plies shallower to find one.
static SEARCH_BLOCK *search_iid(SEARCH_BLOCK *sb) {
    if (sb->hash_move == 0 && sb->depth >= 4 * iid_rule.min_depth &&
        (sb->node_type == NODE_PV || (iid_rule.at_cut_nodes && sb->node_type == NODE_CUT)))
        return enter_child(sb, 0, sb->depth - IID_DEPTH, sb->ply, sb->alpha, sb->beta, sb->node_type, SEARCH_IID);
    return search_move_loop(sb);
}

// A side with a piece besides its pawns and king: passing is rarely best for it.
static inline int search_has_pieces(int color) {
    return (board.color_bb[color] &
            (board.piece_bb[KNIGHT] | board.piece_bb[BISHOP] | board.piece_bb[ROOK] | board.piece_bb[QUEEN])) != 0;
}

// The node's parent passed: the block below made the null move.
static inline int search_after_pass(const SEARCH_BLOCK *sb) {
    const SEARCH_BLOCK *parent = sb - 1;
    return parent->move_made && (parent->move & MOVE_MASK) == 0;
}

// Keeps the node's static score and compares it with the side's two plies
// before: the nearest block below at that ply (internal iterative deepening
// puts blocks of the same ply between).
static void search_improving(SEARCH_BLOCK *sb, int static_score) {
    sb->static_score = (int16_t)static_score;
    const SEARCH_BLOCK *p = sb - 1;
    while (p > search_stack && p->ply > sb->ply - 2) p--;
    if (p->ply != sb->ply - 2 || p->static_score == STATIC_NONE) return;
    sb->improving = static_score > p->static_score ? 1 : -1;
}

// Reverse futility and the conditional null move (the rows' terms): the
// node's result, or nullptr to go on with its moves.
static SEARCH_BLOCK *search_node_terms(SEARCH_BLOCK *sb) {
    if (sb->checkers || sb->node_type == NODE_PV || sb->beta >= MATE_BAND || sb->beta <= -MATE_BAND) return nullptr;
    int futile = reverse_futility.max_depth && sb->depth <= 4 * reverse_futility.max_depth;
    if (!futile && !null_move_rule.on) return nullptr;
    int static_score = evaluate();
    search_improving(sb, static_score);
    // Far enough above beta near the leaves: the node fails high as it stands.
    if (futile) {
        int plies_less = sb->improving > 0 ? 4 * improving_rule.futility_plies : 0;
        int depth = sb->depth > plies_less ? sb->depth - plies_less : 0;
        int v = static_score - reverse_futility.margin * depth / 4;
        if (v >= sb->beta) return search_return(sb, v);
    }
    if (null_move_rule.on && static_score >= sb->beta && search_has_pieces(board.side_to_move) &&
        !search_after_pass(sb)) {
        int r = 4 + 4 * null_move_rule.plies +
                (null_move_rule.depth_step > 0 ? 4 * (sb->depth / 4 / null_move_rule.depth_step) : 0);
        if (null_move_eval.step) {
            int more = (static_score - sb->beta) / null_move_eval.step;
            r += 4 * (more < null_move_eval.max_plies ? more : null_move_eval.max_plies);
        }
        sb->move_made = 1;
        if (order_tables.move_stats_on) order_tables.stat_keys[sb->ply] = STAT_KEY_NONE;
        make_move(0);
        return enter_child(sb, 0, sb->depth - r, sb->ply + 1, -sb->beta, -sb->beta + 1, NODE_ALL, SEARCH_NULL_1);
    }
    return nullptr;
}

// SEARCH_START: entry checks, then the null move.
static SEARCH_BLOCK *search_node_enter(SEARCH_BLOCK *sb) {
    if (search_entry_checks(sb, 0)) return sb - 1;
    if (node_terms_on) {
        SEARCH_BLOCK *next = search_node_terms(sb);
        if (next) return next;
        if (null_move_rule.on) return search_iid(sb);  // the null move's conditions replace the design's
    }
    if (!sb->checkers && sb->beta < VALUE_MATE) {
        sb->move_made = 1;
        if (order_tables.move_stats_on) order_tables.stat_keys[sb->ply] = STAT_KEY_NONE;
        make_move(0);
        return enter_child(sb, 0, sb->depth - NULL_MOVE_DEPTH, sb->ply + 1, -sb->beta, -sb->beta + 1, NODE_ALL,
                           SEARCH_NULL_1);
    }
    return search_iid(sb);
}

// SEARCH_NULL_1: the pass has been answered.
static SEARCH_BLOCK *search_null_1(SEARCH_BLOCK *sb) {
    int v = -(sb + 1)->result;
    unmake_move();
    sb->move_made = 0;
    // 1. Even passing holds beta.
    if (v >= sb->beta) {
        sb->path_draw = (sb + 1)->path_draw;
        search_store(sb, 0, (VALUE)v, HASH_LOWER, &trans_table);
        return search_return(sb, v);
    }
    // 2. The opponent's best answer to the pass is the threat.
    MOVE t = pv[sb->ply + 1][0] & MOVE_MASK;
    order_tables.threat_moves[sb->ply + 1] = t;
    // 3. A threat the reduced previous move made possible: report a fail-high
    // of that move so the parent searches it again at full depth.
    const SEARCH_BLOCK *parent = sb - 1;
    MOVE p = parent->move & MOVE_MASK;
    if (p && t && parent->ext < 0) {
        int connected = move_from(t) == move_to(p) || move_from(p) == move_to(t) ||
                        (between_bb[move_from(t)][move_to(t)] & square_bb[move_from(p)]);
        if (connected) return search_return(sb, sb->alpha);
    }
    // 4. Passing gets us mated at once: a mate threat.
    if (v == sb->ply - (VALUE_MATE - 2)) sb->threat = 1;
    return search_iid(sb);
}

// SEARCH_IID: the shallower search has left its best move in pv[ply].
static SEARCH_BLOCK *search_iid_returned(SEARCH_BLOCK *sb) {
    int v = (sb + 1)->result;
    if (v > sb->alpha) sb->hash_move = pv[sb->ply][0] & MOVE_MASK;
    return search_move_loop(sb);
}

// A child's final value for the current move: take it back, keep the best.
static SEARCH_BLOCK *search_result(SEARCH_BLOCK *sb, int v) {
    // 1.
    unmake_move();
    sb->move_made = 0;
    search_path_draw_join(sb, v);
    if (v > sb->best_score) sb->best_score = (int16_t)v;
    // 2.
    if (v <= sb->alpha) return search_move_loop(sb);
    // 3.
    sb->alpha = (int16_t)v;
    sb->best_index = sb->moves;
    search_pv_update(sb);
    // 4.
    if (v < sb->beta) return search_move_loop(sb);
    // 5. Fail-high.
    search_stats.fail_highs++;
    if (sb->moves == 1) search_stats.fh_first++;
    movepick_fail_high(sb);
    if (history_malus) movepick_quiet_malus(sb);
    if (order_tables.move_stats_on) movepick_stats_update(sb);
    search_store(sb, sb->move, (VALUE)v, HASH_LOWER, &trans_table);
    return search_return(sb, v);
}

// SEARCH_1: a scout that beats alpha is searched again with the full window.
static SEARCH_BLOCK *search_scout_returned(SEARCH_BLOCK *sb) {
    int v = -(sb + 1)->result;
    if (v > sb->alpha) {
        if (sb->ext < 0) sb->ext = 0;
        return enter_child(sb, 0, sb->depth + sb->ext - 4, sb->ply + 1, -sb->beta, -sb->alpha, NODE_PV, SEARCH_2);
    }
    return search_result(sb, v);
}

// SEARCH_3: a reduced move that beats alpha is searched again at full depth.
static SEARCH_BLOCK *search_child_returned(SEARCH_BLOCK *sb) {
    int v = -(sb + 1)->result;
    if (v > sb->alpha && sb->ext < 0) {
        sb->ext = 0;
        return enter_child(sb, 0, sb->depth - 4, sb->ply + 1, -sb->beta, -sb->alpha, search_child_type(sb->node_type),
                           SEARCH_4);
    }
    return search_result(sb, v);
}

VALUE search_stack_run(SEARCH_BLOCK *first) {
    SEARCH_BLOCK *sb = first;
    for (;;) {
        switch (sb->rp) {
        case SEARCH_START:
            sb = search_node_enter(sb);
            break;
        case SEARCH_NULL_1:
            sb = search_null_1(sb);
            break;
        case SEARCH_IID:
            sb = search_iid_returned(sb);
            break;
        case SEARCH_1:
            sb = search_scout_returned(sb);
            break;
        case SEARCH_2:
        case SEARCH_4:
            sb = search_result(sb, -(sb + 1)->result);
            break;
        case SEARCH_3:
            sb = search_child_returned(sb);
            break;
        case QSEARCH_START:
            sb = qsearch_start(sb);
            break;
        case QSEARCH_1:
            sb = qsearch_child_returned(sb);
            break;
        case SEARCH_RETURN:
            return (sb + 1)->result;
        default:  // SEARCH_STOP; the reserved points are never set
            while (game_moves_made() > search_history_top) unmake_move();
            return sb->alpha;
        }
        if (stop_countdown-- <= 0) {
            stop_countdown = shell.stop_interval;
            search_list_free = sb->list_end;
            if (stop_test()) sb->rp = SEARCH_STOP;
        }
    }
}
