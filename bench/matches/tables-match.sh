#!/usr/bin/env bash
# A match of VEK with its endgame tables against VEK without them, from
# positions of real games that have come down to few pieces.
#
#   bench/matches/tables-match.sh [-n GAMES] [-j PARALLEL] [-t TC] [-p PIECES] [-e] [-o DIR]
#
# Both sides are the strong configuration (params/strong.ini and a 16 MB
# table). The side with tables is build/release/vek as it starts (the build
# tree's library and the shipped 3-4 piece tables); the side without is the
# same binary copied where it finds no library. The openings are the moves of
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
cp "$root/build/release/vek" "$out/none/vek"
# The referee runs an engine's command with exec: a script of its own puts
# the configuration into the game's folder first.
cat >"$out/none/run.sh" <<SCRIPT
#!/bin/sh
cp "$out/strong16.ini" VEK.ini && exec "$out/none/vek"
SCRIPT
chmod +x "$out/none/run.sh"
# The copy looks in the installed data directory first: nothing may be there.
if printf 'exit\n' | (cd "$out/none" && ./vek) | grep -q "EgbbProbe loaded"; then
    echo "the copy without tables finds a library (installed?): no match" >&2
    exit 1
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
