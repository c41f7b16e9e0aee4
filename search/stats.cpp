/*
 * Gives each thread its own zero-initialised counters, so counting needs no locking.
 */
#include "search/stats.h"

thread_local SEARCH_STATS search_stats;
