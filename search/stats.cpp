#include "search/stats.h"

SEARCH_STATS search_stats;
