#pragma once
// The counters of one search. The search, the quiescence search and the
// hash tables count into them; the root's lines and the statistics block
// read them.

#include <cstdint>

// Zeroed together when a search starts
// (search_clear_counters); a search running on its own would keep its own.
struct SEARCH_STATS {
    uint64_t nodes;       // main-search nodes
    uint64_t qnodes;      // quiescence nodes
    uint64_t fail_highs;  // nodes that failed high
    uint64_t fh_first;    // ... on their first move
    uint64_t pv_nodes;    // nodes that ended exact
    uint64_t pv_first;    // ... with their first move best
    uint64_t fail_lows;
    int seldepth;  // deepest ply reached
    int32_t ext_check, ext_one_reply, ext_threat, ext_passed_pawn;
    // Probes of the transposition tables (search/hash.h), hits, and the
    // main table's cutoffs.
    uint64_t trans_probes, trans_hits, trans_cutoffs;
    uint64_t qsearch_probes, qsearch_hits;
};
extern thread_local SEARCH_STATS search_stats;
