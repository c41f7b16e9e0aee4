#!/usr/bin/env bash
# The engine's network scores against an outside reference of the file's
# arithmetic, position by position.
#
#   bench/agreement/network-agree.sh NET.vekn [REFERENCE] [COUNT]
#
# REFERENCE (default tools/net-ref.py) reads FENs on standard input and prints
# "SCORE FEN" a line. COUNT positions (default 300) are taken every 97th from the
# last self-play shard (VEK_DATA, default ../shared/data: selfplay/), scores
# beyond the engine's +-10000 limit compared at the limit. Prints the number
# that agree and every one that does not.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

net=$(realpath "${1:?usage: bench/agreement/network-agree.sh NET.vekn [REFERENCE] [COUNT]}")
ref=${2:-$VEK_ROOT/tools/net-ref.py}
count=${3:-300}
data=$(bench_data selfplay)
vek=$(bench_engine)

bench_scratch work
shard=$(ls "$data"/selfplay/selfplay-*.txt.xz | tail -1)
# The reader stops early: xz's broken pipe is no failure.
{ xz -dc "$shard" || true; } | awk -F' [|] ' -v count="$count" 'NR % 97 == 1 {print $1; if (++n >= count) exit}' >"$work/fens"

"$ref" "$net" <"$work/fens" | awk '{print $1}' >"$work/ref"
{
    echo "evalfile $net"
    while read -r fen; do printf 'setboard %s\neval\n' "$fen"; done <"$work/fens"
    echo exit
} | (cd "$work" && "$vek") | grep -E '^[+-]?[0-9]+\.[0-9]+$|^\(vek\)[0-9.]+ [+-]?[0-9]+\.[0-9]+$' |
    sed 's/^(vek)[0-9.]* //' | awk '{printf "%d\n", ($1 < 0 ? $1 * 100 - 0.5 : $1 * 100 + 0.5)}' >"$work/engine"

paste -d' ' "$work/ref" "$work/engine" "$work/fens" | awk -v limit=10000 '
    { r = $1 > limit ? limit : ($1 < -limit ? -limit : $1); e = $2
      n++; if (r == e) same++; else { bad++; print "differs: reference " r " engine " e " " substr($0, index($0, $3)) } }
    END { printf "%d of %d positions agree (%d differ)\n", same, n, bad }'
