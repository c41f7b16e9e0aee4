#!/bin/bash
# The tuner on a real collection of games.
#
#   bench/speed/tune.sh [iterations] [pgn file]      (defaults: 40, tests/data/games.pgn)
#
# 1. Cost of one iteration under the default parameters (bench/speed/tune_speed.cpp):
#    the replay alone, the whole error pass, examined positions, nodes, and the
#    allocations and file opens made meanwhile.
# 2. A real `tune` run through the engine's console: after the given number of
#    score lines it types `exit`; prints the error of the first iteration, the
#    best after the run and the time per iteration, and keeps the printed set.
# 3. Whether the printed set changes play: the `bench` node count with the
#    default parameters and after `source` of the tuned set.
#
# Takes about 83 seconds with the default 40 iterations; needs g++ and cmake
# only.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

ROOT=$VEK_ROOT
ITERATIONS=${1:-40}
PGN=$(realpath "${2:-$ROOT/tests/data/games.pgn}")

VEK=$(bench_engine)
bench_build vek_core
bench_compile "$VEK_RELEASE/bench/tune_speed" "$VEK_BENCH/speed/tune_speed.cpp" "$VEK_RELEASE/libvek_core.a" -ldl \
    -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=fopen,--wrap=fopen64

bench_scratch WORK

echo "== 1. cost of an iteration ($PGN)"
(cd "$WORK" && "$VEK_RELEASE/bench/tune_speed" "$PGN" 2)

echo "== 2. tune, $ITERATIONS iterations, then exit"
coproc ENGINE { cd "$WORK" && exec "$VEK" 2>&1; }
echo "tune $PGN" >&"${ENGINE[1]}"
count=0
start=$(date +%s.%N)
first=""
while IFS= read -r line <&"${ENGINE[0]}"; do
    printf '%s\n' "$line" >>"$WORK/run.txt"
    case "$line" in
    "Score delta="*)
        count=$((count + 1))
        [ -z "$first" ] && first=$(date +%s.%N) && printf 'first iteration: %s (%.1fs)\n' "$line" \
            "$(echo "$first - $start" | bc)"
        if [ "$count" -eq "$ITERATIONS" ]; then echo exit >&"${ENGINE[1]}"; fi
        ;;
    "evalparam 24 "*) break ;;
    esac
done
end=$(date +%s.%N)
exec {ENGINE[1]}>&-
wait "$ENGINE_PID" || true
grep '^evalparam ' "$WORK/run.txt" >"$ROOT/build/release/tuned-params.txt"
scores=$(grep -c '^Score delta=' "$WORK/run.txt")
improved=$(grep '^Score delta=' "$WORK/run.txt" | awk -F'[= ]' '{ if ($5 != prev) n++; prev = $5 } END { print n }')
last=$(grep '^Score delta=' "$WORK/run.txt" | tail -1)
first_error=$(grep -m1 '^Score delta=' "$WORK/run.txt" | sed 's/.*delta=\([0-9]*\).*/\1/')
best=${last##*best=}
printf 'iterations=%s improvements=%s (the first included) time per iteration=%.2fs\n' "$scores" "$improved" \
    "$(echo "($end - $start) / $scores" | bc -l)"
printf 'error: first iteration %s, best after %s iterations %s (%.2f%% lower)\n' "$first_error" "$scores" "$best" \
    "$(echo "100 * ($first_error - $best) / $first_error" | bc -l)"
echo "printed set kept in build/release/tuned-params.txt; cells that differ from the defaults:"
(cd "$WORK" && "$VEK_RELEASE/bench/tune_speed" --defaults >defaults.txt)
awk 'NR == FNR { for (i = 3; i <= NF; i++) d[$2, i - 3] = $i; next }
     { for (i = 3; i <= NF; i++) if (d[$2, i - 3] != $i) { printf "  %s[%d]: %s -> %s\n", $2, i - 3, d[$2, i - 3], $i; n++ } }
     END { printf "  %d cells changed\n", n }' "$WORK/defaults.txt" "$ROOT/build/release/tuned-params.txt"

echo "== 3. play: bench node count"
default_nodes=$(cd "$WORK" && echo bench | "$VEK" | grep -o 'Total nodes=[0-9]*' | cut -d= -f2)
cp "$ROOT/build/release/tuned-params.txt" "$WORK/tuned.txt"
tuned_nodes=$(cd "$WORK" && printf 'source tuned.txt\nbench\n' | "$VEK" | grep -o 'Total nodes=[0-9]*' | cut -d= -f2)
printf 'bench nodes: default %s, tuned %s\n' "$default_nodes" "$tuned_nodes"
