#!/bin/bash
# Chess960 perft against Debian's stockfish, counted live: every position of
# tests/data/perft960.txt (20 start positions and constructed ones: rights
# partly lost, castling into the rook's square, the king already on its
# castling square, rooks in the way, double-960 set-ups) at one depth, VEK's
# `perft` beside stockfish's `go perft` with UCI_Chess960 on. Prints both
# counts and times a line, the totals, and exits with status 1 if any differs.
#
#   bench/agreement/perft960.sh [depth]    (default 5)
#
# Takes about a minute at depth 5; needs stockfish (installed when missing).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

DEPTH=${1:-5}
VEK=$(bench_engine)
SF=/usr/games/stockfish
bench_need "$SF" stockfish
bench_scratch WORK

# Milliseconds since the epoch, for stockfish's time (it prints none for perft).
now_ms() { date +%s%3N; }

status=0 total_vek=0 total_sf=0 n=0 same=0
printf '%-24s %5s %14s %14s %9s %9s  %s\n' position depth stockfish vek sf-ms vek-time result
while IFS='|' read -r name fen _; do
    case "$name" in ''|'#'*) continue ;; esac
    start=$(now_ms)
    sf=$({ echo uci; echo "setoption name UCI_Chess960 value true"; echo "position fen $fen"
           echo "go perft $DEPTH"; } | "$SF" | awk '/^Nodes searched/ {print $3}')
    sf_ms=$(( $(now_ms) - start ))
    line=$(cd "$WORK" && printf 'setboard %s\nperft %s\nexit\n' "$fen" "$DEPTH" | "$VEK" |
           grep -o 'moves=[0-9]* time=[0-9.:]*' | tail -1)
    got=${line#moves=}; got=${got%% *}
    time=${line##*time=}
    result=ok
    if [ -z "$sf" ] || [ "$got" != "$sf" ]; then result=DIFFERS; status=1; else same=$((same + 1)); fi
    n=$((n + 1))
    total_sf=$((total_sf + ${sf:-0})); total_vek=$((total_vek + ${got:-0}))
    printf '%-24s %5s %14s %14s %9s %9s  %s\n' "$name" "$DEPTH" "${sf:-none}" "${got:-none}" "$sf_ms" "$time" "$result"
done <"$VEK_ROOT/tests/data/perft960.txt"
printf '%d of %d positions agree at depth %s; nodes: stockfish %d, vek %d\n' "$same" "$n" "$DEPTH" "$total_sf" "$total_vek"
exit $status
