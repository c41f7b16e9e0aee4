#!/usr/bin/env bash
# Soak: many games against Debian engines through the match runner, with the
# release build at a fast time control and with the sanitizer build at a
# slower one. Any illegal move, time forfeit, crash, stall (no answer) or
# sanitizer report fails the soak.
#
#   bench/stress/soak.sh [-n FAST_GAMES] [-m SANITIZER_GAMES] [-j PARALLEL] [-o DIR] [-e ENGINE] [OPPONENT...]
#
# -e plays the fast part with that engine argument of bench/match.sh (default
# vek), for example vek:params/strong-net.ini for the network.
# Defaults: 1000 games at 5+0.05 with build/release/vek, then 100 games at
# 10+0.1 with the ASan+UBSan build (build/test/vek, as `make test` makes it);
# 2 games at a time; opponents fairymax and phalanx (any engine argument of
# bench/match.sh), the games shared out among them. -n 0 or -m 0 skips a part.
# Matches, sanitizer logs and the summary stay in DIR (default
# build/soak/<date>). Exit status 0 only when every game ended without a fault.
#
# Takes about two and a half hours with the defaults (1000 fast games, then 100 with
# the sanitizers), 2 cores. Needs Debian's fairymax and phalanx (installed
# when missing) and the shared engine games.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

root=$VEK_ROOT
fast=1000 slow=100 parallel=2 out= engine=vek
while getopts "n:m:j:o:e:" opt; do
    case $opt in
    n) fast=$OPTARG ;;
    m) slow=$OPTARG ;;
    j) parallel=$OPTARG ;;
    o) out=$OPTARG ;;
    e) engine=$OPTARG ;;
    *) sed -n '2,18p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
opponents=("$@")
[ ${#opponents[@]} -gt 0 ] || opponents=(xboard:fairymax phalanx)
bench_need fairymax

[ -n "$out" ] || out=$root/build/soak/$(date +%Y%m%d-%H%M%S)
mkdir -p "$out/sanitizer"
out=$(cd "$out" && pwd)
summary=$out/summary.txt
: >"$summary"

# Plays `games` games of `engine` at `tc`, shared out among the opponents;
# appends each match's summary to the soak's.
soak_part() {  # label engine games tc
    local label=$1 engine=$2 games=$3 tc=$4 n=${#opponents[@]} i
    for i in "${!opponents[@]}"; do
        local share=$(( games / n + (i < games % n ? 1 : 0) ))
        [ "$share" -gt 0 ] || continue
        local dir=$out/$label-$(echo "${opponents[$i]}" | sed 's/[^A-Za-z0-9_.-]/_/g')
        "$VEK_BENCH/match.sh" -n "$share" -j "$parallel" -t "$tc" -o "$dir" "$engine" "${opponents[$i]}" >"$dir.log" 2>&1 || true
        { echo "== $label: $share games at $tc against ${opponents[$i]}"; "$VEK_BENCH/match.sh" -r "$dir"; } >>"$summary"
    done
}

if [ "$fast" -gt 0 ]; then
    soak_part release "$engine" "$fast" 5+0.05
fi
if [ "$slow" -gt 0 ]; then
    cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=ON -DVEK_TESTS=ON >/dev/null
    cmake --build "$root/build/test" -j "${BUILD_JOBS:-4}" --target vek >/dev/null
    # The referee sends the engines' standard error nowhere: reports go to files.
    export ASAN_OPTIONS="log_path=$out/sanitizer/asan:halt_on_error=1"
    export UBSAN_OPTIONS="log_path=$out/sanitizer/ubsan:halt_on_error=1:print_stacktrace=1"
    soak_part sanitizer "xboard:$root/build/test/vek" "$slow" 10+0.1
    unset ASAN_OPTIONS UBSAN_OPTIONS
fi

games=$(cat "$out"/*/results/*.txt 2>/dev/null | wc -l)
faults=$(cat "$out"/*/results/*.txt 2>/dev/null | awk '$5 != "none"' | wc -l)
reports=$(find "$out/sanitizer" -type f | wc -l)
{
    echo "== soak: $games games, $faults with a fault, $reports sanitizer report(s)"
    cat "$out"/*/results/*.txt 2>/dev/null | awk '$5 != "none" { print "  fault: " $0 }'
    find "$out/sanitizer" -type f | sed 's/^/  report: /'
} >>"$summary"
cat "$summary"
[ "$faults" -eq 0 ] && [ "$reports" -eq 0 ] && [ "$games" -eq $((fast + slow)) ]
