#pragma once
// The quiescence search, run on the search stack like the main search.
//
// A quiescence block means what a main-search block means, except that its
// `depth` is a check depth in plies (2 where the main search hands over, one
// less per ply, one more for a node in check that still has some) and its
// `threat` is 1 once checks or evasions have been generated. While the check
// depth is above 0 a node tries quiet checks, or every evasion when in check;
// at 0 or below it stands pat and tries captures only.

#include "search/search.h"

// QSEARCH_START: entry checks, stand pat, and the first child.
SEARCH_BLOCK *qsearch_start(SEARCH_BLOCK *sb);
// QSEARCH_1: a child has returned.
SEARCH_BLOCK *qsearch_child_returned(SEARCH_BLOCK *sb);
