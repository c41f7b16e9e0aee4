#!/usr/bin/env bash
# Fits the evaluation's parameter table to the results of the shared engine
# games and writes the fitted set as `evalparam` lines.
#
#   tools/fit.sh [OUT] [vek-fit fit options...]      (default OUT: params/tuned.ini)
#
# With no options it makes params/tuned.ini again, cell for cell.
#
# Steps: pgn-extract turns the games into one line of coordinate moves and the
# result per game, with the players' names; `vek-fit extract` replays them
# with the engine's own move generator and keeps the quiet positions from ply
# SKIP (default 16) on;
# `vek-fit fit` fits K, then every cell the evaluation reads, holding out the
# positions of every tenth game. Work files go to ${WORK:-build/fit}.
# POSITIONS_ONLY=1 stops after the positions (for tools/fit-labels.sh).
#
# Takes under five minutes (274 s on three workers: a minute of extraction,
# three rounds of fitting); work files 23 MB. Needs Debian's pgn-extract
# (installed when missing), the shared data and three cores.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../bench/prelude.sh"

root=$VEK_ROOT
out=${1:-$root/params/tuned.ini}
shift || true
skip=${SKIP:-16}
work=${WORK:-$root/build/fit}
data=$(bench_data engine-games.pgn)

bench_need pgn-extract
bench_build vek-fit
fit=$VEK_RELEASE/tools/vek-fit

mkdir -p "$work"
# One game a line: "WHITE|BLACK|moves... result", the players from the tags.
names='/^\[White "/ { w = substr($0, 9, length($0) - 10) } /^\[Black "/ { b = substr($0, 9, length($0) - 10) }
       /^[^[]/ && NF { print w "|" b "|" $0 }'
for f in engine-games games; do
    pgn-extract -Wuci -w1000000 -s "$data/$f.pgn" | awk "$names" >"$work/$f.uci"
done
# Extra games (EXTRA_PGN, space-separated files, plain or gzip), by default
# tools/fit-games.pgn.gz: VEK's own games from the screening matches of the
# fit, with player names that say which parameter set played.
extra=()
for f in ${EXTRA_PGN-$root/tools/fit-games.pgn.gz}; do
    n=$work/extra-${#extra[@]}.uci
    case $f in *.gz) zcat "$f" ;; *) cat "$f" ;; esac | pgn-extract -Wuci -w1000000 -s | awk "$names" >"$n"
    extra+=("$n")
done
"$fit" extract "$work/positions.txt" "$skip" "$work/engine-games.uci" "$work/games.uci" "${extra[@]}"
[ -z "${POSITIONS_ONLY:-}" ] || exit 0
# With no options, those of params/tuned.ini.
[ $# -gt 0 ] || set -- --lambda 1e-8 --rounds 3 --iterations 1200 --workers 3
"$fit" fit "$work/positions.txt" "$out" "$@"
