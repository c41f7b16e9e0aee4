#!/usr/bin/env bash
# Latency of isready answers while the engine searches: "go infinite", then a
# flood of isready lines written at once; every readyok is timed from the
# flood. VEK beside stockfish (Debian's package, installed when missing), in
# one run. Usage: bench/speed/isready-flood.sh [lines ...]   default: 1000 10000
#
# Takes about 3 seconds; needs g++ and Debian's stockfish (installed
# when missing).
set -e
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"
vek=$(bench_engine)
flood=$VEK_RELEASE/bench/isready_flood
bench_compile "$flood" "$VEK_BENCH/speed/isready_flood.cpp"
reference=/usr/games/stockfish
bench_need "$reference" stockfish || true
# The engine writes its log where it runs.
bench_scratch work
cd "$work"
for lines in ${@:-1000 10000}; do
    echo "$lines isready lines during go infinite:"
    "$flood" "$lines" "$vek"
    if [ -x "$reference" ]; then "$flood" "$lines" "$reference"; fi
done
