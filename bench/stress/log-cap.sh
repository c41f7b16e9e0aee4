#!/bin/bash
# The log's cap: a session of about 100 MB of input lines (1 MB lines and
# short ones, as a GUI's long game lines and a long analysis make them) with
# the default cap of 10 MB. Afterwards the folder must hold the log and one
# older file, each at most the cap, the newest lines in the log.
#   bench/stress/log-cap.sh [megabytes]     default 100
# Takes about 20 seconds.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"
vek=$(bench_engine) || exit 1
mb=${1:-100}
bench_scratch work
cd "$work"
python3 - "$mb" >input.txt <<'PY'
import sys
mb = int(sys.argv[1])
print("uci")
long_line = "# " + "x" * ((1 << 20) - 64) + "\n"
written = 0
i = 0
while written < mb << 20:
    if i % 10 == 0:
        sys.stdout.write(long_line)
        written += len(long_line)
    line = "isready\n"
    sys.stdout.write(line)
    written += len(line)
    i += 1
print("position startpos moves e2e4\ngo depth 6")
print("isready")
print("# the last line")
print("quit")
PY
start=$(date +%s.%N)
"$vek" <input.txt >out.txt 2>err.txt
status=$?
end=$(date +%s.%N)
echo "input: $(stat -c %s input.txt) bytes in $(wc -l <input.txt) lines; exit status $status; $(echo "$end - $start" | bc) s"
echo "output: $(stat -c %s out.txt) bytes"
ls -l logfile.txt* | awk '{print "  " $NF ": " $5 " bytes"}'
cap=$((10 * 1048576))
ok=1
for f in logfile.txt*; do
    [ "$(stat -c %s "$f")" -le $cap ] || { echo "  $f is past the cap of $cap bytes"; ok=0; }
done
[ "$(ls logfile.txt* | wc -l)" -le 2 ] || { echo "  more than two files"; ok=0; }
grep -q "# the last line" logfile.txt || { echo "  the last line is not in logfile.txt"; ok=0; }
[ $ok = 1 ] && echo "  at most the cap and one older file, the last lines in the log"
