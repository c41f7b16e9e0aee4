#!/usr/bin/env bash
# What proving the table files costs (bench/speed/tables_verify.cpp): the
# checksum's rate in bytes a second (and so the time for a five-, six- or
# seven-piece set), the load of a folder with the proof against libfathom
# opening it unchecked, the probe rate on tables copied into memory, mapped
# from disk and opened by libfathom alone, and the engine's start-up with and
# without the shipped tables, release and sanitized.
#
#   bench/speed/tables-verify.sh [FOLDER [ROUNDS]]     (default: the shipped tables)
#
# About 20 seconds, and a release build; the sanitized start-up only when
# build/test exists (make test). Needs libfathom-dev.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

root=$VEK_ROOT
folder=$(realpath "${1:-$root/tablebases}")
rounds=${2:-5}
build=$VEK_RELEASE
bench_build vek
bench_compile "$build/bench/tables_verify" "$VEK_BENCH/speed/tables_verify.cpp" "$root/egbb/table_checksum.cpp" -lfathom -ldl
"$build/bench/tables_verify" "$build/egbb/vekegbb.so" "$folder" "$rounds"

# Start-up: the median of 11 runs of `exit`; the sanitized engine (the test
# build, which looks only in egbb/ of its working folder) with the shipped
# tables and with the library alone.
bench_scratch work
startup() {  # BINARY DIR
    local times=()
    for _ in $(seq 11); do
        local t0 t1
        t0=$(date +%s%N)
        (cd "$2" && printf 'exit\n' | "$1" >/dev/null 2>&1)
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 100000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 6p | awk '{printf "%.1f ms", $1 / 10}'
}
echo "start-up, release engine (the build tree's library and shipped tables): $(startup "$build/vek" "$work")"
if [ -x "$root/build/test/vek" ] && [ -f "$root/build/test/egbb/vekegbb.so" ]; then
    mkdir -p "$work/san/egbb" "$work/san-empty/egbb"
    cp "$root/build/test/egbb/vekegbb.so" "$work/san/egbb/"
    cp "$root"/tablebases/*.rtb? "$work/san/egbb/"
    cp "$root/build/test/egbb/vekegbb.so" "$work/san-empty/egbb/"
    echo "start-up, sanitized engine: with the shipped tables $(startup "$root/build/test/vek" "$work/san"), with the library and no tables $(startup "$root/build/test/vek" "$work/san-empty")"
fi
