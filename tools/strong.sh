#!/usr/bin/env bash
# Makes params/strong.ini, the strong parameter set, and replays the matches
# that chose and measured it.
#
#   tools/strong.sh make [OUT]      write the set (default OUT: params/strong.ini)
#   tools/strong.sh screen          the screening matches (2 s + 0.05 s a game; the later rows 5 s + 0.05 s)
#   tools/strong.sh confirm [N]     the matches at 10 s + 0.1 s, N games each (200)
#
# The set is a fitted evaluation (EVAL=FILE, default params/tuned.ini; the
# shipped set's comes from tools/fit-labels.sh, which calls this with its own)
# with the search rows switched on at the values that won their screening
# matches, `evalparam` lines only (so that the `Parameter File` option takes
# it too). The matches play it with a 16 MB transposition table
# (`hash trans 16M` after the set in VEK.ini; the 1 MB default is full after a
# second of search). Each screening match plays one change against the set
# without it; matches go under build/matches/ (bench/match.sh). JOBS sets the
# games played at a time (default 2).
#
# Takes seconds for `make`; `screen` plays 2100 games, about five hours at
# JOBS=2; `confirm` 600 games at 10 s + 0.1 s, about two and a half hours. Needs what
# bench/match.sh needs (phalanx, gnuchess from Debian) and the shared data.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../bench/prelude.sh"

root=$VEK_ROOT
eval_file=${EVAL:-$root/params/tuned.ini}
jobs=${JOBS:-2}

# The search rows, one line each, as the screening kept them.
search_rows() {
    echo "evalparam 25  1 2 3 75 45 4 4 4"  # reduction table: base 0.75 + 0.45 ln(depth) ln(move) plies
    echo "evalparam 26  1 3 6 0"            # null move: static score >= beta, pieces, no second pass; R 3 + depth/6
    echo "evalparam 27  25 4 50"            # aspiration window +-25 from the 4th iteration, widened 50, 100, ...
    echo "evalparam 28  6 90"               # reverse futility up to 6 plies, 90 a ply
    echo "evalparam 29  3 3 2"              # late-move pruning up to 3 plies: 3, 9, 19 quiet moves
    echo "evalparam 30  3 60 20"            # exchange pruning up to 3 plies
    echo "evalparam 31 2"                   # quiet checks in two quiescence plies, as designed
    echo "evalparam 32  1 1"                # internal iterative deepening as designed
    echo "evalparam 44 0"                   # checks keep the design's three quarters of a ply
    echo "evalparam 45  0 0 0"              # no improving flag: it lost at 10 s + 0.1 s
    echo "evalparam 46  1 0 0 0"            # quiet moves ordered by the signed move statistics
    echo "evalparam 47  0 3"                # the null move's reduction does not grow with the static score
    echo "evalparam 49  1 1 1"              # repetitions: a draw at the second inside the tree, no table cut at PV nodes, no stored path draws
}

# The built-in values of every row, from the engine's own table (for the rows
# that the evaluation file leaves out: params/tuned.ini stops at row 24).
defaults=$root/build/strong/defaults.ini
make_defaults() {
    mkdir -p "$root/build/strong"
    bench_build vek-fit
    "$VEK_RELEASE/tools/vek-fit" defaults "$defaults"
}

# Row n of the evaluation file, or its built-in value.
eval_row() { grep "^evalparam $1 " "$eval_file" || grep "^evalparam $1 " "$defaults"; }

make_set() {  # out [extra lines...]
    local out=$1
    shift
    make_defaults  # afresh: a table from an older build may have fewer rows
    local rows
    rows=$(wc -l <"$defaults")
    {
        for n in $(seq 0 24); do eval_row "$n"; done
        search_rows | awk '$2 <= 32'
        # The later search rows (44 on) come from search_rows too.
        for n in $(seq 33 $((rows - 1))); do search_rows | grep "^evalparam $n " || eval_row "$n"; done
    } >"$out"
    # Single changes replace their row.
    for line in "$@"; do
        local n
        n=$(echo "$line" | awk '{ print $2 }')
        awk -v n="$n" -v l="$line" '$1 == "evalparam" && $2 == n { print l; next } { print }' "$out" >"$out.tmp"
        mv "$out.tmp" "$out"
    done
}

