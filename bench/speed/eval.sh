#!/bin/sh
# Evaluation speed: evaluations per second over bench/eval_positions.fen with
# the evaluation cache off (and once more with the pawn hash off as well).
# Usage: bench/eval.sh [repeats per position [parameter file]]   (run from anywhere)
#
# Takes about 4 seconds with the release build made; needs g++ and cmake.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vek_core -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
g++ -std=c++20 -O3 -I"$root" "$root/bench/eval_speed.cpp" "$build/libvek_core.a" -ldl -o "$build/eval_speed"
cd "$root"
"$build/eval_speed" bench/eval_positions.fen "${1:-20000}" ${2:+"$2"}
