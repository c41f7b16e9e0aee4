#!/usr/bin/env bash
# Fits the evaluation to positions scored by Debian's stockfish and writes a
# strong set with the fitted evaluation.
#
#   tools/fit-labels.sh [OUT]     (default OUT: build/fit/strong-labels.ini)
#
# Steps: the quiet positions of the shared games (tools/fit.sh with
# POSITIONS_ONLY=1); every EVERY-th of them (1: all) scored by stockfish at
# NODES nodes (10000), one thread, LABEL_WORKERS engines at a time (4), by
# tools/label.py (kept in build/fit/labelled-EVERY-NODES.txt, so scores made
# with other settings are never taken for these; LABEL_AGAIN=1 scores them
# again); `vek-fit fit` from START with the scores alone as the target
# (sigmoid(score / 174)), no player strengths, ROUNDS rounds (2) on
# FIT_WORKERS workers (2); the fitted evaluation (build/fit/labels-eval.ini)
# with the strong set's search rows through `tools/strong.sh make`.
#
# By default only the threat row (THREAT_ROW, 48) is fitted, from 0, and
# every other row is held as START has it; START by default is
# params/strong.ini with its threat row left out, so that
# `tools/fit-labels.sh params/strong.ini` makes the shipped strong set again.
# THREATS_ONLY=0 fits every cell, as the fits before the threat row did (the
# evaluation shipped before it: EVERY=2 THREATS_ONLY=0 and START the set
# `tools/strong.sh make` writes from params/tuned.ini).
#
# Takes about 30 minutes from nothing (positions 1, labels 27 at four
# engines, fit under 2), about 3 with the labels kept; THREATS_ONLY=0
# EVERY=2 about 22 (labels 13, fit 8). Needs Debian's stockfish and pgn-extract (installed when
# missing), python3, the shared data and LABEL_WORKERS + 2 cores.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../bench/prelude.sh"

root=$VEK_ROOT
out=${1:-$root/build/fit/strong-labels.ini}
work=${WORK:-$root/build/fit}
threat_row=${THREAT_ROW:-48}

bench_need stockfish

WORK=$work POSITIONS_ONLY=1 "$root/tools/fit.sh"
# The start is copied first: OUT may be the file it comes from.
if [ -n "${START:-}" ]; then
    cp "$START" "$work/start.ini"
else
    grep -v "^evalparam $threat_row " "$root/params/strong.ini" >"$work/start.ini"
fi
every=${EVERY:-1} nodes=${NODES:-10000}
labelled=$work/labelled-$every-$nodes.txt
if [ -n "${LABEL_AGAIN:-}" ] || [ ! -s "$labelled" ]; then
    python3 "$root/tools/label.py" "$work/positions.txt" "$labelled" --engine "$(command -v stockfish)" \
        --every "$every" --nodes "$nodes" --workers "${LABEL_WORKERS:-4}"
fi
hold=()
if [ "${THREATS_ONLY:-1}" != 0 ]; then
    rows=$(seq 0 $((threat_row - 1)) | paste -sd,)
    hold=(--freeze "$rows")
fi
"$VEK_RELEASE/tools/vek-fit" fit "$labelled" "$work/labels-eval.ini" --start "$work/start.ini" \
    --label-mix 1 --strengths 0 --lambda 1e-8 --rounds "${ROUNDS:-2}" --iterations 1200 --workers "${FIT_WORKERS:-2}" "${hold[@]}"
EVAL=$work/labels-eval.ini "$root/tools/strong.sh" make "$out"
echo "written: $out"
