#!/bin/bash
# VEK's game database beside Debian's pgn-extract: the same games found, the
# same tags kept, and the time each takes.
#
#   bench/agreement/pgn-database.sh [repeats]
#
# 1. Searches. Over engine-games.pgn (in $VEK_DATA, else ../shared/data beside
#    the project), every `find` below must select the same games as
#    pgn-extract's tag matching (-Tp, -Tw, -Tb, -Tr, -Td) on the same file. A
#    tag VekGame with the game's number is added to each game first, so that
#    pgn-extract's output names its games. The file's games are all of one
#    day, so the years are compared again on a copy whose Date years run from
#    2000 to 2024.
# 2. Tags. VEK loads and saves every game of engine-games.pgn and of the
#    corpus (tests/data/games.pgn); pgn-extract reads the originals and the
#    saved games, and what it writes of both (tags and moves, comments left
#    out) must be the same.
# 3. Speed, on a file of about 100,000 games (the corpus `repeats` times,
#    default 226, as bench/speed/pgn.sh builds it): VEK's `list` of 20 games in the
#    middle, a `find` by player and a `find` by result, each at the console of
#    a VEK that has the file open, beside pgn-extract --selectonly, -Tp and -Tr
#    on the same file.
# Prints one line per check and the figures; exits 1 when a check fails.
#
# Takes about 15 seconds; needs Debian's pgn-extract (installed when
# missing) and the shared engine games.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

ROOT=$VEK_ROOT
REPEATS=${1:-226}
DATA=$(bench_data engine-games.pgn)
PGN_EXTRACT=/usr/games/pgn-extract
CORPUS="$ROOT/tests/data/games.pgn"
ENGINE_GAMES="$DATA/engine-games.pgn"

VEK=$(bench_engine)
bench_need "$PGN_EXTRACT" pgn-extract

bench_scratch WORK
VEK_PID=""
bench_on_exit '[ -z "$VEK_PID" ] || kill "$VEK_PID" 2>/dev/null'
cd "$WORK"
failures=0

# ---------------------------------------------------------------------------
# 1. Searches.

# Game N of a file gets [VekGame "N"] after its Event tag.
number_games() { awk '/^\[Event /{ n++; print; print "[VekGame \"" n "\"]"; next } { print }' "$1"; }
number_games "$ENGINE_GAMES" >numbered.pgn
awk '/^\[Event /{ n++ } /^\[Date "/{ sub(/"[0-9][0-9][0-9][0-9]/, "\"" (2000 + n % 25)) } { print }' numbered.pgn \
    >years.pgn
games=$(grep -c '^\[VekGame ' numbered.pgn)

# The numbers of the games VEK's find selects, one a line, in file order.
vek_find() {
    local file=$1
    shift
    printf 'open %s\nfind %s\nlist 1 1000000\nexit\n' "$file" "$*" | "$VEK" |
        awk '/^ +[0-9]+  / { print $1 }' | sort -n -u
}
# The VekGame numbers of the games pgn-extract selects.
pe_find() {
    local file=$1
    shift
    "$PGN_EXTRACT" -s "$@" "$file" 2>/dev/null | sed -n 's/^\[VekGame "\([0-9]*\)"\]$/\1/p' | sort -n
}
# compare FILE "VEK find arguments" pgn-extract arguments...
compare() {
    local file=$1 query=$2
    shift 2
    local a b
    a=$(vek_find "$file" "$query")
    b=$(pe_find "$file" "$@")
    local na nb
    na=$(grep -c . <<<"$a" || true)
    nb=$(grep -c . <<<"$b" || true)
    if [ "$a" == "$b" ]; then
        printf '  same %5d games: find %-40s pgn-extract %s\n' "$na" "$query" "$*"
    else
        printf '  DIFFERENT (VEK %d, pgn-extract %d): find %s / pgn-extract %s\n' "$na" "$nb" "$query" "$*"
        failures=$((failures + 1))
    fi
}

vek_count=$(printf 'open %s\nexit\n' numbered.pgn | "$VEK" | grep -o '[0-9]* games loaded' | cut -d' ' -f1)
echo "searches over engine-games.pgn ($games games; VEK counts $vek_count):"
[ "$vek_count" == "$games" ] || failures=$((failures + 1))
compare numbered.pgn "player Glaurung" -TpGlaurung
compare numbered.pgn "player Toga" -TpToga
compare numbered.pgn "player Phalanx" -TpPhalanx
compare numbered.pgn "player \"Stockfish 15.1 Skill 10\"" "-TpStockfish 15.1 Skill 10"
compare numbered.pgn "white Ethereal" -TwEthereal
compare numbered.pgn "black GNU" -TbGNU
compare numbered.pgn "result 1-0" -Tr1-0
compare numbered.pgn "result 0-1" -Tr0-1
compare numbered.pgn "result draw" -Tr1/2
compare numbered.pgn "player Glaurung result 0-1" -TpGlaurung -Tr0-1
compare numbered.pgn "white Toga black Stockfish result 1-0" -TwToga -TbStockfish -Tr1-0
compare numbered.pgn "year 2026" -Td2026
compare numbered.pgn "year 2025" -Td2025
echo "years, on the copy with Date years 2000-2024:"
compare years.pgn "year 2003" -Td2003
compare years.pgn "year 2010-2012" -Td2010 -Td2011 -Td2012
compare years.pgn "year 0-2004" -Tdb2005
compare years.pgn "year 2021-9999" -Tda2020
compare years.pgn "year 2019 player Glaurung" -Td2019 -TpGlaurung

