#!/usr/bin/env bash
# Whether two builds of VEK play the same chess: the same games, move for
# move, at a fixed depth.
#
#   bench/agreement/same-games.sh [-n GAMES] [-d DEPTH] [-j PARALLEL] [-s SEED] [-p SET] [-u] [-o DIR] OLD NEW
#
# OLD and NEW are engine binaries. Two matches through bench/match.sh at a
# fixed depth (no clocks, so nothing but the engines decides a move), from
# the same openings with colours swapped: NEW against OLD, and OLD against
# itself. An engine at a fixed depth plays the same move in the same game,
# so where NEW plays as OLD does, game i of the one match is game i of the
# other, every move and the result; the first ply where they part names the
# change. Prints one line per game and the count; exit status 0 only when
# every game is the same and none has a fault.
#
# Defaults: 20 games (10 openings), depth 7, 3 at a time, seed 1, both
# engines over xboard with their built-in weights. -p SET gives both SET as
# their VEK.ini (a network it names by a relative name is found beside it),
# e.g. params/strong-net.ini to take the search rows and the network along;
# -u plays both over UCI ("go depth"), else xboard ("sd"). The matches and
# their games stay in DIR (default build/matches/<date>-same-games).
# `same-games.sh OLD OLD` shows that the engine itself repeats its games.
#
# Takes about 30 s with the defaults (two matches of 20 games, 2 s of a core
# a game at depth 7 with the built-in weights, 3 at a time); more with a set
# or a greater depth. Needs what bench/match.sh needs (the shared engine
# games, pgn-extract).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

usage() { sed -n '2,27p' "$0"; }
games=20 depth=7 parallel=3 seed=1 set= proto=xboard out=
while getopts "n:d:j:s:p:uo:" opt; do
    case $opt in
    n) games=$OPTARG ;;
    d) depth=$OPTARG ;;
    j) parallel=$OPTARG ;;
    s) seed=$OPTARG ;;
    p) set=$OPTARG ;;
    u) proto=uci ;;
    o) out=$OPTARG ;;
    *) usage; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { usage; exit 2; }
absolute() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }
old=$(absolute "$1") new=$(absolute "$2")
for b in "$old" "$new"; do [ -x "$b" ] || { echo "no program $b" >&2; exit 2; }; done
[ -z "$set" ] || [ -f "$set" ] || { echo "no file $set" >&2; exit 2; }

[ -n "$out" ] || out=$VEK_ROOT/build/matches/$(date +%Y%m%d-%H%M%S)-same-games
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Each engine is a command of its own that starts the binary in the game's
# folder, with the set as its VEK.ini (without one, a VEK.ini that names the
# built-in weights).
engine() {  # name binary -> the engine argument for bench/match.sh
    local run=$out/$1.sh
    {
        echo "#!/bin/sh"
        # Without a set both keep the built-in weights and the 1 MB table, which
        # a build that loads the strong set for a GUI would not.
        if [ -n "$set" ]; then echo "cp '$out/set.ini' VEK.ini || exit 1"; else echo "printf 'hash trans 1M\\nevalfile\\n' >VEK.ini || exit 1"; fi
        echo "exec '$2'"
    } >"$run"
    chmod +x "$run"
    echo "$proto:$run"
}
if [ -n "$set" ]; then
    # The 1 MB table first, as match.sh plays a set: the set may size it.
    { echo "hash trans 1M"
      awk -v dir="$(cd "$(dirname "$set")" && pwd)" \
        '$1 == "evalfile" && NF == 2 && $2 !~ /^\// { print "evalfile " dir "/" $2; next } { print }' "$set"; } >"$out/set.ini"
fi
old_engine=$(engine old "$old")
new_engine=$(engine new "$new")

echo "same games: $new against $old at depth $depth over $proto, $games games${set:+, set $set}"
# VEK_BINARY: neither side is the build tree's engine, so it is not built.
VEK_BINARY=$old "$VEK_BENCH/match.sh" -n "$games" -j "$parallel" -d "$depth" -s "$seed" -o "$out/new-old" \
    "$new_engine" "$old_engine" | tail -n +2 | sed 's/^/  new-old: /'
VEK_BINARY=$old "$VEK_BENCH/match.sh" -n "$games" -j "$parallel" -d "$depth" -s "$seed" -o "$out/old-old" \
    "$old_engine" "$old_engine" | tail -n +2 | sed 's/^/  old-old: /'

# The moves of a game, one a line: the PGN after its tags, move numbers and
# the closing comment left out, the result kept.
moves() {
    [ -f "$1" ] && awk 'body { print } /^$/ { body = 1 }' "$1" | sed 's/ {[^}]*}$//' | tr ' ' '\n' | grep -v -E '^$|^[0-9]+\.+$'
}
same=0 differ=0 plies=0
for ((i = 1; i <= games; i++)); do
    a=$(moves "$out/new-old/games/$i/game.pgn" || true)
    b=$(moves "$out/old-old/games/$i/game.pgn" || true)
    fault=$(awk '{ print $5 }' "$out/new-old/results/$i.txt" "$out/old-old/results/$i.txt" 2>/dev/null | grep -v -x none | head -1 || true)
    n=$(grep -c . <<<"$a" || true)
    if [ -n "$a" ] && [ "$a" = "$b" ] && [ -z "$fault" ]; then
        same=$((same + 1)) plies=$((plies + n - 1))
        printf 'game %3d: the same, %d plies, %s\n' "$i" $((n - 1)) "$(tail -1 <<<"$a")"
    else
        differ=$((differ + 1))
        ply=$(paste -d' ' <(echo "$a") <(echo "$b") | awk '$1 != $2 { print NR; exit }')
        printf 'game %3d: DIFFERS%s%s\n' "$i" "${fault:+ (fault $fault)}" \
            "${ply:+ from ply $ply: new $(sed -n "${ply}p" <<<"$a"), old $(sed -n "${ply}p" <<<"$b")}"
    fi
done
echo "$same of $games games the same in every move ($plies plies), $differ differ; depth $depth, $proto${set:+, $set}"
[ "$differ" -eq 0 ]
