#!/usr/bin/env bash
# A match of VEK with its endgame tables against VEK without them, from
# positions of real games that have come down to few pieces.
#
#   bench/matches/tables-match.sh [-n GAMES] [-j PARALLEL] [-t TC] [-p PIECES] [-e] [-o DIR]
#
# Both sides are the strong configuration (params/strong.ini and a 16 MB
# table). The side with tables is build/release/vek as it starts (the build
# tree's library and the shipped 3-4 piece tables); the side without is the
# same binary told `option SyzygyProbeLimit=0` right after `xboard`, since a
# copy of the binary finds the library of the tree it was built from. The openings are the moves of
# each game of shared/data/engine-games.pgn up to its first position with at
# most PIECES pieces, kings included (default 8), each played twice with the
# colours swapped (bench/match.sh); with -e only those where both sides have
# the same material (pawn 1, knight and bishop 3, rook 5, queen 9), which
# decide less in advance. Defaults: 200 games, 4 at a time, 10+0.1.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

root=$VEK_ROOT
games=200 parallel=4 tc=10+0.1 pieces=8 out= equal=0
while getopts "n:j:t:p:eo:" opt; do
    case $opt in
    n) games=$OPTARG ;;
    j) parallel=$OPTARG ;;
    t) tc=$OPTARG ;;
    p) pieces=$OPTARG ;;
    e) equal=1 ;;
    o) out=$OPTARG ;;
    *) sed -n '2,16p' "$0"; exit 2 ;;
    esac
done
data=$(bench_data engine-games.pgn)

bench_build vek vek-referee
bench_need pgn-extract
[ -f "$root/build/release/egbb/vekegbb.so" ] || { echo "no endgame-table library in build/release/egbb" >&2; exit 1; }
[ -n "$out" ] || out=$root/build/matches/$(date +%Y%m%d-%H%M%S)-tables-vs-none
mkdir -p "$out/none"
out=$(cd "$out" && pwd)
{ cat "$root/params/strong.ini"; echo "hash trans 16M"; } >"$out/strong16.ini"
# The referee runs an engine's command with exec: a script of its own puts
# the configuration into the game's folder first, and passes the referee's
# lines on with the tables turned off after the first (`xboard`).
cat >"$out/none/run.sh" <<SCRIPT
#!/bin/sh
cp "$out/strong16.ini" VEK.ini
{ IFS= read -r first && printf '%s\noption SyzygyProbeLimit=0\n' "\$first" && exec cat; } | exec "$root/build/release/vek"
SCRIPT
chmod +x "$out/none/run.sh"
# The side without must really play without: in a table win the tables
# score 5000 and more, the evaluation far less.
probe=$(cd "$out/none" && printf 'xboard\nsetboard 8/8/8/8/8/8/4k3/KQ6 w - - 0 1\nsd 2\npost\ngo\n' |
    timeout 20 ./run.sh 2>/dev/null | grep -m1 -E '^ *[0-9]+ ' || true)
score=$(echo "$probe" | awk '{ print $2 + 0 }')
if [ -z "$probe" ]; then
    echo "the side without tables printed no search line: no match" >&2; exit 1
elif [ "$score" -ge 5000 ]; then
    echo "the side without tables still scores from them ($probe): no match" >&2; exit 1
fi

pgn-extract -Wuci --fencomments --notags -w100000000 "$data/engine-games.pgn" 2>/dev/null |
    awk -v most="$pieces" -v equal="$equal" '
        # Moves and FEN comments alternate; cut each game at its first
        # position of at most `most` pieces.
        function material(board, letters,    k, v, sum) {
            sum = 0
            for (k = 1; k <= length(board); k++) {
                v = index(letters, substr(board, k, 1))
                sum += v == 1 ? 1 : v == 2 || v == 3 ? 3 : v == 4 ? 5 : v == 5 ? 9 : 0
            }
            return sum
        }
        {
            moves = ""; n = split($0, w, " ")
            for (i = 1; i <= n; i++) {
                if (w[i] == "{") {
                    board = w[i + 1]; gsub(/[^A-Za-z]/, "", board)
                    if (length(board) <= most) {
                        if (equal && material(board, "PNBRQ") != material(board, "pnbrq")) break
                        if (!(moves in seen)) { seen[moves] = 1; print substr(moves, 2) }
                        break
                    }
                    while (i <= n && w[i] != "}") i++
                    continue
                }
                moves = moves " " w[i]
            }
        }' >"$out/openings.txt"
echo "$(wc -l <"$out/openings.txt") openings at $pieces pieces or fewer$([ "$equal" = 1 ] && echo ", material equal")"
OPENINGS=$out/openings.txt "$VEK_BENCH/match.sh" -n "$games" -j "$parallel" -t "$tc" -o "$out/match" \
    "vek:$out/strong16.ini" "xboard:$out/none/run.sh"
