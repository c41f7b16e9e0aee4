#!/usr/bin/env bash
# Plays endgame-table positions out against stockfish, both sides with the
# same Syzygy tables, a fixed time a move, and counts what VEK kept.
#
#   bench/matches/tables-playouts.sh [-j PARALLEL] [-m SECONDS] [-o DIR] [LIST]
#
# LIST (default bench/matches/tables-playouts.txt) has one position a line:
#   win|draw SIDE FEN
# SIDE is the colour VEK plays: from a "win" position VEK should win, from a
# "draw" position it should not lose. VEK is build/release/vek (VEK_BINARY=PATH
# for another), with params/strong.ini and a 16 MB table as its VEK.ini, and
# its tables from wherever it finds them at start-up (the build tree's copy,
# the shipped 3-4 piece tables); stockfish (Debian) gets SyzygyPath set to the
# shared tables (VEK_TABLES=DIR for others). Defaults: 4 games at a time, 1 s
# a move. Games, PGN and the referee's lines stay in DIR (default
# build/matches/<date>-tables-playouts).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

root=$VEK_ROOT
parallel=4 movetime=1 out=
while getopts "j:m:o:" opt; do
    case $opt in
    j) parallel=$OPTARG ;;
    m) movetime=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
list=${1:-$VEK_BENCH/matches/tables-playouts.txt}
[ -f "$list" ] || { echo "no list $list" >&2; exit 2; }
list=$(cd "$(dirname "$list")" && pwd)/$(basename "$list")

tables=${VEK_TABLES:-}
if [ -z "$tables" ]; then
    if data=$(bench_data syzygy/KRvK.rtbw 2>/dev/null); then tables=$data/syzygy; else tables=$root/tablebases; fi
fi
[ -f "$tables/KRvK.rtbw" ] || { echo "no Syzygy tables: set VEK_TABLES" >&2; exit 1; }
tables=$(cd "$tables" && pwd)

vek=$(bench_engine)
bench_build vek-referee
referee=$VEK_RELEASE/tools/vek-referee
bench_need stockfish

[ -n "$out" ] || out=$root/build/matches/$(date +%Y%m%d-%H%M%S)-tables-playouts
mkdir -p "$out/games" "$out/results"
out=$(cd "$out" && pwd)
{ cat "$root/params/strong.ini"; echo "hash trans 16M"; } >"$out/vek.ini"
# Stockfish reads its tables from the option, sent ahead of the GUI's lines.
cat >"$out/stockfish.sh" <<SCRIPT
#!/bin/sh
{ echo "setoption name SyzygyPath value $tables"; exec cat; } | exec stockfish
SCRIPT
chmod +x "$out/stockfish.sh"

play_one() {  # line number of the list
    local n=$1 kind side fen g line
    read -r kind side fen < <(sed -n "${n}p" "$list")
    g=$out/games/$n
    rm -rf "$g"
    mkdir -p "$g/w" "$g/b"
    local wcmd bcmd wproto bproto
    if [ "$side" = w ]; then
        cp "$out/vek.ini" "$g/w/VEK.ini"
        wcmd=$vek wproto=xboard bcmd=$out/stockfish.sh bproto=uci
    else
        cp "$out/vek.ini" "$g/b/VEK.ini"
        wcmd=$out/stockfish.sh wproto=uci bcmd=$vek bproto=xboard
    fi
    line=$("$referee" --white "$wcmd" --wproto $wproto --wdir "$g/w" --black "$bcmd" --bproto $bproto --bdir "$g/b" \
        --wname "$([ "$side" = w ] && echo VEK || echo stockfish)" --bname "$([ "$side" = b ] && echo VEK || echo stockfish)" \
        --fen "$fen" --movetime "$movetime" --round "$n" --event "tables $kind" --pgn "$g/game.pgn" --log "$g/traffic.log")
    [ -n "$line" ] || line="result * plies 0 fault referee-failed reason the referee failed"
    set -f
    set -- $line
    set +f
    # VEK's score: 1 won, 1/2 drawn, 0 lost.
    local score=0
    case $2 in
    1/2-1/2) score=0.5 ;;
    1-0) [ "$side" = w ] && score=1 ;;
    0-1) [ "$side" = b ] && score=1 ;;
    esac
    echo "$n $kind $side $2 $score $4 $6 ${line#* reason }" >"$out/results/$n.txt"
}
export -f play_one
export out list vek referee movetime

count=$(grep -c . "$list")
echo "tables play-outs: $count positions at ${movetime}s a move, $parallel at a time, in $out"
seq 1 "$count" | xargs -P "$parallel" -I{} bash -c 'play_one {}'
cat "$out"/games/*/game.pgn >"$out/games.pgn" 2>/dev/null || true
sort -n "$out"/results/*.txt | awk '
    { n[$2]++; s[$2] += $5; if ($7 != "none") faults++
      if ($2 == "win" && $5 < 1) missed = missed "\n  " $0
      if ($2 == "draw" && $5 < 0.5) { nlost++; lost = lost "\n  " $0 } }
    END {
        printf "won positions: %d, VEK won %d\n", n["win"], s["win"]
        printf "drawn positions: %d, VEK lost %d (score %.1f of %d)\n", n["draw"], nlost, s["draw"], n["draw"]
        if (missed != "") print "wins not converted:" missed
        if (lost != "") print "draws lost:" lost
        printf "faults: %d\n", faults
    }'
