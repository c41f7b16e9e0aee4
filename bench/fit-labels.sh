#!/usr/bin/env bash
# Fits the evaluation to positions scored by Debian's stockfish and writes a
# strong set with the fitted evaluation.
#
#   bench/fit-labels.sh [OUT]     (default OUT: build/fit/strong-labels.ini)
#
# Steps: the quiet positions of the shared games (bench/fit.sh with
# POSITIONS_ONLY=1); every EVERY-th of them (2) scored by stockfish at NODES
# nodes (10000), one thread, LABEL_WORKERS engines at a time (4), by
# bench/label.py (kept in build/fit/labelled-EVERY-NODES.txt, so scores made
# with other settings are never taken for these; LABEL_AGAIN=1 scores them
# again); `vek-fit fit` from START (default: the set `bench/strong.sh make`
# writes from params/tuned.ini, the strong set before this fit) with the scores alone as
# the target (sigmoid(score / 174)), no player strengths, ROUNDS rounds (2) on
# FIT_WORKERS workers (2); the fitted evaluation (build/fit/labels-eval.ini)
# with the strong set's search rows through `bench/strong.sh make`.
# `bench/fit-labels.sh params/strong.ini` makes the shipped strong set again.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fit/strong-labels.ini}
work=${WORK:-$root/build/fit}
start=${START:-$work/start.ini}

command -v stockfish >/dev/null || [ -x /usr/games/stockfish ] ||
    apt-get install -y stockfish >/dev/null || { apt-get update >/dev/null && apt-get install -y stockfish >/dev/null; }

WORK=$work POSITIONS_ONLY=1 "$root/bench/fit.sh"
[ -n "${START:-}" ] || EVAL=$root/params/tuned.ini "$root/bench/strong.sh" make "$start"
every=${EVERY:-2} nodes=${NODES:-10000}
labelled=$work/labelled-$every-$nodes.txt
if [ -n "${LABEL_AGAIN:-}" ] || [ ! -s "$labelled" ]; then
    python3 "$root/bench/label.py" "$work/positions.txt" "$labelled" --engine "$(command -v stockfish || echo /usr/games/stockfish)" \
        --every "$every" --nodes "$nodes" --workers "${LABEL_WORKERS:-4}"
fi
"$root/build/release/tools/vek-fit" fit "$labelled" "$work/labels-eval.ini" --start "$start" \
    --label-mix 1 --strengths 0 --lambda 1e-8 --rounds "${ROUNDS:-2}" --iterations 1200 --workers "${FIT_WORKERS:-2}"
EVAL=$work/labels-eval.ini "$root/bench/strong.sh" make "$out"
echo "written: $out"
