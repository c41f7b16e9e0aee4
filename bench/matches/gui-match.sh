#!/usr/bin/env bash
# VEK against fairymax under a real chess GUI.
#
# XBoard runs in match mode on a private virtual X display (Xvfb) with VEK as
# its first engine and fairymax as its second, at a fast time control, twice:
#
#   xboard  VEK started in its console mode; XBoard sends "xboard" and then
#           "protover 2" itself, so VEK speaks the xboard protocol to it.
#   uci     XBoard runs VEK as a UCI engine (-fUCI) through polyglot, which
#           talks xboard to XBoard and UCI to VEK; polyglot opens with "uci",
#           which VEK's console understands.
#   options as uci, with VEK's engine options set the way a GUI user sets
#           them, through polyglot's option features: XBoard's -firstOptions
#           gives the book file (a book VEK builds from tests/data/games.pgn),
#           OwnBook and the parameter file (params/tuned.ini), and XBoard's
#           hash size goes out as "memory", which polyglot turns into the UCI
#           Hash option. There is no VEK.ini. polyglot's log must show the
#           setoption lines and VEK's log the book at work.
#   tables  native xboard games from a five-piece ending, with the endgame
#           tables: VEK's library beside it, the Syzygy tables of the shared
#           data handed over by XBoard's -egtFormats (XBoard sends "egtpath
#           syzygy DIR" after VEK's feature egt="syzygy"); VEK's log must show
#           the tables found, and neither side a line about a position the
#           tables lack.
#   uci-tables  the same through polyglot, which announces egt="syzygy" for
#           VEK's SyzygyPath option and turns XBoard's egtpath into it.
#   retract one native xboard game (-defaultHashSize, so XBoard sends
#           "memory") in which a person plays Black for two moves, typed into
#           XBoard through xdotool, takes the second back with Retract Move
#           (Ctrl-X, so XBoard sends "remove"), plays another, and hands the
#           game to fairymax with Two Machines (Ctrl-T), which plays it to its
#           end at 0:30 + 0.2 s.
#   960     native xboard games of Chess960 (-variant fischerandom): XBoard
#           draws a start position for each game and sends "variant
#           fischerandom" and the position; castling goes both ways as O-O.
#           The opponent is Stockfish through polyglot (fairymax plays no
#           fischerandom). Not among the default runs: -r 960.
#
# Every game is then checked: the PGN holds as many games as were asked for,
# each with a real result and a reason that ends a game by the rules (mate,
# stalemate, repetition, fifty moves, material, resignation, an accepted
# claim); no time forfeit, no illegal move on either side, no false claim, no
# engine that died or hung, and nothing in VEK's own log that shows it did
# not understand a line it was sent.  A summary is printed; the exit status
# is 0 only when both runs are clean.
#
# The games take minutes, so this is a benchmark, not part of `make test`.
#
# Usage: bench/matches/gui-match.sh [options]
#   -g N      games per run, colours alternating (default 4)
#   -t TC     XBoard time control, minutes[:seconds] for the game (default 0:10)
#   -i SEC    increment per move in seconds (default 0.1)
#   -r RUNS   which runs, comma separated: xboard,uci,options,retract,
#             tables,uci-tables,960 (default all but 960; the retract run is
#             always one game)
#   -T SEC    time limit for one run (default 120 per game + 60)
#   -b FILE   use this VEK binary instead of building build/release/vek
#   -p        no pondering (XBoard sends "easy" instead of "hard")
#   -k        keep the scratch directory even when every check passes
#   -h        this text
#
# Packages it needs (xboard, xvfb, fairymax, polyglot, xdotool) are installed with
# apt-get when they are missing.
#
# Takes about ten minutes with the defaults (four runs of four games at
# 0:10 + 0.1 s, each bounded by -T). Needs Debian's xboard, xvfb, xdotool,
# polyglot and fairymax (installed when missing).

set -u
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

GAMES=4
TC=0:10
INC=0.1
RUNS=xboard,uci,options,retract,tables,uci-tables
RUN_TIMEOUT=
VEK_BIN=
PONDER=1
KEEP=0

