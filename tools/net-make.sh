#!/bin/sh
# Makes VEK's shipped network from nothing: installs Debian's python3-torch
# if /usr/bin/python3 lacks it, encodes the self-play positions
# (tools/net-data.py), trains (tools/net-train.py) and writes the quantised
# network (tools/net-export.py), checked against the float model and the
# plain reference evaluator (tools/net-ref.py).
# Time: see doc/network-training.md (data 25 s, training 12-25 minutes on
# 6 threads, export 5 s). Needs: apt-get (root) for python3-torch unless
# it is installed; the data in ../shared/data/selfplay or $VEK_DATA/selfplay.
# Stopped, it goes on where it stopped when run again (finished shards and
# epochs are kept in the work directory).
#
# usage: tools/net-make.sh [OUT.vekn]     (default: params/vek.vekn)
# environment: VEK_NET_WORK work directory (default ../data-net beside the
#              project), JOBS processes for the data (default 6, 2..15),
#              THREADS training threads (default 6)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/params/vek.vekn}
WORK=${VEK_NET_WORK:-$ROOT/../data-net}
JOBS=${JOBS:-6}
THREADS=${THREADS:-6}
PY=/usr/bin/python3
DATA=${VEK_DATA:-$ROOT/../shared/data}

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

if ! $PY -c 'import torch, numpy' 2>/dev/null; then
    echo "installing python3-torch for $PY"
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q python3-torch python3-numpy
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
echo "== export: $OUT"
$PY "$ROOT/tools/net-export.py" "$RUN/ckpt.pt" "$OUT" --data "$WORK/prep"
t3=$(date +%s)
echo "times: data $((t1 - start)) s, training $((t2 - t1)) s, export $((t3 - t2)) s"
