#!/usr/bin/env bash
# Speed of the evaluation network against the built-in evaluation.
#
#   bench/network-speed.sh NET.vekn [ROUNDS]
#
# 1. Nodes per second of `bench` (its positions and depths) for three
#    configurations, one run of each per round, in turn, so that a drift of
#    the machine's speed touches all three alike (ROUNDS, default 3; the
#    median is printed): the built-in weights, today's strong set
#    (params/strong.ini), and the network with the strong set's search rows
#    (params/strong-net.ini when NET is the network it names, else
#    params/strong.ini followed by `evalfile NET`).
# 2. The network's costs in nanoseconds (bench/network_speed.cpp): the output
#    layer, a whole evaluation from nothing, one incremental update, on each
#    code path the processor has.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
net=$(realpath "${1:?usage: bench/network-speed.sh NET.vekn [ROUNDS]}")
rounds=${2:-3}
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vek vek_core -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
g++ -std=c++20 -O3 -I"$root" "$root/bench/network_speed.cpp" "$build/libvek_core.a" -ldl -o "$build/network_speed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/builtin" "$work/strong" "$work/network"
cp "$root/params/strong.ini" "$work/strong/VEK.ini"
{ cat "$root/params/strong.ini"; echo "evalfile $net"; } >"$work/network/VEK.ini"

declare -A rates
for ((r = 1; r <= rounds; r++)); do
    for config in builtin strong network; do
        nps=$(cd "$work/$config" && printf 'bench\nexit\n' | "$build/vek" | sed -n 's/^Nodes per second=//p')
        rates[$config]="${rates[$config]:-} $nps"
        echo "round $r $config: $nps nodes/s"
    done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "median nodes per second over $rounds rounds:"
for config in builtin strong network; do
    printf '  %-8s %s\n' "$config" "$(echo "${rates[$config]}" | median)"
done
echo
cd "$root"
"$build/network_speed" "$net" bench/eval_positions.fen 2000
