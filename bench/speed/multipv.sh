#!/bin/bash
# The cost of several lines: time and nodes to a fixed depth at MultiPV 1, 3
# and 5, over UCI, from clean tables, on a few middle-game positions.
#
#   bench/speed/multipv.sh [depth] [lines ...]     (defaults: 12, and 1 3 5)
#
# Builds the release engine and prints, per position and number of lines, the
# nodes and milliseconds of the last completed depth, then the totals and
# each count's cost against one line. One line's search is the search of
# `bench` (its node counts do not move with this option).
#
# Takes about a minute at depth 12; needs nothing beyond the engine.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

VEK=$(bench_engine)
DEPTH=${1:-12}
shift || true
LINES=("$@")
[ ${#LINES[@]} -gt 0 ] || LINES=(1 3 5)
bench_scratch WORK

POSITIONS=(
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
    "r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1"
    "2Q2bk1/5pp1/p3p2p/q1p1P2P/1pP5/1P2B1P1/P4PK1/8 w - - 0 1"
)

declare -A total_nodes total_ms
printf '%-4s %-6s %12s %10s\n' pos lines nodes ms
for i in "${!POSITIONS[@]}"; do
    for n in "${LINES[@]}"; do
        out=$(cd "$WORK" && printf 'uci\nsetoption name MultiPV value %s\nposition fen %s\ngo depth %s\n' \
            "$n" "${POSITIONS[$i]}" "$DEPTH" | "$VEK")
        last=$(grep "^info depth $DEPTH " <<<"$out" | tail -1)
        nodes=$(grep -o ' nodes [0-9]*' <<<"$last" | grep -o '[0-9]*')
        ms=$(grep -o ' time [0-9]*' <<<"$last" | grep -o '[0-9]*')
        printf '%-4s %-6s %12s %10s\n' "$i" "$n" "$nodes" "$ms"
        total_nodes[$n]=$(( ${total_nodes[$n]:-0} + nodes ))
        total_ms[$n]=$(( ${total_ms[$n]:-0} + ms ))
    done
done
echo
printf '%-6s %12s %10s %10s %10s\n' lines nodes ms "x nodes" "x time"
for n in "${LINES[@]}"; do
    awk -v n="$n" -v a="${total_nodes[$n]}" -v t="${total_ms[$n]}" -v a1="${total_nodes[${LINES[0]}]}" \
        -v t1="${total_ms[${LINES[0]}]}" 'BEGIN { printf "%-6s %12d %10d %10.2f %10.2f\n", n, a, t, a / a1, t / (t1 ? t1 : 1) }'
done
