#!/bin/bash
# Search speed of VEK's `bench` against Debian's ethereal-chess `bench`, in one run.
#
#   bench/speed/search.sh
#
# Builds the release engine, runs VEK's seven-position benchmark through its
# console and ethereal's built-in benchmark, and prints both node totals, both
# rates and the ratio VEK / ethereal. ethereal is a single-threaded engine with
# a hand-written evaluation, a fair reference for the node rate.
#
# Takes about 16 seconds; needs Debian's ethereal-chess (installed when
# missing).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

ETHEREAL=/usr/games/ethereal-chess
VEK=$(bench_engine)
bench_need "$ETHEREAL" ethereal-chess

bench_scratch WORK

vek_out=$(cd "$WORK" && echo bench | "$VEK")  # no more input: a waiting line would stop the benchmark
vek_nodes=$(grep -o 'Total nodes=[0-9]*' <<<"$vek_out" | cut -d= -f2)
vek_time=$(grep -o 'Total time=[0-9.:]*' <<<"$vek_out" | cut -d= -f2)
vek_nps=$(grep -o 'Nodes per second=[0-9]*' <<<"$vek_out" | cut -d= -f2)

eth_out=$(cd "$WORK" && "$ETHEREAL" bench 2>&1)
eth_nodes=$(grep -o 'Nodes *: *[0-9]*' <<<"$eth_out" | grep -o '[0-9]*$')
eth_time=$(grep -o 'Time *: *[0-9]*ms' <<<"$eth_out" | grep -o '[0-9]*ms')
eth_nps=$(grep -o 'NPS *: *[0-9]*' <<<"$eth_out" | grep -o '[0-9]*$')

printf '%-10s %12s %10s %12s\n' engine nodes time nps
printf '%-10s %12s %10s %12s\n' VEK "$vek_nodes" "$vek_time" "$vek_nps"
printf '%-10s %12s %10s %12s\n' ethereal "$eth_nodes" "$eth_time" "$eth_nps"
awk -v a="$vek_nps" -v b="$eth_nps" 'BEGIN { printf "ratio VEK/ethereal nps: %.2f\n", a / b }'
