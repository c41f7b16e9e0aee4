// The quiescence search: stand pat, captures that do not lose material, and
// while the check depth lasts, quiet checks and check evasions.
#include "search/qsearch.h"

#include "board/makemove.h"
#include "eval/eval.h"
#include "search/hash.h"
#include "search/movepick.h"

// The move loop: enters the next legal move's child, or ends the node.
static SEARCH_BLOCK *qsearch_move_loop(SEARCH_BLOCK *sb) {
    for (;;) {
        // 1-2. The next legal move goes one check depth lower.
        MOVE m = next_move(sb);
        sb->move = m;
        if (m) {
            if (!make_move(m)) continue;
            hash_prefetch(&qsearch_table);
            eval_prefetch();
            sb->moves++;
            sb->move_made = 1;
            return enter_child(sb, 1, sb->depth - 1, sb->ply + 1, -sb->beta, -sb->alpha,
                               search_child_type(sb->node_type), QSEARCH_1);
        }
        // 3. No move left: an exact score, the checks still to try, mate, or a fail-low.
        if (sb->best_index) {
            search_store(sb, pv[sb->ply][0], sb->best_score, HASH_EXACT, &qsearch_table);
            return search_return(sb, sb->best_score);
        }
        if (!sb->threat && sb->depth > 0) {
            sb->stage = STAGE_CHECKS;
            sb->threat = 1;
            continue;
        }
        if (sb->threat && sb->moves == 0 && sb->depth > 0 && sb->checkers) {
            int v = sb->ply - VALUE_MATE;
            search_store(sb, 0, (VALUE)v, HASH_EXACT, &qsearch_table);
            return search_return(sb, v);
        }
        search_store(sb, 0, sb->alpha, HASH_UPPER, &qsearch_table);
        return search_return(sb, sb->best_score);
    }
}

SEARCH_BLOCK *qsearch_start(SEARCH_BLOCK *sb) {
    // 1. Entry checks.
    if (search_entry_checks(sb, 1)) return sb - 1;
    // 2. In check with check depth left: every evasion, one ply deeper.
    if (sb->depth > 0 && sb->checkers) {
        sb->threat = 1;
        sb->stage = STAGE_HASH;
        sb->depth += 1;
        return qsearch_move_loop(sb);
    }
    // 3. Stand pat: the side to move need not capture.
    int v = evaluate();
    sb->best_score = (int16_t)v;
    if (v > sb->alpha) {
        sb->alpha = (int16_t)v;
        if (v >= sb->beta) {
            search_store(sb, 0, (VALUE)v, HASH_LOWER, &qsearch_table);
            return search_return(sb, v);
        }
    }
    // 4. Captures first.
    sb->stage = STAGE_CAPTURES;
    return qsearch_move_loop(sb);
}

SEARCH_BLOCK *qsearch_child_returned(SEARCH_BLOCK *sb) {
    int v = -(sb + 1)->result;
    // 1.
    unmake_move();
    sb->move_made = 0;
    search_path_draw_join(sb, v);
    if (v > sb->best_score) sb->best_score = (int16_t)v;
    // 2.
    if (v <= sb->alpha) return qsearch_move_loop(sb);
    // 3.
    sb->alpha = (int16_t)v;
    sb->best_index = sb->moves;
    search_pv_update(sb);
    // 4.
    if (v < sb->beta) return qsearch_move_loop(sb);
    // 5. Fail-high.
    search_stats.fail_highs++;
    if (sb->moves == 1) search_stats.fh_first++;
    movepick_fail_high(sb);
    search_store(sb, sb->move, (VALUE)v, HASH_LOWER, &qsearch_table);
    return search_return(sb, v);
}
