#!/usr/bin/env bash
# Makes training positions from VEK's own games on every core: one
# vek-datagen (tools/datagen.cpp) per shard, CORES at a time, with the
# network set (params/strong-net.ini and its network) at NODES nodes a move,
# from the engine games' 8-ply openings plus a few random plies. Each shard
# is datagen-SEED-KKKK.txt in OUT, in the self-play lines' format that
# tools/net-data.py reads (doc/network-training.md). Prints the positions,
# the rate (a second, and a second a core) and what 20 million would take.
# Time: about 367 positions a second a core at 5,000 nodes (a shard of the
# default 500 games, some 35,000 positions, in about 95 s a core); 20 million
# positions take about 15 core-hours.
# Needs: pgn-extract and the shared data (the openings); the release build.
# Resumable: a complete shard is skipped, one stopped in the middle goes on
# from its last finished game; the openings, the generator and the set with
# its network are copied into OUT at the first start and kept (remove
# OUT/player to play with a new build). Several
# machines share a run by taking shards of their own (FIRST, SHARDS) with
# the same SEED.
#
# usage: tools/datagen.sh [OUT]     (default: ../datagen beside the project)
# environment: CORES processes (default: every core), SEED (1), FIRST the
#              first shard (0), SHARDS how many (60), GAMES a shard (500),
#              NODES a move (5000), INI the parameter set
#              (params/strong-net.ini)
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/../bench/prelude.sh"
ROOT=$VEK_ROOT
OUT=${1:-$ROOT/../datagen}
CORES=${CORES:-$(nproc 2>/dev/null || echo 2)}
SEED=${SEED:-1}
FIRST=${FIRST:-0}
SHARDS=${SHARDS:-60}
GAMES=${GAMES:-500}
NODES=${NODES:-5000}
INI=${INI:-$ROOT/params/strong-net.ini}
case "$(cd "$(dirname "$OUT")" 2>/dev/null && pwd)/" in
    "$ROOT"/*) echo "OUT must be outside the project: $OUT" >&2; exit 2 ;;
esac

bench_need pgn-extract
bench_build vek vek-datagen
mkdir -p "$OUT/logs" "$OUT/player"
OUT=$(cd "$OUT" && pwd)
# The player is pinned for the whole run: the generator and the set with its
# network are copied into OUT when a run starts there and used from there
# when it goes on, so that a rebuild or a new network meanwhile does not mix
# another player's games into the shards.
GEN=$OUT/player/vek-datagen
if [ ! -x "$GEN" ]; then
    cp "$VEK_RELEASE/tools/vek-datagen" "$GEN.part" && mv "$GEN.part" "$GEN"
    cp "$INI" "$OUT/player/set.ini"
    net=$(awk '$1 == "evalfile" { print $2 }' "$INI")
    [ -z "$net" ] || cp "$(dirname "$INI")/$net" "$OUT/player/$net"
fi
INI=$OUT/player/set.ini

# The openings: 8 plies of each engine game, each distinct one once (the
# match openings of bench/match.sh); kept, so that a run resumed later
# plays from the same lines.
if [ ! -s "$OUT/openings.txt" ]; then
    data=$(bench_data engine-games.pgn)
    pgn-extract -Wuci --notags -w1000000 -s "$data/engine-games.pgn" 2>/dev/null |
        awk 'NF > 8 { o = $1; for (i = 2; i <= 8; i++) o = o " " $i; if (!(o in seen)) { seen[o] = 1; print o } }' \
            >"$OUT/openings.txt.part"
    mv "$OUT/openings.txt.part" "$OUT/openings.txt"
fi
echo "$(wc -l <"$OUT/openings.txt") openings; shards $FIRST..$((FIRST + SHARDS - 1)) of seed $SEED," \
    "$GAMES games each at $NODES nodes a move, $CORES processes -> $OUT"

start=$(date +%s)
LOGS=$OUT/logs/run-$start
mkdir -p "$LOGS"
export GEN OUT SEED GAMES NODES INI LOGS
# Stopping the script (a signal to it alone, as `kill` sends) stops every
# generator under it, which would otherwise go on with the shards left.
descendants() {
    local c
    for c in $(pgrep -P "$1" 2>/dev/null); do
        echo "$c"
        descendants "$c"
    done
}
stop_run() {
    trap - INT TERM HUP
    local pids
    pids=$(descendants $$)
    [ -z "$pids" ] || kill -TERM $pids 2>/dev/null || true
    wait 2>/dev/null || true
    echo "stopped: the same command goes on where this run was" >&2
    exit 143
}
trap stop_run INT TERM HUP
seq "$FIRST" $((FIRST + SHARDS - 1)) | xargs -P "$CORES" -I{} sh -c \
    '"$GEN" --out "$OUT" --shard {} --seed "$SEED" --games "$GAMES" --nodes "$NODES" --ini "$INI" \
        --openings "$OUT/openings.txt" >"$LOGS/shard-{}.log" 2>&1 || echo "shard {} failed: $LOGS/shard-{}.log"' &
wait $!
trap - INT TERM HUP
el=$(( $(date +%s) - start ))
[ "$el" -gt 0 ] || el=1

# The figures of this run (the shards it made or finished) and of the folder.
awk -v el="$el" -v cores="$CORES" '
    $1 == "done" { for (i = 1; i < NF; i++) v[$i] += $(i + 1); n++ }
    END {
        if (!n) { print "no shard made in this run"; exit }
        printf "this run: %d shards, %d games, %d positions written of %d plies (%.1f%%), %.0f nodes a move\n",
            n, v["games"], v["written"], v["plies"], 100 * v["written"] / v["plies"], v["nodes"] / v["plies"]
        printf "  %d s: %.0f positions a second, %.0f a second a core (%.0f in the generators own time)\n",
            el, v["written"] / el, v["written"] / el / cores, v["written"] / v["seconds"]
        printf "  20 million positions: %.1f core-hours, %.1f hours on %d cores\n",
            2e7 / (v["written"] / v["seconds"]) / 3600, 2e7 / (v["written"] / el) / 3600, cores
    }' "$LOGS"/shard-*.log
total=$(cat "$OUT"/datagen-"$SEED"-*.txt 2>/dev/null | wc -l)
echo "in $OUT: $(ls "$OUT"/datagen-"$SEED"-*.txt 2>/dev/null | wc -l) complete shards of seed $SEED, $total positions"
