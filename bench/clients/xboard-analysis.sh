#!/usr/bin/env bash
# Two lines of analysis in a real GUI: XBoard on a private virtual display
# (Xvfb) starts in its analysis mode on a middle-game position with VEK's
# MultiPV option set to 2 (XBoard's -firstOptions), twice:
#
#   xboard  VEK speaks the xboard protocol to XBoard itself;
#   uci     XBoard runs VEK as a UCI engine through polyglot (VEK's UCI
#           options reach XBoard as polyglot's option features).
#
# XBoard's debug log holds every line the engine side sent it. After the time
# given the script ends XBoard, then reads the log: the thinking lines (depth,
# score, time, nodes, line) by depth, and how many different first moves each
# depth brought. A run passes when XBoard sent "option MultiPV=2" and every
# depth shown (over xboard the output minimum keeps the first few back) brought
# two scored lines with different first moves, up to depth 8 at least; it
# prints the deepest depth's lines as XBoard got them.
# Under polyglot, polyglot's log must also show the setoption it sent and
# VEK's "multipv 2" lines. The exit status is 0 when both runs pass.
#
# Usage: bench/clients/xboard-analysis.sh [-s SECONDS] [-b FILE] [-k]
#   -s SECONDS  analysis time of each run (default 20)
#   -b FILE     the VEK binary (default: build/release/vek, built)
#   -k          keep the scratch directory
#
# Takes about a minute; needs Debian's xboard, xvfb and polyglot (installed
# when missing).

set -u
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

SECONDS_EACH=20
VEK_BIN=
KEEP=0
while getopts "s:b:kh" opt; do
    case $opt in
        s) SECONDS_EACH=$OPTARG ;;
        b) VEK_BIN=$OPTARG ;;
        k) KEEP=1 ;;
        h) sed -n '/^# Usage:/,/^# Takes/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) exit 2 ;;
    esac
done

XBOARD=/usr/games/xboard
POLYGLOT=/usr/games/polyglot
FEN="r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
log() { printf '%s\n' "xboard-analysis: $*"; }

need=()
[ -x "$XBOARD" ] || need+=(xboard)
command -v Xvfb >/dev/null 2>&1 || need+=(xvfb)
[ -x "$POLYGLOT" ] || need+=(polyglot)
if [ ${#need[@]} -gt 0 ]; then
    log "installing ${need[*]}"
    bench_install "${need[@]}" || { log "apt-get install ${need[*]} failed"; exit 2; }
fi
if [ -z "$VEK_BIN" ]; then
    VEK_BIN=$(bench_engine) || exit 2
fi
[ -x "$VEK_BIN" ] || { log "no engine binary at $VEK_BIN"; exit 2; }

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/vek-xboard-analysis.XXXXXX") || exit 2
XVFB_PID=
ACTIVE_PGID=
cleanup() {
    [ -n "$ACTIVE_PGID" ] && kill -KILL -- "-$ACTIVE_PGID" 2>/dev/null
    if [ -n "$XVFB_PID" ]; then
        kill -TERM "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    [ "$KEEP" -eq 1 ] && echo "scratch kept: $SCRATCH" || rm -rf "$SCRATCH"
}
bench_on_exit cleanup

# The first free display from 99 up, with an X server on it.
for n in $(seq 99 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$SCRATCH/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for i in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && { DISPLAY_NUM=$n; break 2; }
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
done
[ -n "${DISPLAY_NUM:-}" ] || { log "could not start Xvfb"; exit 2; }
log "Xvfb on :$DISPLAY_NUM, engine $VEK_BIN"

# run NAME: XBoard analysing FEN for SECONDS_EACH seconds, in $SCRATCH/NAME.
run() {
    local name=$1 dir=$SCRATCH/$1
    mkdir -p "$dir/vek" "$dir/home"
    cp "$VEK_BIN" "$dir/vek/vek"
    echo "$FEN" >"$dir/start.fen"
    local args=(
        -initialMode Analysis -loadPositionFile "$dir/start.fen"
        -firstOptions "MultiPV=2"
        -popupExitMessage false -popupMoveErrors false -saveSettingsOnExit false
        -debugMode true -nameOfDebugFile "$dir/debug.log" -engineDebugOutput 1
        -showThinking true -animateMoving false -soundProgram /bin/true
        -firstChessProgram "$dir/vek/vek" -firstDirectory "$dir/vek"
    )
    if [ "$name" = uci ]; then
        args+=(-firstIsUCI true
               -adapterCommand "$POLYGLOT -noini -log true -lf \"$dir/polyglot.log\" -ec \"%fcp\" -ed \"%fd\"")
    fi
    ( cd "$dir" && exec env HOME="$dir/home" DISPLAY=":$DISPLAY_NUM" setsid "$XBOARD" "${args[@]}" ) \
        >"$dir/xboard.out" 2>&1 &
    local pid=$!
    ACTIVE_PGID=$pid
    sleep "$SECONDS_EACH"
    # XBoard and the engine side it started go together.
    kill -TERM -- "-$pid" 2>/dev/null
    sleep 1
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    ACTIVE_PGID=
}

# check NAME: what XBoard's debug log shows the engine side sent it.
check() {
    local name=$1 dir=$SCRATCH/$1 ok=1
    local debug=$dir/debug.log
    [ -s "$debug" ] || { log "$name: no debug log"; return 1; }
    if grep -a -q '>first : option MultiPV=2' "$debug"; then
        log "$name: XBoard sent option MultiPV=2"
    else
        log "$name: XBoard sent no option MultiPV=2"; ok=0
    fi
    # Thinking lines: "<first : depth score time nodes line".
    grep -a -o -E '<first : [0-9]+ [-+]?[0-9]+ [0-9]+ [0-9]+ .*' "$debug" | sed 's/^<first : //' >"$dir/lines.txt"
    local report
    report=$(awk '
        { d = $1; n[d]++; key = d " " $5 " " $6; if (!(key in seen)) { seen[key] = 1; moves[d]++ }
          last[d] = last[d] "    " $0 "\n"; if (d > deepest) deepest = d }
        END {
            bad = 0; shown = 0
            for (d in n) { shown++; if (moves[d] < 2) bad++ }
            printf "%d thinking lines at %d depths, the deepest %d; depths with fewer than two first moves: %d\n", NR, shown, deepest, bad
            printf "deepest depth %d: %d lines, %d first moves\n%s", deepest, n[deepest], moves[deepest], last[deepest]
            exit (deepest >= 8 && bad == 0 && moves[deepest] >= 2) ? 0 : 1
        }' "$dir/lines.txt")
    local status=$?
    printf '%s\n' "$report" | sed "s/^/xboard-analysis: $name: /"
    [ $status -eq 0 ] || ok=0
    if [ "$name" = uci ]; then
        local set lines2
        set=$(grep -a -c 'setoption name MultiPV value 2' "$dir/polyglot.log")
        lines2=$(grep -a -c ' multipv 2 ' "$dir/polyglot.log")
        log "$name: polyglot's log: $set setoption MultiPV 2, $lines2 VEK lines of multipv 2"
        [ "$set" -ge 1 ] && [ "$lines2" -ge 1 ] || ok=0
    fi
    [ $ok -eq 1 ] && log "$name: passed" || log "$name: FAILED (scratch: $dir)"
    [ $ok -eq 1 ]
}

failed=0
for name in xboard uci; do
    log "run $name: ${SECONDS_EACH}s of analysis"
    run "$name"
    check "$name" || { failed=1; KEEP=1; }
done
[ $failed -eq 0 ] && log "both runs passed" || log "a run failed"
exit $failed
