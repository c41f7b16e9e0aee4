#!/usr/bin/env bash
# Evaluation speed: evaluations per second over bench/speed/eval_positions.fen with
# the evaluation cache off (and once more with the pawn hash off as well).
# Usage: bench/speed/eval.sh [repeats per position [parameter file]]   (run from anywhere)
#
# Takes about 4 seconds with the release build made; needs g++ and cmake.
set -e
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"
bench_build vek_core
bench_compile "$VEK_RELEASE/bench/eval_speed" "$VEK_BENCH/speed/eval_speed.cpp" "$VEK_RELEASE/libvek_core.a" -ldl
cd "$VEK_ROOT"
"$VEK_RELEASE/bench/eval_speed" bench/speed/eval_positions.fen "${1:-20000}" ${2:+"$2"}
