#pragma once
// Measuring the search: EPD test suites (`test`), the fixed benchmark
// (`bench`) and the move-ordering listing (`sort`).

#include <cstdint>

#include "board/board.h"

// Runs the benchmark positions to the given depth (0: each row's own depth)
// and returns the node total; the `bench` command prints its figures.
uint64_t bench_run(int depth_override);
enum { BENCH_POSITIONS = 7 };
// Nodes of one benchmark position searched to `depth` plies from clean tables.
uint64_t bench_position_nodes(int index, int depth);

void cmd_test();
// The figures of the last `bench`.
extern uint64_t bench_nodes, bench_nps;
void cmd_bench();
void cmd_sort();
