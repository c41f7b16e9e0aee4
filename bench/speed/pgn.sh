#!/bin/bash
# Speed of VEK's PGN database against Debian's pgn-extract, in one run.
#
#   bench/speed/pgn.sh [repeats]
#
# Builds the release engine and makes a file of about 100,000 games in a
# scratch directory by repeating the corpus (tests/data/games.pgn, 443 games)
# `repeats` times (default 226). Then it times VEK's `open` of that file (the
# counting and the recording pass over the tags), a `load` of its last game
# (a seek and one game's replay), and the memory the database holds, beside
# `pgn-extract -s -r` reading the same file (it parses and checks every move).
# Last, an outside check: VEK loads and saves every corpus game, and
# pgn-extract reads what VEK wrote and must find every game and no error;
# and a file past 2 GiB (two short games around 2.3 GB of blank lines and a
# third after them) loads its third game by a seek past the 2 GiB mark.
#
# Takes about 11 seconds; needs Debian's pgn-extract (installed when missing)
# and /usr/bin/time.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

ROOT=$VEK_ROOT
REPEATS=${1:-226}
PGN_EXTRACT=/usr/games/pgn-extract

CORPUS="$ROOT/tests/data/games.pgn"

VEK=$(bench_engine)
bench_need "$PGN_EXTRACT" pgn-extract

bench_scratch WORK
VEK_PID=""
bench_on_exit '[ -z "$VEK_PID" ] || kill "$VEK_PID" 2>/dev/null'

BIG="$WORK/big.pgn"
for ((i = 0; i < REPEATS; i++)); do cat "$CORPUS"; done >"$BIG"
size=$(stat -c %s "$BIG")
corpus_games=$(grep -c '^\[Event ' "$CORPUS")
games=$((corpus_games * REPEATS))

now_ms() { echo $(( ${EPOCHREALTIME/./} / 1000 )); }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }

# VEK at its console as a coprocess: each command is followed by the time it
# took until its answer line.
cd "$WORK"
coproc VEKP { exec "$VEK"; }
VEK_PID=$VEKP_PID
read_until() {  # reads output lines until one matches $1; the last one is in $line
    while IFS= read -r -t 300 line <&"${VEKP[0]}"; do
        [[ "$line" == *$1* ]] && return 0
    done
    echo "no answer matching '$1' from VEK" >&2
    exit 1
}
echo "moves" >&"${VEKP[1]}"
read_until "moves:"
rss_before=$(rss_kb "$VEK_PID")

# open prints its count between the two passes; the `moves` line after it
# comes once both are done.
start=$(now_ms)
echo "open $BIG" >&"${VEKP[1]}"
echo "moves" >&"${VEKP[1]}"
read_until "games loaded."
count_ms=$(( $(now_ms) - start ))
vek_games=$(grep -o '[0-9]*' <<<"${line##*)}" | tail -1)
read_until "moves:"
open_ms=$(( $(now_ms) - start ))
rss_after=$(rss_kb "$VEK_PID")

start=$(now_ms)
echo "load $vek_games" >&"${VEKP[1]}"
echo "moves" >&"${VEKP[1]}"
read_until "moves:"
load_ms=$(( $(now_ms) - start ))
echo "history" >&"${VEKP[1]}"
echo "exit" >&"${VEKP[1]}"
wait "$VEK_PID" || true
VEK_PID=""

# pgn-extract's time and peak memory.
/usr/bin/time -f '%e %M' -o "$WORK/pgn-extract.time" "$PGN_EXTRACT" -s -r "$BIG" >/dev/null 2>&1
read -r pe_s pe_kb <"$WORK/pgn-extract.time"

printf 'file: %s bytes (%.1f MB), %d games (%d x %d)\n' "$size" "$(echo "$size / 1000000" | bc -l)" "$games" \
    "$REPEATS" "$corpus_games"
printf '%-28s %10s %14s\n' "" time memory
printf '%-28s %8d ms %11d KB   (RSS %d -> %d KB; %d games, %d bytes a record)\n' "VEK open" "$open_ms" \
    $((rss_after - rss_before)) "$rss_before" "$rss_after" "$vek_games" 1064
printf '%-28s %8d ms\n' "  of which the counting pass" "$count_ms"
printf '%-28s %8d ms\n' "VEK load of game $vek_games" "$load_ms"
printf '%-28s %8.0f ms %11d KB   (peak RSS of the process)\n' "pgn-extract -s -r" "$(echo "$pe_s * 1000" | bc -l)" \
    "$pe_kb"
awk -v a="$open_ms" -v b="$pe_s" 'BEGIN { printf "ratio VEK open / pgn-extract: %.3f\n", a / (b * 1000) }'

# The outside check of what VEK writes.
{
    echo "open $CORPUS"
    for ((i = 1; i <= corpus_games; i++)); do echo "load $i"; echo "save saved.pgn"; done
    echo "exit"
} | "$VEK" >/dev/null
check=$("$PGN_EXTRACT" -r saved.pgn 2>&1 >/dev/null | tail -1)
errors=$("$PGN_EXTRACT" -r saved.pgn 2>&1 >/dev/null | grep -ci 'error\|illegal\|missing' || true)
echo "pgn-extract reading the $corpus_games games VEK saved: $check, $errors error lines"

# Past 2 GiB: game 3 starts after the last line of game 2, beyond the blank lines.
HUGE="$WORK/huge.pgn"
{
    printf '[Event "A"]\n\n1. e4 e5 *\n'
    head -c 2300000000 < <(yes "$(printf '%4095s' '')")
    printf '\n[Event "B"]\n\n1. Nf3 *\n\n[Event "C"]\n\n1. d4 d5 2. c4 *\n'
} >"$HUGE"
offset=$(grep -b -a '^1. Nf3 \*$' "$HUGE" | cut -d: -f1)
offset=$((offset + 9))
start=$(now_ms)
huge_out=$(printf 'open %s\nload 3\nhistory\nexit\n' "$HUGE" | "$VEK")
huge_ms=$(( $(now_ms) - start ))
huge_size=$(stat -c %s "$HUGE")
rm -f "$HUGE"
if grep -q '3 games loaded.' <<<"$huge_out" && grep -q $'1. d4\td5' <<<"$huge_out" && grep -q '2. c4' <<<"$huge_out"; then
    verdict="game 3 (offset $offset) replayed right"
else
    verdict="FAILED: $(tr '\n' ' ' <<<"$huge_out")"
fi
echo "file of $huge_size bytes: $verdict; open and load took $huge_ms ms"