# ---------------------------------------------------------------------------
# 2. Tags.

# Loads and saves every game of a file; pgn-extract must write the same of
# the originals and of the saved games.
round_trip() {
    local file=$1 name=$2 count
    count=$(grep -c '^\[Event ' "$file")
    {
        echo "open $file"
        for ((i = 1; i <= count; i++)); do echo "load $i"; echo "save saved-$name.pgn"; done
        echo "exit"
    } | "$VEK" >/dev/null
    "$PGN_EXTRACT" -s -C -N -V "$file" >original-$name.out 2>/dev/null
    "$PGN_EXTRACT" -s -C -N -V "saved-$name.pgn" >saved-$name.out 2>/dev/null
    local tags
    tags=$(grep -c '^\[' original-$name.out)
    if cmp -s original-$name.out saved-$name.out; then
        echo "  $name: $count games loaded and saved; pgn-extract reads the same $tags tags and the same moves"
    else
        echo "  $name: pgn-extract reads the saved games differently:"
        diff original-$name.out saved-$name.out | head -10 | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}
echo "tags kept by load and save:"
round_trip numbered.pgn engine-games
number_games "$CORPUS" >corpus.pgn
round_trip corpus.pgn corpus

# ---------------------------------------------------------------------------
# 3. Speed.

BIG="$WORK/big.pgn"
for ((i = 0; i < REPEATS; i++)); do cat "$CORPUS"; done >"$BIG"
big_games=$(($(grep -c '^\[Event ' "$CORPUS") * REPEATS))
from=$((big_games / 2 + 1))
to=$((from + 19))

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

coproc VEKP { exec "$VEK"; }
VEK_PID=$VEKP_PID
read_until() {  # reads output lines until one matches $1; the last one is in $line
    while IFS= read -r -t 300 line <&"${VEKP[0]}"; do
        [[ "$line" == *$1* ]] && return 0
    done
    echo "no answer matching '$1' from VEK" >&2
    exit 1
}
# Times one command: from sending it to the line that ends its answer.
vek_time() {
    local command=$1 last=$2 start
    start=$(now_ms)
    echo "$command" >&"${VEKP[1]}"
    echo "moves" >&"${VEKP[1]}"
    read_until "$last"
    answer=$line
    elapsed=$(($(now_ms) - start))
    read_until "moves:"
}
start=$(now_ms)
echo "open $BIG" >&"${VEKP[1]}"
echo "moves" >&"${VEKP[1]}"
read_until "moves:"
open_ms=$(($(now_ms) - start))
vek_time "list $from $to" "$(printf '%6d  ' "$to")"
list_ms=$elapsed
vek_time "find player phalanx" "games found."
player_ms=$elapsed
player_found=${answer%% games found.}
player_found=${player_found##* }
vek_time "find result 0-1" "games found."
result_ms=$elapsed
result_found=${answer%% games found.}
result_found=${result_found##* }
echo "exit" >&"${VEKP[1]}"
wait "$VEK_PID" || true
VEK_PID=""

pe_time() {  # pgn-extract with the arguments: its time in ms, and the games it wrote
    local start
    start=$(now_ms)
    "$PGN_EXTRACT" -s "$@" "$BIG" >pe.out 2>/dev/null
    pe_ms=$(($(now_ms) - start))
    pe_games=$(grep -c '^\[Event ' pe.out || true)
}
echo "speed on $big_games games ($REPEATS x the corpus, $(stat -c %s "$BIG") bytes); VEK's open took $open_ms ms:"
printf '  %-34s %8s %8s   %s\n' "" VEK pgn-extract "games (VEK / pgn-extract)"
pe_time --selectonly "$from:$to"
printf '  %-34s %5d ms %5d ms   %d / %d\n' "list $from-$to" "$list_ms" "$pe_ms" 20 "$pe_games"
pe_time -Tpphalanx
printf '  %-34s %5d ms %5d ms   %d / %d\n' "find player phalanx (-Tpphalanx)" "$player_ms" "$pe_ms" "$player_found" \
    "$pe_games"
[ "$player_found" == "$pe_games" ] || failures=$((failures + 1))
pe_time -Tr0-1
printf '  %-34s %5d ms %5d ms   %d / %d\n' "find result 0-1 (-Tr0-1)" "$result_ms" "$pe_ms" "$result_found" "$pe_games"
[ "$result_found" == "$pe_games" ] || failures=$((failures + 1))

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
