#!/bin/bash
# The search on several threads: nodes per second and time to the bench's
# fixed depths at 1, 2, 4 and 8 threads, in one run.
#
#   bench/speed/threads.sh [counts...]        (default: 1 2 4 8)
#
# Runs the console's `bench N` for each count (the seven bench positions, each
# to its fixed depth, clean tables) with a transposition table of HASH
# (default 64M: the bench's own 1 MB is overwhelmed by several threads, whose
# deeper entries then push out the main thread's), ROUNDS times each
# (default 1), and prints per
# count the node total, the time the main thread took to reach the depths,
# the node rate, and both against one thread: the rate's gain (aim: 8 threads
# at least 6 times one thread's) and the time to depth's share (aim: 4 threads
# at most half of one thread's). A count above the machine's cores is run but
# marked, since its threads then share cores. The first count is the base of
# the ratios; give 1 first.
#
# Takes about 15 seconds a count and round on this machine; needs N free
# cores for a count of N.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

VEK=$(bench_engine)
ROUNDS=${ROUNDS:-1}
HASH=${HASH:-64M}
COUNTS=("$@")
[ ${#COUNTS[@]} -gt 0 ] || COUNTS=(1 2 4 8)
CORES=$(nproc 2>/dev/null || echo 1)

bench_scratch WORK
cd "$WORK"

# Seconds of a time as the engine prints it: 12.345, 1:02.345 or 1:02:03.4.
seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.3f", s }' <<<"$1"; }

echo "transposition table $HASH"
printf '%-8s %6s %14s %10s %12s %9s %10s\n' threads round nodes time nps "nps x1" "time /1"
base_nps="" base_time=""
for n in "${COUNTS[@]}"; do
    for ((r = 1; r <= ROUNDS; r++)); do
        out=$(printf 'hash trans %s\nbench %s\n' "$HASH" "$n" | "$VEK")
        nodes=$(grep -o 'Total nodes=[0-9]*' <<<"$out" | cut -d= -f2)
        time=$(seconds "$(grep -o 'Total time=[0-9.:]*' <<<"$out" | cut -d= -f2)")
        nps=$(grep -o 'Nodes per second=[0-9]*' <<<"$out" | cut -d= -f2)
        if [ -z "$base_nps" ]; then base_nps=$nps base_time=$time; fi
        mark=""
        [ "$n" -le "$CORES" ] || mark="  (more threads than the $CORES cores)"
        awk -v n="$n" -v r="$r" -v nodes="$nodes" -v t="$time" -v nps="$nps" -v bn="$base_nps" -v bt="$base_time" \
            -v mark="$mark" 'BEGIN { printf "%-8s %6s %14s %10.3f %12s %9.2f %10.2f%s\n", n, r, nodes, t, nps, nps / bn, t / bt, mark }'
    done
done
echo "aims: 8 threads >= 6.00 x one thread's nps; 4 threads' time to depth <= 0.50 of one thread's"
