#!/bin/bash
# Opening-book figures, side by side with Debian's polyglot in one run.
#
#   bench/speed/book.sh [games.pgn]
#
# 1. Builds a book from the corpus and checks `bookp` in the start position
#    and after 1.e4 against counts taken from the PGN text by
#    bench/speed/book_counts.py (no engine code involved).
# 2. Repeats the corpus to about GAMES games (default 100,000) and times
#    `bookc` on it with its peak memory, next to `polyglot make-book` on the
#    same file with the same depth and minimum.
# 3. Times one probe in that book, in one padded to HUGE records (64 MB), in
#    GNU Chess's Polyglot book and in a Polyglot book padded as much: many
#    `bookp` against the same session without them.
# 4. Plays the first moves of a timed game (1 minute each), both sides with
#    each book and with none, refereed by bench/speed/book_clock.py as a GUI would,
#    and prints the time of White's moves against the engine's soft limit.
#
# Takes about 55 seconds; needs python3, /usr/bin/time and Debian's polyglot
# (installed when missing) and, for GNU Chess's book, gnuchess-book.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

ROOT=$VEK_ROOT
PGN=$(realpath "${1:-$ROOT/tests/data/games.pgn}")
GAMES=${GAMES:-100000}
MIN_PLAY=${MIN_PLAY:-3}
MAX_DEPTH=${MAX_DEPTH:-16}
WIN_PERCENT=${WIN_PERCENT:-30}
POLYGLOT=/usr/games/polyglot

VEK=$(bench_engine)
bench_need "$POLYGLOT" polyglot

bench_scratch WORK
cd "$WORK"
ms() { date +%s%3N; }

echo "== 1. Corpus book: bookc $(basename "$PGN") corpus.bin $MIN_PLAY $MAX_DEPTH $WIN_PERCENT"
cp "$PGN" corpus.pgn
printf 'bookc corpus.pgn corpus.bin %s %s %s\nbookp\nforce\ne4\nbookp\nexit\n' \
    "$MIN_PLAY" "$MAX_DEPTH" "$WIN_PERCENT" | "$VEK" >corpus.out
grep -E 'positions|games=' corpus.out | sed 's/(vek)[0-9.]* //g'
python3 "$VEK_BENCH/speed/book_counts.py" corpus.pgn "$MIN_PLAY" "$WIN_PERCENT" >counts.out
# The engine's lines, in its order, against the counts of the same moves.
engine_lines=$(grep -o '[A-Za-z0-9+#=-]*: games=[0-9]* winp=[0-9.]*%' corpus.out | sort)
counted_lines=$(grep -v 'filtered out' counts.out | grep -o '[A-Za-z0-9+#=-]*: games=[0-9]* winp=[0-9.]*%' | sort)
if [ "$engine_lines" = "$counted_lines" ]; then
    echo "bookp matches the counts taken from the PGN text ($(wc -l <<<"$counted_lines") moves)"
else
    echo "MISMATCH between bookp and the PGN counts:"
    diff <(echo "$engine_lines") <(echo "$counted_lines") || true
fi

echo
n=$(grep -c '^\[Event ' corpus.pgn)
reps=$(((GAMES + n - 1) / n))
for _ in $(seq "$reps"); do cat corpus.pgn; echo; done >big.pgn
echo "== 2. bookc on $((reps * n)) games ($(du -m big.pgn | cut -f1) MB of PGN)"
printf '%-28s %10s %12s %12s\n' builder seconds "peak MB" "book bytes"
/usr/bin/time -f '%e %M' -o vek.time "$VEK" >big.out <<<"bookc big.pgn big.bin $MIN_PLAY $MAX_DEPTH $WIN_PERCENT
exit"
read -r vek_s vek_kb <vek.time
printf '%-28s %10s %12d %12d\n' "VEK bookc" "$vek_s" $((vek_kb / 1024)) "$(stat -c %s big.bin)"
/usr/bin/time -f '%e %M' -o pg.time "$POLYGLOT" make-book -pgn big.pgn -bin pg.bin -max-ply "$MAX_DEPTH" \
    -min-game "$MIN_PLAY" >/dev/null 2>&1
read -r pg_s pg_kb <pg.time
printf '%-28s %10s %12d %12d\n' "polyglot make-book" "$pg_s" $((pg_kb / 1024)) "$(stat -c %s pg.bin)"
grep -E 'Allocating|positions written' big.out | sed 's/(vek)[0-9.]* //g'

echo
PROBES=${PROBES:-200}
# The repeated corpus has few distinct positions; a collection of as many
# different games would give a far larger file. huge.bin is big.bin's records
# among random ones in a table of HUGE slots (64 MB by default), pg-huge.bin
# GNU Chess's book among random entries, as many; gnuchess.bin is Debian's
# gnuchess-book as it is.
HUGE=${HUGE:-4194304}
python3 "$VEK_BENCH/speed/book_pad.py" vek big.bin huge.bin "$HUGE"
books="big.bin huge.bin"
GNUCHESS_BOOK=/usr/share/games/gnuchess/book.bin
bench_need "$GNUCHESS_BOOK" gnuchess-book || echo "(gnuchess-book cannot be installed: its rows are left out)"
if [ -f "$GNUCHESS_BOOK" ]; then
    cp "$GNUCHESS_BOOK" gnuchess.bin
    python3 "$VEK_BENCH/speed/book_pad.py" polyglot gnuchess.bin pg-huge.bin "$HUGE"
    books="$books gnuchess.bin pg-huge.bin"
fi
echo "== 3. One probe: $PROBES bookp against none, in each book"
for book in $books; do
    printf '  %-13s %9d records, %3d MB\n' "$book" $(($(stat -c %s "$book") / 16)) $(($(stat -c %s "$book") >> 20))
done
session() {  # $1: the book, $2: the position's moves, $3: the number of probes
    { echo "bookl $1"; echo force; for m in $2; do echo "$m"; done
      for _ in $(seq "$3"); do echo bookp; done; echo exit; } >session.in
    local t0 t1
    t0=$(ms); "$VEK" <session.in >/dev/null; t1=$(ms)
    echo $((t1 - t0))
}
for book in $books; do
    session "$book" "" 1 >/dev/null  # into the page cache
    for line in "" "e4 c5 Nf3" "a3 h5 a4"; do
        base=$(session "$book" "$line" 0)
        with=$(session "$book" "$line" "$PROBES")
        found=$( { echo "bookl $book"; echo force; for m in $line; do echo "$m"; done; echo bookp; echo exit; } |
            "$VEK" | grep -c 'games=\|weight=' || true)
        awk -v w="$with" -v b="$base" -v p="$PROBES" -v l="${line:-start}" -v f="$found" -v k="$book" \
            'BEGIN { printf "  %-13s %-12s %3d book moves  %6.3f ms per probe\n", k, l, f, (w - b) / p }'
    done
done

echo
PLIES=${PLIES:-24}
echo "== 4. A timed game, 1 minute each, VEK against itself: White's first $((PLIES / 2)) moves"
for book in big.bin huge.bin $( [ -f pg-huge.bin ] && echo pg-huge.bin) -; do
    echo "Both sides' book: $book"
    python3 "$VEK_BENCH/speed/book_clock.py" "$VEK" "$WORK" "$book" "$book" "$PLIES" 60000
    echo
done
