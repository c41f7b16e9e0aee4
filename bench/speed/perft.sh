#!/bin/bash
# Perft speed of VEK against Debian's stockfish on the same machine, in the same run.
#
#   bench/speed/perft.sh [rounds]
#
# Builds the release engine, then for each round counts `perft 6` from the start
# position and `perft 5` from Kiwipete through VEK's console and `go perft N`
# over UCI in stockfish, alternating the two engines so that both see the same
# load. Prints every run, then each engine's best nodes per second and the
# ratio VEK / stockfish. Stockfish counts the last ply without making the
# moves; VEK makes and takes back every leaf move.
#
# Takes about 15 seconds for the default three rounds; needs Debian's
# stockfish (installed when missing).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

ROUNDS=${1:-3}
STOCKFISH=/usr/games/stockfish
START="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"

VEK=$(bench_engine)
bench_need "$STOCKFISH" stockfish

bench_scratch WORK

# VEK's own count and time: "moves=N time=T", T in seconds or m:ss.
vek_perft() {  # fen depth -> "nodes milliseconds"
    local out
    out=$(cd "$WORK" && printf 'setboard %s\nperft %s\nexit\n' "$1" "$2" | "$VEK" | grep -o 'moves=[0-9]* time=[0-9.:]*' | tail -1)
    local nodes=${out#moves=}; nodes=${nodes%% *}
    local time=${out##*time=}
    local ms
    if [[ $time == *:*:* ]]; then
        IFS=: read -r h mi s <<<"$time"; ms=$(( (10#$h * 3600 + 10#$mi * 60 + 10#$s) * 1000 ))
    elif [[ $time == *:* ]]; then
        IFS=: read -r mi s <<<"$time"; ms=$(( (10#$mi * 60 + 10#$s) * 1000 ))
    else
        ms=$(awk -v t="$time" 'BEGIN { printf "%d", t * 1000 }')
    fi
    echo "$nodes $ms"
}

# Stockfish over UCI, timed from "go perft" to its "Nodes searched" line.
sf_perft() {  # fen depth -> "nodes milliseconds"
    coproc SF { "$STOCKFISH"; }
    local line nodes t0 t1
    echo "uci" >&"${SF[1]}"
    while read -r line <&"${SF[0]}"; do [[ $line == uciok ]] && break; done
    echo "position fen $1" >&"${SF[1]}"
    echo "isready" >&"${SF[1]}"
    while read -r line <&"${SF[0]}"; do [[ $line == readyok ]] && break; done
    t0=$(date +%s%N)
    echo "go perft $2" >&"${SF[1]}"
    while read -r line <&"${SF[0]}"; do [[ $line == "Nodes searched:"* ]] && { nodes=${line##* }; break; }; done
    t1=$(date +%s%N)
    echo "quit" >&"${SF[1]}"
    wait "$SF_PID" 2>/dev/null || true
    echo "$nodes $(( (t1 - t0) / 1000000 ))"
}

nps() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%.0f", (ms > 0 ? n * 1000 / ms : 0) }'; }

declare -A best
printf '%-9s %-10s %-5s %12s %9s %14s\n' round engine test nodes ms nps
for round in $(seq 1 "$ROUNDS"); do
    for test in start kiwipete; do
        if [ $test = start ]; then fen=$START; depth=6; else fen=$KIWIPETE; depth=5; fi
        for engine in vek stockfish; do
            if [ $engine = vek ]; then r=$(vek_perft "$fen" $depth); else r=$(sf_perft "$fen" $depth); fi
            read -r nodes ms <<<"$r"
            rate=$(nps "$nodes" "$ms")
            printf '%-9s %-10s %-5s %12s %9s %14s\n' "$round" $engine "${test:0:5}" "$nodes" "$ms" "$rate"
            key=$engine-$test
            if [ -z "${best[$key]:-}" ] || [ "$rate" -gt "${best[$key]}" ]; then best[$key]=$rate; fi
        done
    done
done

echo
printf '%-9s %16s %16s %8s\n' test "vek nps" "stockfish nps" ratio
for test in start kiwipete; do
    v=${best[vek-$test]}; s=${best[stockfish-$test]}
    printf '%-9s %16s %16s %8s\n' $test "$v" "$s" "$(awk -v v="$v" -v s="$s" 'BEGIN { printf "%.3f", (s > 0 ? v / s : 0) }')"
done
