#!/usr/bin/env bash
# Threefold repetitions in VEK's games: a gauntlet that makes them, and a
# replay of those VEK drew from a won-looking position, with the table it had.
#
#   bench/matches/repetitions.sh gauntlet [N] [OUT]   N games (80) against each of glaurung (one
#                                             thread), toga2, gnuchess (UCI) and Ethereal
#                                             (no tables) at 10 s + 0.1 s, into OUT
#                                             (build/repetitions)
#   bench/matches/repetitions.sh replay BINARY SET [OUT]
#                                             the gauntlet's threefold draws where Stockfish
#                                             (depth 16) has VEK above +150 cp at its deciding
#                                             move, each replayed by BINARY with SET as its
#                                             VEK.ini (and a 16 MB table) after its eight
#                                             previous moves of the game, 300 ms each
#                                             (bench/matches/repetition_replay.py)
#
# The gauntlet plays SET (default params/strong-net.ini) with a 16 MB table,
# VEK_BINARY if set (a build kept aside) else build/release/vek; JOBS games
# at a time (default 2). Stockfish's scores are kept in OUT/stockfish.json,
# so replaying another build reuses them.
#
# Takes about 30 s a game shared among JOBS cores for the gauntlet (320
# games at 7 at a time: 25 minutes); the replay about 3 s of VEK and 2 s of
# Stockfish a candidate, shared among JOBS. Needs what bench/match.sh needs,
# glaurung, toga2, ethereal-chess and stockfish from Debian (installed when
# missing), python3.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

root=$VEK_ROOT
jobs=${JOBS:-2}

# A set as the matches play it: the network it names beside it, a 16 MB table.
play_set() {  # set, dir -> prints the copy's path
    local set=$1 dir=$2
    mkdir -p "$dir"
    awk -v base="$(cd "$(dirname "$set")" && pwd)" '$1 == "evalfile" && NF == 2 && $2 !~ /^\// { print "evalfile " base "/" $2; next } { print }' \
        "$set" >"$dir/$(basename "$set")"
    echo "hash trans 16M" >>"$dir/$(basename "$set")"
    echo "$dir/$(basename "$set")"
}

case ${1:-} in
gauntlet)
    n=${2:-80}
    out=${3:-$root/build/repetitions}
    bench_need glaurung
    bench_need toga2
    bench_need ethereal-chess
    bench_need gnuchess
    set=$(play_set "${SET:-$root/params/strong-net.ini}" "$out")
    # glaurung takes seven threads unless told otherwise.
    printf '#!/bin/sh\n{ printf "setoption name Threads value 1\\n"; exec cat; } | exec glaurung\n' >"$out/glaurung1"
    chmod +x "$out/glaurung1"
    s=1
    for opponent in uci:"$out/glaurung1" uci:toga2 gnuchess uci:ethereal-chess; do
        name=$(basename "${opponent#*:}")
        "$VEK_BENCH/match.sh" -n "$n" -j "$jobs" -t 10+0.1 -s "$s" -o "$out/vs-$name" vek:"$set" "$opponent" </dev/null
        s=$((s + 1))
    done
    ;;
replay)
    [ $# -ge 3 ] || { sed -n '2,27p' "$0"; exit 2; }
    binary=$2
    out=${4:-$root/build/repetitions}
    bench_need stockfish
    bench_need pgn-extract
    set=$(play_set "$3" "$out/replay-$(basename "$binary")")
    pgns=()
    for d in "$out"/*/; do [ -f "$d/games.pgn" ] && pgns+=("$d/games.pgn"); done
    [ ${#pgns[@]} -gt 0 ] || { echo "no games in $out: play the gauntlet first" >&2; exit 1; }
    python3 "$VEK_BENCH/matches/repetition_replay.py" --jobs "$jobs" --scores "$out/stockfish.json" "$binary" "$set" "${pgns[@]}"
    ;;
*)
    sed -n '2,27p' "$0"
    exit 2
    ;;
esac