case ${1:-make} in
make)
    make_set "${2:-$root/params/strong.ini}"
    ;;
screen)
    mkdir -p "$root/build/strong"
    s=$root/build/strong
    make_set "$s/strong.ini"
    echo "hash trans 16M" >>"$s/strong.ini"
    # The search rows against the fitted set alone, then single changes.
    make_set "$s/search.ini" "evalparam 27  0 5 25"
    make_set "$s/qchecks1.ini" "evalparam 31 1"
    echo "hash trans 16M" >>"$s/qchecks1.ini"
    "$root/bench/match.sh" -n 100 -j "$jobs" -t 2+0.05 vek:"$s/search.ini" vek:"$eval_file"
    "$root/bench/match.sh" -n 100 -j "$jobs" -t 2+0.05 vek:"$s/strong.ini" vek:"$s/search.ini"
    "$root/bench/match.sh" -n 100 -j "$jobs" -t 2+0.05 vek:"$s/qchecks1.ini" vek:"$s/strong.ini"
    "$root/bench/match.sh" -n 100 -j "$jobs" -t 2+0.05 vek:"$s/strong.ini" phalanx
    # Later rows, 200 games each at 5 s + 0.05 s against the set: the history
    # malus, the time rule, IID at PV nodes of 4 plies and more; then the last
    # two together at 10 s + 0.1 s. None was kept (see doc/strength.md).
    make_set "$s/malus.ini" "evalparam 42 100"
    make_set "$s/time.ini" "evalparam 43  50 130"
    make_set "$s/iid.ini" "evalparam 32  4 0"
    make_set "$s/time-iid.ini" "evalparam 43  50 130" "evalparam 32  4 0"
    for f in malus time iid time-iid; do echo "hash trans 16M" >>"$s/$f.ini"; done
    for f in malus time iid; do
        "$root/bench/match.sh" -n 200 -j "$jobs" -t 5+0.05 vek:"$s/$f.ini" vek:"$s/strong.ini"
    done
    "$root/bench/match.sh" -n 200 -j "$jobs" -t 10+0.1 vek:"$s/time-iid.ini" vek:"$s/strong.ini"
    # The next rows, 5 s + 0.05 s (the set's side was played with the binary
    # before them, which searches the same trees at their defaults): the time
    # share "43 0 150", the check extension with the improving flag, and the
    # improving flag alone; then the flag at 10 s + 0.1 s. None was kept.
    make_set "$s/time150.ini" "evalparam 43  0 150"
    make_set "$s/check-improving.ini" "evalparam 44 4" "evalparam 45  1 4 0"
    make_set "$s/improving.ini" "evalparam 45  1 4 0"
    for f in time150 check-improving improving; do echo "hash trans 16M" >>"$s/$f.ini"; done
    "$root/bench/match.sh" -n 200 -j "$jobs" -t 5+0.05 vek:"$s/time150.ini" vek:"$s/strong.ini"
    "$root/bench/match.sh" -n 200 -j "$jobs" -t 5+0.05 vek:"$s/check-improving.ini" vek:"$s/strong.ini"
    "$root/bench/match.sh" -n 300 -j "$jobs" -t 5+0.05 vek:"$s/improving.ini" vek:"$s/strong.ini"
    "$root/bench/match.sh" -n 200 -j "$jobs" -t 10+0.1 vek:"$s/improving.ini" vek:"$s/strong.ini"
    ;;
confirm)
    n=${2:-200}
    mkdir -p "$root/build/strong"
    { cat "$root/params/strong.ini"; echo "hash trans 16M"; } >"$root/build/strong/strong-16M.ini"
    for opponent in vek:"$eval_file" phalanx gnuchess; do
        POST=1 "$root/bench/match.sh" -n "$n" -j "$jobs" -t 10+0.1 vek:"$root/build/strong/strong-16M.ini" "$opponent"
    done
    ;;
*)
    sed -n '2,15p' "$0"
    exit 2
    ;;
esac
