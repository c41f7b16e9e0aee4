#!/bin/bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs them side
# by side, then prints what each did: executions, coverage and the inputs that
# failed. Not part of `make test`.
#
#   bench/stress/fuzz.sh [seconds [workers [targets]]]
#       default: 900 seconds, 2 workers each, "fuzz_position fuzz_dispatch fuzz_pgn"
#   RUNS=1000000 bench/stress/fuzz.sh 7200 2 fuzz_pgn
#       ends each target after that many executions, or at the time limit
#   STRONG=1 bench/stress/fuzz.sh ...
#       fuzz_dispatch with the shipped network set (params/strong-net.ini)
#       and the endgame tables loaded, as the strong configuration plays
#
# fuzz_position feeds bytes to set_position and walks every move two plies deep
# with the board checked after each step; fuzz_dispatch feeds lines to the main
# loop in every mode, with every search bounded by a node ceiling; fuzz_pgn
# feeds bytes as a PGN file to open, load, save, a second open and load that
# must give the same games with the same tags, and the book commands; each of
# its processes writes its files in a folder of its own. Corpora,
# logs and failing inputs stay under build/fuzz/ (work/, logs/, artifacts/);
# a failing input belongs in tests/fuzz/regressions/ with the fix.
#
# Takes the given seconds (900) plus a build of a few minutes, on
# workers x targets cores (6). Needs clang and libclang-rt-dev (installed
# when missing).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"
cd "$VEK_ROOT"
root=$VEK_ROOT
seconds=${1:-900}
workers=${2:-2}
targets=${3:-fuzz_position fuzz_dispatch fuzz_pgn}
runs=${RUNS:+-runs=$RUNS}

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    bench_install clang libclang-rt-dev
fi

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "${BUILD_JOBS:-${JOBS:-4}}" --target $targets ${STRONG:+vekegbb}

declare -A max_len=([fuzz_position]=512 [fuzz_dispatch]=4096 [fuzz_pgn]=4096)
declare -A options=([fuzz_position]="" [fuzz_dispatch]="-dict=$root/tests/fuzz/dispatch.dict" [fuzz_pgn]="")
declare -A seeds=([fuzz_position]=position [fuzz_dispatch]=dispatch [fuzz_pgn]=pgn)
if [ -n "${STRONG:-}" ]; then
    export VEK_FUZZ_PARAMS="$root/params/strong-net.ini" VEK_FUZZ_TABLES="$root/build/fuzz/egbb/"
fi
pids=()
for target in $targets; do
    run=$target${STRONG:+-strong}
    work=build/fuzz/work/$run
    mkdir -p "$work/corpus" "$work/run" build/fuzz/artifacts/$run build/fuzz/logs
    # The engine writes nothing here, but a stray file would land in run/.
    (cd "$work/run" && exec "$root/build/fuzz/tests/fuzz/$target" \
        -fork="$workers" -max_total_time="$seconds" $runs -max_len="${max_len[$target]}" -timeout=30 \
        -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -rss_limit_mb=4096 \
        -artifact_prefix="$root/build/fuzz/artifacts/$run/" ${options[$target]} \
        "$root/$work/corpus" "$root/tests/fuzz/seeds/${seeds[$target]}" "$root/tests/fuzz/regressions/${seeds[$target]}" \
        >"$root/build/fuzz/logs/$run.log" 2>&1) &
    pids+=($!)
done
echo "fuzzing for $seconds s with $workers workers per target; logs in build/fuzz/logs/"
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=$?; done

for target in $targets; do
    run=$target${STRONG:+-strong}
    log=build/fuzz/logs/$run.log
    last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    failures=$(ls build/fuzz/artifacts/$run | wc -l)
    echo "$run: ${last:-no stats}"
    echo "$run: $failures failing input(s) in build/fuzz/artifacts/$run/"
done
exit $status