usage() { sed -n '/^# Usage:/,/^# Packages/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while getopts "g:t:i:r:T:b:pkh" opt; do
    case $opt in
        g) GAMES=$OPTARG ;;
        t) TC=$OPTARG ;;
        i) INC=$OPTARG ;;
        r) RUNS=$OPTARG ;;
        T) RUN_TIMEOUT=$OPTARG ;;
        b) VEK_BIN=$OPTARG ;;
        p) PONDER=0 ;;
        k) KEEP=1 ;;
        h) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
case $GAMES in ''|*[!0-9]*|0) echo "gui-match: -g wants a positive number" >&2; exit 2 ;; esac
[ -n "$RUN_TIMEOUT" ] || RUN_TIMEOUT=$((GAMES * 120 + 60))

REPO=$VEK_ROOT
XBOARD=/usr/games/xboard
# The tables runs: the shared Syzygy tables, and a five-piece ending to start from.
TABLES=${VEK_TABLES:-}
if [ -z "$TABLES" ] && data=$(bench_data syzygy/KRvK.rtbw 2>/dev/null); then TABLES=$data/syzygy; fi
TABLES_FEN="8/8/8/4k3/8/1r6/1P6/KR6 w - - 0 1"
FAIRYMAX=/usr/games/fairymax
POLYGLOT=/usr/games/polyglot
RETRACT_TC=0:30
RETRACT_INC=0.2

log() { printf '%s\n' "gui-match: $*"; }

# ---------------------------------------------------------------- packages

