#!/bin/sh
# Latency of isready answers while the engine searches: "go infinite", then a
# flood of isready lines written at once; every readyok is timed from the
# flood. VEK beside stockfish (Debian's package, installed when missing), in
# one run. Usage: bench/isready-flood.sh [lines ...]   default: 1000 10000
#
# Takes about 3 seconds; needs g++ and Debian's stockfish (installed
# when missing).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vek -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
g++ -std=c++20 -O2 "$root/bench/isready_flood.cpp" -o "$build/isready_flood"
reference=/usr/games/stockfish
if [ ! -x "$reference" ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
    ($sudo apt-get update -q && $sudo apt-get install -y -q stockfish) >/dev/null || true
fi
# The engine writes its log where it runs.
work=$(mktemp -d)
cd "$work"
for lines in ${@:-1000 10000}; do
    echo "$lines isready lines during go infinite:"
    "$build/isready_flood" "$lines" "$build/vek"
    [ -x "$reference" ] && "$build/isready_flood" "$lines" "$reference"
done
rm -rf "$work"
