#!/usr/bin/env bash
# Search depth and speed of each VEK in a match played with POST=1:
#
#   POST=1 bench/match.sh -o DIR ... A B      (xboard engines, thinking shown)
#   bench/matches/depth.sh DIR
#
# For every move an engine made, its last thinking line before the move gives
# the depth finished, the time and the nodes. Prints per engine (A, B) the
# moves counted, the median and mean depth and the nodes per second over all
# those moves. Moves from the book or answered in under 10 ms are left out.
#
# Takes a second for a 400-game match directory; needs awk and sort only.
set -euo pipefail
dir=${1:?usage: bench/matches/depth.sh MATCH_DIR}
for who in A B; do
    name=$(cat "$dir/engine-$(echo $who | tr AB ab)")
    for r in "$dir"/results/*.txt; do
        read -r game white _ <"$r"
        log=$dir/games/$game/traffic.log
        [ -f "$log" ] || continue
        # The side this engine had in the game.
        if [ "$white" = "$who" ]; then side=white; else side=black; fi
        awk -v side="$side" '
            $2 == side && $3 == "<" {
                if ($4 ~ /^[0-9]+$/ && $5 ~ /^[-+]?[0-9]+$/ && $6 ~ /^[0-9]+$/ && $7 ~ /^[0-9]+$/) {
                    depth = $4; cs = $6; n = $7; have = 1
                } else if ($4 == "move" && have) {
                    if (cs >= 1) print depth, cs, n
                    have = 0
                }
            }' "$log"
    done | sort -n | awk -v name="$name" '
        { d[NR] = $1; sum += $1; cs += $2; nodes += $3 }
        END {
            if (NR == 0) { printf "%s: no thinking lines (was the match played with POST=1?)\n", name; exit }
            med = (NR % 2) ? d[(NR + 1) / 2] : (d[NR / 2] + d[NR / 2 + 1]) / 2
            printf "%s: %d moves, median depth %s, mean %.1f, %.0f nodes per second\n", name, NR, med, sum / NR,
                   nodes / (cs / 100)
        }'
done