install_missing() {
    local need=()
    [ -x "$XBOARD" ] || need+=(xboard)
    command -v Xvfb >/dev/null 2>&1 || need+=(xvfb)
    [ -x "$FAIRYMAX" ] || need+=(fairymax)
    [ -x "$POLYGLOT" ] || need+=(polyglot)
    command -v xdotool >/dev/null 2>&1 || need+=(xdotool)
    [ ${#need[@]} -eq 0 ] && return 0
    log "installing ${need[*]}"
    bench_install "${need[@]}" || { log "apt-get install ${need[*]} failed"; exit 2; }
}

install_missing

# ---------------------------------------------------------------- scratch

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/vek-gui-match.XXXXXX") || exit 2
XVFB_PID=
ACTIVE_PGID=

cleanup() {
    if [ -n "$ACTIVE_PGID" ]; then
        kill -TERM -- "-$ACTIVE_PGID" 2>/dev/null
        sleep 1
        kill -KILL -- "-$ACTIVE_PGID" 2>/dev/null
        ACTIVE_PGID=
    fi
    if [ -n "$XVFB_PID" ]; then
        kill -TERM "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=
    fi
}
bench_on_exit cleanup

# A copy of the engine for this run, so that a rebuild meanwhile cannot change it.
if [ -z "$VEK_BIN" ]; then
    log "building the engine (make build)"
    bench_build vek 2>"$SCRATCH/build.log" || { log "make build failed, see $SCRATCH/build.log"; exit 2; }
    VEK_BIN=$REPO/build/release/vek
fi
[ -x "$VEK_BIN" ] || { log "no engine binary at $VEK_BIN"; exit 2; }
# The endgame-table library of the build tree, for the tables runs.
VEK_EGBB=$(dirname "$VEK_BIN")/egbb/vekegbb.so
[ -f "$VEK_EGBB" ] || VEK_EGBB=$REPO/build/release/egbb/vekegbb.so
if [[ ,$RUNS, == *,tables,* || ,$RUNS, == *,uci-tables,* ]]; then
    [ -f "$VEK_EGBB" ] || { log "no endgame-table library (build/release/egbb/vekegbb.so) for the tables runs"; exit 2; }
    [ -n "$TABLES" ] || { log "no Syzygy tables for the tables runs: set VEK_TABLES"; exit 2; }
fi
cp "$VEK_BIN" "$SCRATCH/vek" || exit 2

# ---------------------------------------------------------------- display

# The first display number from 99 up that nobody holds, with an X server on it.
start_xvfb() {
    local n
    for n in $(seq 99 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$SCRATCH/xvfb.log" 2>&1 &
        XVFB_PID=$!
        local i
        for i in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && { DISPLAY_NUM=$n; return 0; }
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=
    done
    return 1
}

start_xvfb || { log "could not start Xvfb on any display from :99 to :199"; exit 2; }
log "Xvfb on :$DISPLAY_NUM, scratch $SCRATCH"

# ---------------------------------------------------------------- one run

# Results of the checks, filled by check_run.
declare -A RUN_SUMMARY RUN_PROBLEMS RUN_SECONDS BOOK_MOVES HASH_SET

# make_book DIR: DIR/book.bin, built by VEK itself from the suite's games.
make_book() {
    local dir=$1
    cp "$REPO/tests/data/games.pgn" "$dir/book-games.pgn" || return 1
    ( cd "$dir" && printf 'bookc book-games.pgn book.bin 1 16 -1\nexit\n' | "$SCRATCH/vek" >book-build.log 2>&1 )
    rm -f "$dir/logfile.txt"
    [ -s "$dir/book.bin" ] || { log "could not build the book, see $dir/book-build.log"; return 1; }
}

# wait_for FILE PATTERN COUNT SECONDS: until FILE holds COUNT lines matching
# PATTERN (extended regular expression); 1 when the time runs out.
wait_for() {
    local file=$1 pattern=$2 count=$3 limit=$4 start=$SECONDS n
    for (( ; ; )); do
        n=$(grep -a -c -E "$pattern" "$file" 2>/dev/null)
        [ "${n:-0}" -ge "$count" ] && return 0
        [ $((SECONDS - start)) -ge "$limit" ] && { echo "gave up waiting for $count x '$pattern' in $file"; return 1; }
        sleep 0.2
    done
}

# The person of the retract run, at XBoard's board: Black's moves are typed
# into the board window (XBoard opens its move type-in box), Ctrl-X is Retract
# Move, Ctrl-T Two Machines and Ctrl-Q Exit. a6 and h6 are legal after any
# first moves of White. Everything it does is noted in driver.log.
drive_retract() {
    local dir=$1 debug=$1/debug.log window=
    export DISPLAY=":$DISPLAY_NUM"
    local i
    for i in $(seq 100); do
        window=$(xdotool search --name ' vs\. ' 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || { echo "no game window"; return 1; }
    echo "game window $window"
    keys() { xdotool windowfocus "$window"; sleep 0.3; "$@"; }
    play() { keys xdotool type --delay 80 "$1"; sleep 0.3; xdotool key Return; echo "typed $1"; }
    wait_for "$debug" '<first : move ' 1 60 || return 1
    play a6
    wait_for "$debug" '<first : move ' 2 60 || return 1
    sleep 1
    keys xdotool key ctrl+x
    echo "Retract Move"
    wait_for "$debug" '>first : remove' 1 20 || return 1
    sleep 1
    play h6
    wait_for "$debug" '<first : move ' 3 60 || return 1
    sleep 0.5
    keys xdotool key ctrl+t
    echo "Two Machines"
    # The game is saved when it ends; then XBoard is told to exit.
    wait_for "$dir/games.pgn" '^\[Result ' 1 "$RUN_TIMEOUT" || return 1
    sleep 2
    keys xdotool key ctrl+q
    echo "Exit"
}

# run_match NAME: plays the match of one run in $SCRATCH/NAME.
run_match() {
    local name=$1 dir=$SCRATCH/$1
    mkdir -p "$dir/vek" "$dir/fairymax" "$dir/home"
    cp "$SCRATCH/vek" "$dir/vek/vek"
    if [ "$name" = tables ] || [ "$name" = uci-tables ]; then
        # The library beside the engine, as in a build tree; the tables come
        # from the GUI.
        mkdir -p "$dir/vek/egbb"
        cp "$VEK_EGBB" "$dir/vek/egbb/" || return
        echo "$TABLES_FEN" >"$dir/start.fen"
    fi
    # VEK is started through a wrapper that notes how it ended (a crash shows
    # as a status of 128 + the signal).
    cat >"$dir/vek/vek-run" <<'WRAPPER'
#!/bin/sh
here=$(dirname "$0")
"$here/vek" "$@"
status=$?
echo "$status" >>"$here/exit-status"
exit "$status"
WRAPPER
    chmod +x "$dir/vek/vek-run"

    local games=$GAMES tc=$TC inc=$INC
    [ "$name" = retract ] && { games=1; tc=$RETRACT_TC; inc=$RETRACT_INC; }
    local args=(
        -timeControl "$tc" -timeIncrement "$inc"
        -autoCallFlag true
        -popupExitMessage false -popupMoveErrors false
        -saveSettingsOnExit false
        -saveGameFile "$dir/games.pgn"
        -debugMode true -nameOfDebugFile "$dir/debug.log" -engineDebugOutput 1
        -matchPause 1000
        -showThinking true
        -animateMoving false -animateDragging false
        -soundProgram /bin/true
        -firstChessProgram "$dir/vek/vek-run" -firstDirectory "$dir/vek"
        -secondChessProgram "$FAIRYMAX" -secondDirectory "$dir/fairymax"
        # Debian's fairymax 5.0b now and then dies of a segmentation fault on
        # a command it does not know, and "computer", sent at the start of
        # every game, is one of them.
        -secondComputerString ""
    )
    if [ "$PONDER" -eq 1 ]; then args+=(-ponderNextMove true); else args+=(-ponderNextMove false); fi
    if [ "$name" = retract ]; then
        # A game against a person: VEK plays White, the driver below types Black's moves.
        args+=(-initialMode MachineWhite -defaultHashSize 64)
    else
        args+=(-matchGames "$games")
    fi
    if [ "$name" = tables ] || [ "$name" = uci-tables ]; then
        args+=(-loadPositionFile "$dir/start.fen")
    fi
    if [ "$name" = tables ] || [ "$name" = uci-tables ]; then args+=(-egtFormats "syzygy:$TABLES"); fi
    if [ "$name" = 960 ]; then
        # Debian's fairymax plays no fischerandom: the opponent is Debian's
        # Stockfish, which XBoard runs through polyglot (UCI_Chess960).
        args+=(-variant fischerandom -secondChessProgram /usr/games/stockfish -secondIsUCI true
               -adapterCommand "$POLYGLOT -noini -ec \"%fcp\" -ed \"%fd\"")
    fi
    if [ "$name" = uci ] || [ "$name" = options ] || [ "$name" = uci-tables ]; then
        # XBoard starts polyglot itself for a UCI engine; its log shows the UCI side.
        args+=(-firstIsUCI true
               -adapterCommand "$POLYGLOT -noini -log true -lf \"$dir/polyglot.log\" -ec \"%fcp\" -ed \"%fd\"")
    fi
    if [ "$name" = options ]; then
        rm -f "$dir/vek/VEK.ini"
        make_book "$dir/vek" || return
        cp "$REPO/params/tuned.ini" "$dir/vek/tuned.ini"
        # Option features of polyglot (VEK's UCI options passed on as option=
        # features), set by XBoard when the engine starts; XBoard's hash size
        # reaches polyglot as memory, which it sends on as the Hash option.
        args+=(-firstOptions "OwnBook=1,Book File=$dir/vek/book.bin,Parameter File=$dir/vek/tuned.ini"
               -defaultHashSize 64)
    fi

    log "run $name: $games games, $tc + $inc s, pondering $([ "$PONDER" -eq 1 ] && echo on || echo off), limit ${RUN_TIMEOUT}s"
    local start=$SECONDS
    # XBoard leads a process group of its own, so that it and the engines it
    # started can be ended together when the run hangs.
    ( cd "$dir" && ulimit -c 0 &&
      exec env HOME="$dir/home" DISPLAY=":$DISPLAY_NUM" setsid "$XBOARD" "${args[@]}" ) \
        >"$dir/xboard.out" 2>&1 &
    local pid=$!
    ACTIVE_PGID=$pid
    local driver=
    if [ "$name" = retract ]; then
        drive_retract "$dir" >"$dir/driver.log" 2>&1 &
        driver=$!
    fi
    local timed_out=0
    while kill -0 "$pid" 2>/dev/null; do
        if [ $((SECONDS - start)) -ge "$RUN_TIMEOUT" ]; then
            timed_out=1
            break
        fi
        sleep 1
    done
    if [ "$timed_out" -eq 1 ]; then
        kill -TERM -- "-$pid" 2>/dev/null
        sleep 2
    fi
    wait "$pid" 2>/dev/null
    local status=$?
    if [ -n "$driver" ]; then
        kill "$driver" 2>/dev/null
        wait "$driver" 2>/dev/null
    fi
    # Whatever XBoard left of its group (an engine that did not quit) goes too.
    if kill -0 -- "-$pid" 2>/dev/null; then
        sleep 2
        if kill -0 -- "-$pid" 2>/dev/null; then
            echo "processes left after XBoard ended: $(ps -o pid=,args= -g "$pid" | tr '\n' ';')" >"$dir/leftovers.txt"
            kill -KILL -- "-$pid" 2>/dev/null
        fi
    fi
    ACTIVE_PGID=
    RUN_SECONDS[$name]=$((SECONDS - start))
    echo "$status" >"$dir/xboard.status"
    echo "$timed_out" >"$dir/timed_out"
}

# ---------------------------------------------------------------- checks

# One line per game of a PGN file: number, White, Black, result tag, the
# result token at the end of the moves, the last comment before it (the
# reason), the number of moves.
pgn_games() {
    awk '
    function flush() {
        if (!have) return
        n++
        res = ""; reason = ""
        text = moves
        # The reason is the last {...} comment of the movetext.
        while (match(text, /\{[^}]*\}/)) {
            reason = substr(text, RSTART + 1, RLENGTH - 2)
            text = substr(text, RSTART + RLENGTH)
        }
        k = split(moves, w, /[ \t]+/)
        for (i = k; i >= 1; i--) if (w[i] != "") { res = w[i]; break }
        nmoves = 0
        stripped = moves
        gsub(/\{[^}]*\}/, " ", stripped)
        m = split(stripped, w, /[ \t]+/)
        for (i = 1; i <= m; i++) if (w[i] ~ /^[0-9]+\.$/) nmoves++
        printf "%d\t%s\t%s\t%s\t%s\t%s\t%d\n", n, white, black, tag, res, reason, nmoves
        have = 0; moves = ""; white = black = tag = ""
    }
    /^\[Event / { flush() }
    /^\[/ {
        have = 1
        if (match($0, /^\[White "/)) { white = substr($0, 9); sub(/"\]$/, "", white) }
        if (match($0, /^\[Black "/)) { black = substr($0, 9); sub(/"\]$/, "", black) }
        if (match($0, /^\[Result "/)) { tag = substr($0, 10); sub(/"\]$/, "", tag) }
        next
    }
    { moves = moves " " $0 }
    END { flush() }
    ' "$1"
}

# Reasons that end a game by the rules; everything else is a problem.
good_reason() {
    local r=$1
    shopt -s nocasematch
    local ok=1
    if [[ $r =~ (on\ time|flag|forfeit|illegal|invalid|false|exited|disconnect|crash|abort|killed|unfinished|adjourn|xboard\ exit) ]]; then
        ok=1
    elif [[ $r =~ (mate|stalemate|repetition|50|fifty|insufficient|material|resign|trivial|draw) ]]; then
        ok=0
    fi
    shopt -u nocasematch
    return $ok
}

# check_run NAME: fills RUN_SUMMARY and RUN_PROBLEMS for the run.
check_run() {
    local name=$1 dir=$SCRATCH/$1
    local problems=() summary=""
    local pgn=$dir/games.pgn debug=$dir/debug.log vlog=$dir/vek/logfile.txt
    local games=$GAMES
    [ "$name" = retract ] && games=1

    [ "$(cat "$dir/timed_out")" -eq 1 ] && problems+=("the run did not end within ${RUN_TIMEOUT}s (hang?)")
    local st
    st=$(cat "$dir/xboard.status")
    [ "$st" -ne 0 ] && [ "$(cat "$dir/timed_out")" -eq 0 ] && problems+=("XBoard exited with status $st")
    [ -s "$dir/leftovers.txt" ] && problems+=("$(cat "$dir/leftovers.txt")")

    local played=0 wins=0 draws=0 losses=0
    if [ ! -s "$pgn" ]; then
        problems+=("no games were saved")
    else
        local n white black tag res reason nmoves vek_white
        while IFS=$'\t' read -r n white black tag res reason nmoves; do
            played=$n
            # VEK is XBoard's first engine; its name (myname or id name) starts "VEK".
            if [[ $white == VEK* ]]; then vek_white=1; else vek_white=0; fi
            summary+=$(printf '  game %d: %s - %s  %s {%s}  %d moves' "$n" "$white" "$black" "$tag" "$reason" "$nmoves")$'\n'
            case $tag in
                1-0) if [ $vek_white -eq 1 ]; then wins=$((wins + 1)); else losses=$((losses + 1)); fi ;;
                0-1) if [ $vek_white -eq 1 ]; then losses=$((losses + 1)); else wins=$((wins + 1)); fi ;;
                1/2-1/2) draws=$((draws + 1)) ;;
                *) problems+=("game $n has no result ($tag)") ;;
            esac
            [ "$res" != "$tag" ] && problems+=("game $n: the moves end in '$res', the Result tag says '$tag'")
            good_reason "$reason" || problems+=("game $n ended by '$reason'")
        done < <(pgn_games "$pgn")
        [ "$played" -ne "$games" ] && problems+=("$played of $games games were saved")
    fi

    # What XBoard saw go wrong with either engine.
    if [ -s "$debug" ]; then
        local pat='exited unexpectedly|Error (writing|reading)|Broken pipe|Illegal move|Forfeit|False (draw|win|illegal)|flag fell|wins on time|loses on time|lost on time|time forfeit|tellusererror'
        local hits
        hits=$(grep -a -n -E "$pat" "$debug" | head -n 20)
        [ -n "$hits" ] && problems+=("XBoard's debug log (first = VEK, second = fairymax):"$'\n'"$(sed 's/^/      /' <<<"$hits")")
    else
        problems+=("no XBoard debug log")
    fi

    # VEK's own view: a line it could not take, or a search without a move.
    if [ -s "$vlog" ]; then
        local hits
        hits=$(grep -a -n -E '^(Illegal move|No move\.|Usage: |tellusererror|Line too long)' "$vlog" | head -n 20)
        [ -n "$hits" ] && problems+=("VEK's logfile.txt:"$'\n'"$(sed 's/^/      /' <<<"$hits")")
        if [ "$name" = uci ] || [ "$name" = options ] || [ "$name" = uci-tables ]; then
            grep -a -q -E '(^|[ .])uci$' "$vlog" || problems+=("VEK's log shows no 'uci' line: the run did not go through UCI")
            grep -a -q '^bestmove ' "$vlog" || problems+=("VEK never answered with a bestmove")
        else
            grep -a -q -E '(^|[ .])xboard$' "$vlog" || problems+=("VEK's log shows no 'xboard' line")
            grep -a -q '^move ' "$vlog" || problems+=("VEK never answered with a move")
        fi
        # Every run ends with XBoard (or polyglot) sending quit; a log that ends
        # elsewhere means VEK died or stopped reading before that.
        local last
        last=$(tail -n 1 "$vlog")
        if [[ ! $last =~ (^|[ .])quit$ ]]; then
            problems+=("VEK's log does not end with the quit it was sent; its last lines:"$'\n'"$(tail -n 4 "$vlog" | sed 's/^/      /')")
        fi
    else
        problems+=("VEK wrote no logfile.txt")
    fi
    if [ -s "$dir/vek/exit-status" ]; then
        local code
        while read -r code; do
            [ "$code" != 0 ] && problems+=("VEK exited with status $code$([ "$code" -gt 128 ] && echo " (signal $((code - 128)))")")
        done <"$dir/vek/exit-status"
    else
        problems+=("VEK's exit was not seen (it was killed, or never started)")
    fi

    # The options run: every option reached VEK through polyglot, VEK took
    # them without a complaint, and the book and its own VEK.ini-less start
    # show in its log.
    if [ "$name" = options ]; then
        local plog=$dir/polyglot.log want
        # (OwnBook=1 is its default, which polyglot does not pass on.)
        for want in 'setoption name Hash value [0-9]+' "setoption name Book File value $dir/vek/book.bin" \
                    "setoption name Parameter File value $dir/vek/tuned.ini"; do
            grep -a -q -E "Adapter->Engine: $want\$" "$plog" 2>/dev/null || problems+=("polyglot never sent '$want'")
            grep -a -q -E "^$want\$" "$vlog" 2>/dev/null || problems+=("VEK's log does not show '$want'")
        done
        [ -e "$dir/vek/VEK.ini" ] && problems+=("VEK.ini exists in the engine's directory")
        local complaints
        complaints=$(grep -a -n -E 'cannot open|no evalparam line|not enough memory|No such option' "$vlog" | head -n 5)
        [ -n "$complaints" ] && problems+=("VEK refused an option:"$'\n'"$(sed 's/^/      /' <<<"$complaints")")
        BOOK_MOVES[$name]=$(grep -a -c -E ': games=[0-9]+ winp=' "$vlog")
        [ "${BOOK_MOVES[$name]}" -gt 0 ] || problems+=("VEK's log shows no book probe with moves: the book was not used")
        HASH_SET[$name]=$(grep -a -o -E 'setoption name Hash value [0-9]+' "$vlog" | tail -n 1)
    fi
    # The retract run: XBoard sized the tables and took a move back.
    if [ "$name" = retract ]; then
        grep -a -q -E '>first : memory [0-9]+' "$debug" || problems+=("XBoard sent no memory command")
        grep -a -q -E '^memory [0-9]+$' "$vlog" || problems+=("VEK's log shows no memory line")
        grep -a -q -E '>first : remove' "$debug" || problems+=("XBoard sent no remove (Retract Move): $(tail -n 3 "$dir/driver.log" | tr '\n' ';')")
        grep -a -q -E '^remove$' "$vlog" || problems+=("VEK's log shows no remove line")
        grep -a -q '^Two Machines$' "$dir/driver.log" || problems+=("the game was never handed to the engines: $(tail -n 3 "$dir/driver.log" | tr '\n' ';')")
        HASH_SET[$name]=$(grep -a -o -E '^memory [0-9]+' "$vlog" | tail -n 1)
    fi

    # The tables runs: the library loaded at start-up, the tables the GUI
    # named found, and no line about a position they lack.
    if [ "$name" = tables ] || [ "$name" = uci-tables ]; then
        grep -a -q '^EgbbProbe loaded!$' "$vlog" || problems+=("VEK's log shows no 'EgbbProbe loaded!'")
        if [ "$name" = tables ]; then
            grep -a -q -E ">first : egtpath syzygy $TABLES\$" "$debug" || problems+=("XBoard sent no 'egtpath syzygy $TABLES'")
            grep -a -q -E '^# 35 Syzygy tables found, up to 4 pieces$' "$vlog" || problems+=("VEK's log shows no '# 35 Syzygy tables found'")
        else
            grep -a -q -E "^setoption name SyzygyPath value $TABLES\$" "$vlog" || problems+=("VEK's log shows no SyzygyPath setoption")
            grep -a -q -E '^info string 35 Syzygy tables found, up to 4 pieces$' "$vlog" || problems+=("VEK's log shows no 'info string 35 Syzygy tables found'")
        fi
        grep -a -q -E ' tbhits [0-9]|^ *[0-9]+ +[-+0-9]+ ' "$vlog" || problems+=("VEK's log shows no search line")
        local stray
        stray=$(grep -a -n -E 'NOTFOUND|no Syzygy tables|no endgame-table library' "$vlog" | head -n 5)
        [ -n "$stray" ] && problems+=("VEK's log:"$'\n'"$(sed 's/^/      /' <<<"$stray")")
        HASH_SET[$name]=$(grep -a -o -E '(^# |info string )35 Syzygy tables found, up to 4 pieces' "$vlog" | head -n 1)
    fi

    # Polyglot's complaints about the engine, in the UCI runs.
    if [ "$name" = uci ] || [ "$name" = options ] || [ "$name" = uci-tables ]; then
        if [ -s "$dir/polyglot.log" ]; then
            # Its own alarms, and an end of the engine's output before it was told to quit.
            local hits
            hits=$(awk '/\*\*\* QUIT \*\*\*/ { quitting = 1 }
                        /ILLEGAL|[Ii]llegal|Error|RECURSIVE|terminated with signal|exited with status [1-9]|wouldn.t exit|tellusererror/ ||
                        (/Engine->Adapter: EOF/ && !quitting) { print FNR ":" $0 }' "$dir/polyglot.log" | head -n 20)
            [ -n "$hits" ] && problems+=("polyglot's log:"$'\n'"$(sed 's/^/      /' <<<"$hits")")
        else
            problems+=("polyglot wrote no log (did XBoard start it?)")
        fi
    fi

    # Things that cost no game but show VEK was misunderstood.
    local notes=()
    if [ "$name" = xboard ] && [ -s "$debug" ]; then
        if grep -a -q '<first : .*feature ping=1' "$debug" && ! grep -a -q '>first : accepted ping' "$debug"; then
            notes+=("XBoard did not take VEK's ping feature, it read: $(grep -a -m1 '<first : .*feature ping=1' "$debug")")
        fi
    fi
    if { [ "$name" = uci ] || [ "$name" = options ] || [ "$name" = uci-tables ]; } && [ -s "$dir/polyglot.log" ]; then
        if ! grep -a -q 'Engine->Adapter: id name' "$dir/polyglot.log"; then
            notes+=("polyglot did not see VEK's id name line, it read: $(grep -a -m1 'Engine->Adapter: .*id name' "$dir/polyglot.log")")
        fi
    fi

    # How often VEK searched on the opponent's time.
    local ponders=0
    if [ "$name" = uci ] || [ "$name" = options ] || [ "$name" = uci-tables ]; then
        ponders=$(grep -a -c -E 'Adapter->Engine: go( .*)? ponder' "$dir/polyglot.log" 2>/dev/null)
    else
        ponders=$(grep -a -c '^Hint: ' "$vlog" 2>/dev/null)
    fi

    # The lowest clock XBoard gave VEK before one of its moves.
    local low
    low=$(awk '/>first : time [0-9]+/ { for (i = 1; i <= NF; i++) if ($i == "time") { v = $(i + 1) + 0; if (min == "" || v < min) min = v } }
               END { if (min != "") printf "%.2f s", min / 100; else printf "unknown" }' "$debug" 2>/dev/null)

    local points
    points=$(awk -v w=$wins -v d=$draws 'BEGIN { printf "%g", w + d / 2 }')
    RUN_SUMMARY[$name]="${summary}  VEK: +$wins =$draws -$losses ($points/$played), lowest clock before a VEK move $low, ponder searches ${ponders:-0}, ${RUN_SECONDS[$name]}s"
    [ -n "${HASH_SET[$name]:-}" ] && RUN_SUMMARY[$name]+=$'\n'"  tables: ${HASH_SET[$name]}"
    [ -n "${BOOK_MOVES[$name]:-}" ] && RUN_SUMMARY[$name]+=$'\n'"  book: ${BOOK_MOVES[$name]} book moves listed by VEK's probes"
    local text=""
    local p
    for p in "${notes[@]}"; do text+="  note: $p"$'\n'; done
    for p in "${problems[@]}"; do text+="  PROBLEM: $p"$'\n'; done
    RUN_PROBLEMS[$name]=$text
}

# ---------------------------------------------------------------- main

failed=0
IFS=, read -r -a run_list <<<"$RUNS"
for name in "${run_list[@]}"; do
    case $name in
        xboard|uci|options|retract|tables|uci-tables|960) ;;
        *) log "unknown run '$name' (xboard, uci, options, retract, tables, uci-tables or 960)"; exit 2 ;;
    esac
    run_match "$name"
    check_run "$name"
