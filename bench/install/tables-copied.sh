#!/usr/bin/env bash
# A copy of the engine binary alone, as match runners and testing frameworks
# make it (`make EXE=...`, then the file copied elsewhere), finds its table
# library and reads the tables that `SyzygyPath` names: the figure is the
# `tbhits` of its last `info` line in a five-piece ending (nonzero).
#
#   bench/install/tables-copied.sh        about 30 s with a fresh release build
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

root=$VEK_ROOT
bench_scratch work
mkdir -p "$work/a" "$work/b"
make -C "$root" --no-print-directory build EXE="$work/a/vek" >/dev/null
cp "$work/a/vek" "$work/b/"
cd "$work/b"
out=$( (printf 'uci\nsetoption name SyzygyPath value %s\nisready\n' "$root/tablebases"
        printf 'position fen 8/8/8/4k3/8/1r6/1P6/KR6 w - - 0 1\ngo depth 10\n'
        sleep 5; echo quit) | ./vek)
echo "$out" | grep -E '^info string' || true
line=$(echo "$out" | grep -E '^info depth' | tail -1)
echo "$line"
hits=$(echo "$line" | sed -n 's/.* tbhits \([0-9]*\) .*/\1/p')
echo "copied engine: tbhits ${hits:-none}"
[ -n "$hits" ] && [ "$hits" -gt 0 ]
