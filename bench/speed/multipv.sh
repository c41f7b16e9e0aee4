#!/bin/bash
# The cost of several lines: time and nodes to a fixed depth at MultiPV 1, 3
# and 5, over UCI, from clean tables, on a few middle-game positions.
#
#   bench/speed/multipv.sh [depth] [lines ...]     (defaults: 12, and 1 3 5)
#
# Builds the release engine and prints, per position and number of lines, the
# nodes and milliseconds of the last completed depth, then the totals and
# each count's cost against one line. Every search gets the same settings,
# whatever a GUI would get by default: a 16 MB hash and the built-in weights
# (SET=PATH: that parameter file instead). One line's search is the search of
# `bench` (its node counts do not move with this option).
#
# REFERENCE=PATH also runs the one-line searches of another build (a release
# build of main, say) in turn with this one, ROUNDS times (default 3): the
# nodes, milliseconds and nodes per second of each build, round by round, the
# medians, their ratio, and whether the two searched the same trees.
#
# Takes about a minute at depth 12 (a minute more with REFERENCE); needs
# nothing beyond the engine.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

VEK=$(bench_engine)
DEPTH=${1:-12}
shift || true
LINES=("$@")
[ ${#LINES[@]} -gt 0 ] || LINES=(1 3 5)
bench_scratch WORK
SETTINGS="setoption name Hash value 16
setoption name Parameter File value ${SET:-<empty>}"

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
        out=$(cd "$WORK" && printf 'uci\n%s\nsetoption name MultiPV value %s\nposition fen %s\ngo depth %s\n' \
            "$SETTINGS" "$n" "${POSITIONS[$i]}" "$DEPTH" | "$VEK")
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

[ -n "${REFERENCE:-}" ] || exit 0
[ -x "$REFERENCE" ] || { echo "no program $REFERENCE" >&2; exit 1; }
ROUNDS=${ROUNDS:-3}
# one BINARY: the one-line searches of every position; prints "nodes ms signature".
one() {
    local bin=$1 nodes=0 ms=0 sig="" i out last
    for i in "${!POSITIONS[@]}"; do
        out=$(cd "$WORK" && printf 'uci\n%s\nposition fen %s\ngo depth %s\n' "$SETTINGS" "${POSITIONS[$i]}" "$DEPTH" | "$bin")
        last=$(grep "^info depth $DEPTH " <<<"$out" | tail -1)
        nodes=$(( nodes + $(grep -o ' nodes [0-9]*' <<<"$last" | grep -o '[0-9]*') ))
        ms=$(( ms + $(grep -o ' time [0-9]*' <<<"$last" | grep -o '[0-9]*') ))
        sig="$sig$(grep -o ' nodes [0-9]*' <<<"$last" | grep -o '[0-9]*')/$(grep '^bestmove' <<<"$out" | cut -d' ' -f2),"
    done
    echo "$nodes $ms $sig"
}
echo
echo "one line at depth $DEPTH, this build ($VEK) beside $REFERENCE, in turn:"
printf '%-6s %-10s %12s %10s %10s\n' round build nodes ms nps
declare -a nps_this nps_ref
same=yes
for r in $(seq "$ROUNDS"); do
    read -r n1 t1 s1 < <(one "$VEK")
    read -r n2 t2 s2 < <(one "$REFERENCE")
    [ "$s1" = "$s2" ] || same=no
    nps_this+=($(( n1 * 1000 / (t1 > 0 ? t1 : 1) )))
    nps_ref+=($(( n2 * 1000 / (t2 > 0 ? t2 : 1) )))
    printf '%-6s %-10s %12s %10s %10s\n' "$r" this "$n1" "$t1" "${nps_this[-1]}" "$r" reference "$n2" "$t2" "${nps_ref[-1]}"
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
m1=$(median "${nps_this[@]}")
m2=$(median "${nps_ref[@]}")
awk -v a="$m1" -v b="$m2" -v same="$same" 'BEGIN {
    printf "median nps: this %d, reference %d, ratio %.3f; the same nodes and moves at every position: %s\n", a, b, a / b, same }'