done

echo
echo "==== gui-match summary ($GAMES games per run, $TC + $INC s, VEK against fairymax; Stockfish in the 960 run)"
for name in "${run_list[@]}"; do
    case $name in
        uci) echo "-- uci run (XBoard - polyglot - VEK over UCI)" ;;
        options) echo "-- options run (XBoard - polyglot - VEK over UCI, options set through polyglot's features)" ;;
        retract) echo "-- retract run (XBoard - VEK over the xboard protocol, memory from XBoard, a person's Retract Move, then fairymax)" ;;
        tables) echo "-- tables run (XBoard - VEK over the xboard protocol from $TABLES_FEN, tables by egtpath)" ;;
        960) echo "-- 960 run (XBoard - VEK over the xboard protocol, variant fischerandom)" ;;
        uci-tables) echo "-- uci-tables run (XBoard - polyglot - VEK over UCI from $TABLES_FEN, egtpath as SyzygyPath)" ;;
        *) echo "-- xboard run (XBoard - VEK over the xboard protocol)" ;;
    esac
    printf '%s\n' "${RUN_SUMMARY[$name]}"
    if [ -n "${RUN_PROBLEMS[$name]}" ]; then
        printf '%s' "${RUN_PROBLEMS[$name]}"
    fi
    if grep -q 'PROBLEM:' <<<"${RUN_PROBLEMS[$name]}"; then
        failed=1
    else
        echo "  no problems"
    fi
done

cleanup
if [ "$failed" -ne 0 ] || [ "$KEEP" -eq 1 ]; then
    echo "games, logs and debug files kept in $SCRATCH"
else
    rm -rf "$SCRATCH"
fi
[ "$failed" -eq 0 ] && echo "gui-match: all clean" || echo "gui-match: FAILED"
exit "$failed"
