#!/usr/bin/env bash
# Makes VEK's shipped network from nothing, in two rounds. Installs Debian's
# python3-torch if /usr/bin/python3 lacks it, encodes the self-play positions
# (tools/net-data.py), trains a first network on them (tools/net-train.py,
# tools/net-export.py); then VEK plays itself with that network and the
# strong set's search rows while Debian's stockfish scores every position
# (tools/net-games.py), and the shipped network is trained on both sets of
# positions. Each export is checked against the float model and the plain
# reference evaluator (tools/net-ref.py).
# Time (doc/network-training.md): data 25 s, first training about 15
# minutes, VEK's games about 50 minutes on 12 processes (5.4 million
# positions), second training about 15 minutes on 12 threads, exports 5 s.
# GAMES=0 stops after the first round (that network is the result).
# Needs: apt-get (root) for python3-torch unless it is installed; Debian's
# stockfish (/usr/games/stockfish) for the second round; the data in
# ../shared/data/selfplay or $VEK_DATA/selfplay.
# Stopped, it goes on where it stopped when run again (finished shards,
# epochs and games are kept in the work directory).
#
# usage: tools/net-make.sh [OUT.vekn]     (default: params/vek.vekn)
# environment: VEK_NET_WORK work directory (default ../data-net beside the
#              project), JOBS processes for the data and the games (default 6,
#              2..15), THREADS training threads (default 6), GAMES positions of
#              VEK's games (default 5400000), GAME_NODES VEK's nodes a move
#              (default 6000), EPOCHS2 epochs of the second training (16)
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/../bench/prelude.sh"
ROOT=$VEK_ROOT
OUT=${1:-$ROOT/params/vek.vekn}
WORK=${VEK_NET_WORK:-$ROOT/../data-net}
JOBS=${JOBS:-6}
THREADS=${THREADS:-6}
PY=/usr/bin/python3
DATA=$(bench_data selfplay)

# The shipped network's settings (chosen by held-out loss, doc/network-training.md).
# (each can be overridden from the environment, e.g. EPOCHS=1 LIMIT=200000 for a quick check)
HIDDEN=${HIDDEN:-256}
BUCKETS=${BUCKETS:-8}
ACT=${ACT:-screlu}
K=${K:-110}
LAM=${LAM:-0.75}
EPOCHS=${EPOCHS:-24}
LR=${LR:-0.001}
LIMIT=${LIMIT:-0}
# The second round: positions of VEK's own games (0: none, the first network is the result)
GAMES=${GAMES:-5400000}
GAME_NODES=${GAME_NODES:-6000}
EPOCHS2=${EPOCHS2:-16}

if ! $PY -c 'import torch, numpy' 2>/dev/null; then
    echo "installing python3-torch for $PY"
    bench_install python3-torch python3-numpy
fi
mkdir -p "$WORK"
start=$(date +%s)
echo "== data: $DATA/selfplay -> $WORK/prep"
$PY "$ROOT/tools/net-data.py" --jobs "$JOBS" --data "$DATA/selfplay" --out "$WORK/prep"
t1=$(date +%s)
RUN=$WORK/run-h$HIDDEN-b$BUCKETS-$ACT-k$K-l$LAM-e$EPOCHS-lr$LR-n$LIMIT
echo "== training: $RUN"
$PY "$ROOT/tools/net-train.py" --run "$RUN" --data "$WORK/prep" --hidden $HIDDEN \
    --buckets $BUCKETS --act $ACT --K $K --lam $LAM --epochs $EPOCHS --lr $LR --limit $LIMIT --threads "$THREADS"
t2=$(date +%s)
if [ "$GAMES" -eq 0 ]; then
    echo "== export: $OUT"
    $PY "$ROOT/tools/net-export.py" "$RUN/ckpt.pt" "$OUT" --data "$WORK/prep"
    t3=$(date +%s)
    echo "times: data $((t1 - start)) s, training $((t2 - t1)) s, export $((t3 - t2)) s"
    exit 0
fi

# Second round: VEK plays itself with the first network and the strong set's
# search rows; stockfish scores those positions; the net is trained again on
# both sets of positions.
FIRST=$WORK/first.vekn
echo "== first network: $FIRST"
$PY "$ROOT/tools/net-export.py" "$RUN/ckpt.pt" "$FIRST" --data "$WORK/prep"
{ grep -v '^evalfile' "$ROOT/params/strong-net.ini"; echo "evalfile $FIRST"; } >"$WORK/first.ini"
bench_build vek
echo "== VEK's games: $GAMES positions on $JOBS processes -> $WORK/games"
$PY "$ROOT/tools/net-games.py" --out "$WORK/games" --jobs "$JOBS" --positions $((GAMES / JOBS)) \
    --ini "$WORK/first.ini" --nodes "$GAME_NODES"
t3=$(date +%s)
echo "== data with VEK's games -> $WORK/prep2"
mkdir -p "$WORK/prep2"
for f in "$WORK"/prep/selfplay-*.bin; do [ -e "$WORK/prep2/$(basename "$f")" ] || ln "$f" "$WORK/prep2/" 2>/dev/null || cp "$f" "$WORK/prep2/"; done
$PY "$ROOT/tools/net-data.py" --jobs "$JOBS" --data "$DATA/selfplay" --extra "$WORK/games" --out "$WORK/prep2"
t4=$(date +%s)
RUN2=$WORK/run2-h$HIDDEN-b$BUCKETS-$ACT-k$K-l$LAM-e$EPOCHS2-lr$LR-g$GAMES-n$LIMIT
echo "== training: $RUN2"
$PY "$ROOT/tools/net-train.py" --run "$RUN2" --data "$WORK/prep2" --hidden $HIDDEN \
    --buckets $BUCKETS --act $ACT --K $K --lam $LAM --epochs $EPOCHS2 --lr $LR --limit $LIMIT --threads "$THREADS"
t5=$(date +%s)
echo "== export: $OUT"
$PY "$ROOT/tools/net-export.py" "$RUN2/ckpt.pt" "$OUT" --data "$WORK/prep2"
t6=$(date +%s)
echo "times: data $((t1 - start)) s, first training $((t2 - t1)) s, VEK's games $((t3 - t2)) s," \
    "data $((t4 - t3)) s, second training $((t5 - t4)) s, export $((t6 - t5)) s"
