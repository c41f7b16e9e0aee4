#!/usr/bin/env bash
# Speed of the evaluation network against the built-in evaluation.
#
#   bench/speed/network-speed.sh NET.vekn [ROUNDS]
#
# 1. Nodes per second of `bench` (its positions and depths) for three
#    configurations, one run of each per round, in turn, so that a drift of
#    the machine's speed touches all three alike (ROUNDS, default 3; the
#    median is printed): the built-in weights, today's strong set
#    (params/strong.ini), and the network with the strong set's search rows
#    (params/strong-net.ini when NET is the network it names, else
#    params/strong.ini followed by `evalfile NET`).
# 2. The network's costs in nanoseconds (bench/speed/network_speed.cpp): the output
#    layer, a whole evaluation from nothing, one incremental update, on each
#    code path the processor has.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

root=$VEK_ROOT
net=$(realpath "${1:?usage: bench/speed/network-speed.sh NET.vekn [ROUNDS]}")
rounds=${2:-3}
vek=$(bench_engine)
bench_compile "$VEK_RELEASE/bench/network_speed" "$VEK_BENCH/speed/network_speed.cpp" "$VEK_RELEASE/libvek_core.a" -ldl

bench_scratch work
mkdir -p "$work/builtin" "$work/strong" "$work/network"
cp "$root/params/strong.ini" "$work/strong/VEK.ini"
{ cat "$root/params/strong.ini"; echo "evalfile $net"; } >"$work/network/VEK.ini"

declare -A rates
for ((r = 1; r <= rounds; r++)); do
    for config in builtin strong network; do
        nps=$(cd "$work/$config" && printf 'bench\nexit\n' | "$vek" | sed -n 's/^Nodes per second=//p')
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
"$VEK_RELEASE/bench/network_speed" "$net" bench/speed/eval_positions.fen 2000
