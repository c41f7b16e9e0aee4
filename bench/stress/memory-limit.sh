#!/bin/bash
# The memory check against real limits, with the release engine: a cgroup
# memory limit (version 2 where the machine has it, else version 1) and an
# address-space limit (prlimit). Under each, Hash far past the limit, then
# ucinewgame (which touches every page of the table) and a search: the engine
# must refuse the size with the figure and answer, not be killed.
#   bench/stress/memory-limit.sh [limit_mb]     default 1024
# Takes about 10 seconds. A cgroup needs root and a writable cgroup file
# system; without them that part says why and is skipped.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"
vek=$(bench_engine) || exit 1
limit=${1:-1024}
bench_scratch work
cd "$work"
session="uci\nsetoption name Hash value 4096\nsetoption name Hash value $((limit / 2))\nsetoption name Hash value $((limit * 2))\nucinewgame\nisready\nposition startpos\ngo depth 8\n"

# One run: what the engine said about each size, its exit status.
report() {
    local out="$1" status="$2"
    grep -E "not enough memory|readyok" "$out" | sed 's/^/    /'
    echo "    bestmove: $(grep -c '^bestmove' "$out"), exit status $status (137: killed)"
}

echo "cgroup memory limit of $limit MB:"
if [ -f /sys/fs/cgroup/cgroup.controllers ] && grep -qw memory /sys/fs/cgroup/cgroup.controllers; then
    cg=/sys/fs/cgroup/vek-bench-$$
    version=2
else
    cg=/sys/fs/cgroup/memory/vek-bench-$$
    version=1
fi
if mkdir "$cg" 2>/dev/null; then
    if [ $version = 2 ]; then
        echo $((limit * 1048576)) >"$cg/memory.max"
        echo 0 >"$cg/memory.swap.max" 2>/dev/null
    else
        echo $((limit * 1048576)) >"$cg/memory.limit_in_bytes"
    fi
    printf "$session" | (echo $BASHPID >"$cg/cgroup.procs" && exec "$vek") >out.txt 2>&1
    status=$?
    echo "  (cgroup version $version)"
    report out.txt $status
    rmdir "$cg" 2>/dev/null
else
    echo "  skipped: cannot make a cgroup at $cg (needs root and a writable cgroup file system)"
fi

echo "address-space limit (ulimit -v) of $((limit * 2)) MB:"
if command -v prlimit >/dev/null; then
    printf "$session" | prlimit --as=$((limit * 2 * 1048576)) "$vek" >out.txt 2>&1
    report out.txt $?
else
    echo "  skipped: no prlimit"
fi
