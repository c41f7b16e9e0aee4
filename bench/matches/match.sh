#!/usr/bin/env bash
# Plays a match between two engines and reports the score, the Elo difference
# with its error bar and every fault.
#
#   bench/match.sh [-n GAMES] [-j PARALLEL] [-t TC | -d DEPTH] [-o DIR] [-s SEED] [-b BOOK] [-9] ENGINE_A ENGINE_B
#
# (bench/match.sh hands its arguments to this script, bench/matches/match.sh.)
#
# ENGINE is one of
#   vek               VEK with its built-in weights
#   vek:FILE          VEK with the `evalparam` lines of FILE as its VEK.ini (a network
#                     it names by a relative name is looked for beside FILE)
#                     Both start from a 1 MB table (FILE may size it), as every
#                     match of doc/strength.md was played: their VEK.ini says so,
#                     and says `evalfile` for the built-in weights, where a GUI
#                     that sets nothing would get the strong set and 16 MB.
#   vek:FILE@ELO, vek@ELO  the same at a set strength: its VEK.ini also says `elo ELO`
#   ...@tN            (after any of the VEK forms) that VEK searches on N threads
#                     (`threads N` in its VEK.ini), e.g. vek:params/strong-net.ini@t4.
#                     Give -j no more than the cores divided by the threads a game takes.
#   phalanx           Debian's phalanx over xboard (learning off)
#   gnuchess          Debian's GNU Chess over UCI
#   stockfish[:ELO]   Debian's Stockfish over UCI, at UCI_Elo ELO (UCI_LimitStrength) when given
#   xboard:CMD, uci:CMD  any other engine
# Defaults: 400 games, 8 at a time, 10+0.1 (seconds per game + per move).
# OPTIONS_A and OPTIONS_B (e.g. "Threads=4 Hash=16") set UCI options of engine
# A or B beyond those above, for an engine named by uci:CMD.
# -d DEPTH plays every move at that fixed depth instead, without clocks: the
# same engines then play the same games (bench/agreement/same-games.sh).
# VEK_BINARY=PATH plays that build of VEK (e.g. a copy kept while the tree is
# rebuilt) instead of building build/release/vek. VEK_HASH=MB gives every
# VEK a transposition table of MB megabytes (`hash trans MBM` in its VEK.ini;
# unset: the size VEK starts with). POST=1 has xboard engines
# show their thinking and keeps every game's traffic (for bench/matches/depth.sh).
#
# -9 plays Chess960: each pair of games starts from a start position drawn by
# SEED from the 960 (the engines are told: UCI_Chess960, variant fischerandom).
# Openings are the first 8 plies of the games of shared/data/engine-games.pgn
# (989 balanced openings), shuffled by SEED; each is played twice with the
# colours swapped. With -b BOOK every game starts from the initial position
# instead and each VEK opens BOOK (its own or a Polyglot book), so the book's
# draw makes the openings (OPENINGS=FILE: see below). Each game is one run of tools/vek-referee, which judges it
# with the engine's own rules code; every engine plays in a scratch directory
# of its own. Results, PGN and the referee's lines stay in DIR
# (default build/matches/<date>-<A>-<B>); the summary is printed at the end and
# can be printed again for a running match with `bench/match.sh -r DIR`.
# A match stopped (or a machine lost) goes on where it was: the same command
# with the same -o DIR plays only the games without a result there, from the
# folder's own openings; more games (-n) add to it.
# KEEP=1 keeps every game's traffic and engine folders, faulty or not.
# Stopping the script (Ctrl-C, kill) stops the games in flight and their
# engines, and prints the summary of the games played.
#
# Takes about 30 s a game at 10+0.1, 16 s at 5+0.05, 8 s at 2+0.05, shared
# among PARALLEL cores: the default 400 games 8 at a time about 25 minutes.
# Needs the shared engine games, cmake and g++ (VEK and its referee are
# built), and the Debian engine it names (installed when missing).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

root=$VEK_ROOT
usage() { sed -n '2,/^set -euo/p' "$0" | grep '^#'; }
games=400 parallel=8 tc=10+0.1 depth= out= seed=1 report_only= book= chess960=
while getopts "n:j:t:d:o:s:r:b:9" opt; do
    case $opt in
    n) games=$OPTARG ;;
    j) parallel=$OPTARG ;;
    t) tc=$OPTARG ;;
    d) depth=$OPTARG ;;
    o) out=$OPTARG ;;
    s) seed=$OPTARG ;;
    r) report_only=$OPTARG ;;
    b) book=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    9) chess960=1 ;;
    *) usage; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

summary() {
    local dir=$1
    cat "$dir"/results/*.txt 2>/dev/null | awk -v a="$(cat "$dir/engine-a")" -v b="$(cat "$dir/engine-b")" '
        # Lines: game white-engine(A|B) result plies fault reason...
        {
            if ($5 != "none") { faults++; f[faults] = $0 }
            r = $3
            # A game without a result (the referee failed or was stopped) is a
            # fault, never a draw.
            if (r != "1-0" && r != "0-1" && r != "1/2-1/2") { unscored++; next }
            n++
            s = (r == "1-0") ? 1 : (r == "0-1") ? 0 : 0.5
            if ($2 == "B") s = 1 - s
            sum += s; sq += s * s
            if (s == 1) w++; else if (s == 0) l++; else d++
            reason = $6; for (i = 7; i <= NF; i++) reason = reason " " $i
            if (reason ~ /^illegal move/) reason = "illegal move"
            if (reason ~ /^engine refused a fixed depth/) reason = "refused depth"
            else if (reason ~ /^engine refused/) reason = "refused move"
            ends[reason]++
        }
        function elo(p) { return (p <= 0) ? -999 : (p >= 1) ? 999 : -400 * log(1 / p - 1) / log(10) }
        END {
            if (unscored) printf "games without a result (not scored): %d\n", unscored
            if (n == 0) { print "no games yet"; exit }
            p = sum / n; sd = sqrt((sq / n - p * p) / n)
            printf "%s vs %s: %d games, %s +%d =%d -%d, score %.1f%%\n", a, b, n, a, w, d, l, 100 * p
            lo = elo(p - 1.96 * sd); hi = elo(p + 1.96 * sd)
            printf "Elo difference %+.0f (95%% interval %+.0f to %+.0f, about +-%.0f)\n", elo(p), lo, hi, (hi - lo) / 2
            printf "game ends:"; for (e in ends) printf "  %s %d", e, ends[e]; printf "\n"
            printf "faults: %d\n", faults
            for (i = 1; i <= faults; i++) print "  " f[i]
        }'
}

if [ -n "$report_only" ]; then
    summary "$report_only"
    exit 0
fi
[ $# -eq 2 ] || { usage; exit 2; }
case $depth in '' | [1-9] | [1-5][0-9] | 6[0-3]) ;; *) echo "-d wants a depth from 1 to 63, not $depth" >&2; exit 2 ;; esac
[ -z "$book" ] || [ -f "$book" ] || { echo "no book $book" >&2; exit 2; }
a=$1 b=$2

referee=$VEK_RELEASE/tools/vek-referee
# A copy kept aside needs the referee alone; else the engine is built too.
vek=$(bench_engine)
bench_build vek-referee

for e in "$a" "$b"; do
    case $e in
    phalanx) bench_need phalanx ;;
    gnuchess) bench_need gnuchess ;;
    stockfish | stockfish:*) bench_need /usr/games/stockfish stockfish ;;
    esac
done
[ -n "$chess960" ] || bench_need pgn-extract

name_of() { echo "$1" | sed 's|^vek:.*/|vek:|; s|[^A-Za-z0-9_.:+@-]|_|g'; }
[ -n "$out" ] || out=$root/build/matches/$(date +%Y%m%d-%H%M%S)-$(name_of "$a")-vs-$(name_of "$b")
mkdir -p "$out/results" "$out/games"
out=$(cd "$out" && pwd)
# A folder with results is a match to go on with: the same engines, its own
# openings, and only the games without a result are played.
resumed=
if [ -n "$(ls "$out/results" 2>/dev/null)" ]; then
    if [ "$(cat "$out/engine-a" 2>/dev/null)" != "$(name_of "$a")" ] || [ "$(cat "$out/engine-b" 2>/dev/null)" != "$(name_of "$b")" ]; then
        echo "$out holds a match of $(cat "$out/engine-a" 2>/dev/null) vs $(cat "$out/engine-b" 2>/dev/null): give another -o DIR" >&2
        exit 2
    fi
    [ -s "$out/openings.txt" ] && resumed=1
fi
echo "$(name_of "$a")" >"$out/engine-a"
echo "$(name_of "$b")" >"$out/engine-b"

data=$(bench_data engine-games.pgn)

# The openings: 8 plies of each game, each distinct one once, shuffled by the
# seed; OPENINGS=FILE plays the move lists of FILE (one a line, coordinate
# notation) in its order instead.
openings=$out/openings.txt
if [ -n "$resumed" ]; then
    :
elif [ -n "$chess960" ]; then
    seq 0 959 | awk -v seed="$seed" 'BEGIN { srand(seed) } { print rand() "\t" $0 }' | sort -n | cut -f2 >"$openings"
elif [ -n "${OPENINGS:-}" ]; then
    grep . "$OPENINGS" >"$openings"
else
pgn-extract -Wuci --notags -w1000000 -s "$data/engine-games.pgn" 2>/dev/null |
    awk 'NF > 8 { o = $1; for (i = 2; i <= 8; i++) o = o " " $i; if (!(o in seen)) { seen[o] = 1; print o } }' |
    awk -v seed="$seed" 'BEGIN { srand(seed) } { print rand() "\t" $0 }' | sort -n | cut -f2 >"$openings"
fi
[ -s "$openings" ] || { echo "no openings from engine-games.pgn" >&2; exit 1; }

# Command, protocol and VEK.ini of an engine argument.
engine_command() {
    case $1 in
    vek | vek:* | vek@*) echo "$vek" ;;
    phalanx) echo "phalanx -l-" ;;
    gnuchess) echo "stdbuf -oL gnuchess --uci" ;;
    stockfish | stockfish:*) echo "/usr/games/stockfish" ;;
    xboard:* | uci:*) echo "${1#*:}" ;;
    *) echo "unknown engine $1" >&2; exit 2 ;;
    esac
}
engine_protocol() { case $1 in gnuchess | stockfish | stockfish:* | uci:*) echo uci ;; *) echo xboard ;; esac; }
# The referee's option words for an engine (W or B): Stockfish's strength.
engine_options() {  # engine argument, w or b
    case $1 in stockfish:*)
        echo "--${2}option UCI_LimitStrength=true --${2}option UCI_Elo=${1#stockfish:}" ;;
    esac
    local o extra=
    case $1 in uci:*)
        if [ "$1" = "$a" ]; then extra=${OPTIONS_A:-}; else extra=${OPTIONS_B:-}; fi ;;
    esac
    for o in $extra; do echo "--${2}option $o"; done
}
# The strength of an engine argument vek...@ELO, and the argument without it.
# A VEK argument's parts: its thread count (1 without @tN), its strength, its set.
vek_threads() { case $1 in vek*@t[0-9]*) echo "${1##*@t}" ;; *) echo 1 ;; esac; }
vek_nothreads() { case $1 in vek*@t[0-9]*) echo "${1%@t*}" ;; *) echo "$1" ;; esac; }
vek_elo() { local v; v=$(vek_nothreads "$1"); case $v in vek*@*) echo "${v##*@}" ;; esac; }
vek_set() { local s; s=$(vek_nothreads "$1"); s=${s%@*}; s=${s#vek}; echo "${s#:}"; }
# A set's VEK.ini is a copy in the engine's scratch directory: a network it
# names by a relative name is named by its path beside the set instead.
engine_setup() {  # engine argument, dir
    mkdir -p "$2"
    local set elo threads
    case $1 in vek | vek@* | vek:*) set=$(vek_set "$1") elo=$(vek_elo "$1") threads=$(vek_threads "$1") ;; esac
    case $1 in vek | vek@* | vek:*)
        # The 1 MB table first, which the set or VEK_HASH may size; plain vek
        # names the built-in weights, which a GUI's defaults would replace.
        { echo "hash trans 1M"
          if [ -n "$set" ]; then
              awk -v dir="$(dirname "$set")" '$1 == "evalfile" && NF == 2 && $2 !~ /^\// { print "evalfile " dir "/" $2; next } { print }' \
                  "$set"
          else
              echo "evalfile"
          fi
          [ -z "${VEK_HASH:-}" ] || echo "hash trans ${VEK_HASH}M"
          [ -z "$elo" ] || echo "elo $elo"
          [ "$threads" = 1 ] || echo "threads $threads"
          [ -z "$book" ] || echo "bookl $book"; } >"$2/VEK.ini" ;;
    esac
}
for e in a b; do
    v=${!e}
    case $v in vek:* | vek@*)
        elo=$(vek_elo "$v") vset=$(vek_set "$v") threads=$(vek_threads "$v")
        case $elo in '' | [1-9][0-9][0-9][0-9]) ;; *) echo "$v: the strength after @ is a number of Elo" >&2; exit 2 ;; esac
        case $threads in [1-9] | [1-9][0-9] | [1-9][0-9][0-9]) ;; *) echo "$v: the thread count after @t is a number" >&2; exit 2 ;; esac
        if [ -n "$vset" ]; then
            [ -f "$vset" ] || { echo "no file $vset" >&2; exit 2; }
            vset="$(cd "$(dirname "$vset")" && pwd)/$(basename "$vset")"
        fi
        t=; [ "$threads" = 1 ] || t="@t$threads"
        printf -v "$e" "%s" "vek${vset:+:$vset}${elo:+@$elo}$t" ;;
    esac
done

play_one() {  # game number 1..games: pairs share an opening, A has White in odd games
    local i=$1 pair=$(( ($1 + 1) / 2 )) white black wl
    # A game with its result is kept; one without (its referee failed or was
    # stopped with the match) is played again.
    if [ -f "$out/results/$i.txt" ] && [ "$(cut -d' ' -f3 "$out/results/$i.txt")" != "*" ]; then return 0; fi
    local opening
    opening=$(sed -n "$(( (pair - 1) % $(wc -l <"$openings") + 1 ))p" "$openings")
    [ -z "$book" ] || opening=
    local start960=
    if [ -n "$chess960" ]; then start960=$opening opening=; fi
    if [ $((i % 2)) -eq 1 ]; then white=$a black=$b wl=A; else white=$b black=$a wl=B; fi
    local g=$out/games/$i
    rm -rf "$g"
    engine_setup "$white" "$g/w"
    engine_setup "$black" "$g/b"
    local line
    line=$("$referee" --white "$(engine_command "$white")" --wproto "$(engine_protocol "$white")" --wdir "$g/w" \
        --black "$(engine_command "$black")" --bproto "$(engine_protocol "$black")" --bdir "$g/b" \
        --wname "$(name_of "$white")" --bname "$(name_of "$black")" \
        $(engine_options "$white" w) $(engine_options "$black" b) ${start960:+--chess960 "$start960"} \
        ${depth:+--depth "$depth"} --tc "$tc" --opening "$opening" --round "$i" --event "$(name_of "$a") vs $(name_of "$b")" \
        --pgn "$g/game.pgn" --log "$g/traffic.log" ${POST:+--post})
    [ -n "$line" ] || line="result * plies 0 fault referee-failed reason the referee failed"
    # Keep the traffic and the engines' files of a faulty game only. The
    # words are split without file-name expansion: an unfinished game's
    # result is "*".
    set -f
    set -- $line
    set +f
    if [ "$6" = none ] && [ -z "${KEEP:-}" ]; then rm -rf "$g/w" "$g/b"; [ -n "${POST:-}" ] || rm -f "$g/traffic.log"; fi
    echo "$i $wl $2 $4 $6 ${line#* reason }" >"$out/results/$i.tmp"
    mv "$out/results/$i.tmp" "$out/results/$i.txt"
}
export -f play_one engine_command engine_protocol engine_options engine_setup name_of vek_elo vek_set vek_threads vek_nothreads
export out a b tc depth openings referee vek book chess960 POST KEEP VEK_HASH OPTIONS_A OPTIONS_B

echo "match $(name_of "$a") vs $(name_of "$b")${chess960:+ (Chess960)}: $games games at ${depth:+depth }${depth:-$tc}, $parallel at a time, in $out"
# Stopping the match (a signal to this script) stops the games in flight: every
# process under the script is asked to end, and each referee takes its engines
# down with it. Unfinished games stay without a result.
descendants() {
    local c
    for c in $(pgrep -P "$1" 2>/dev/null); do
        echo "$c"
        descendants "$c"
    done
}
stop_match() {
    trap - INT TERM HUP
    local pids
    pids=$(descendants $$)
    [ -z "$pids" ] || kill -TERM $pids 2>/dev/null || true
    wait 2>/dev/null || true
    echo "match stopped" >&2
    summary "$out"
    exit 143
}
trap stop_match INT TERM HUP
seq 1 "$games" | xargs -P "$parallel" -I{} bash -c 'play_one {}' &
wait $!
trap - INT TERM HUP
cat "$out"/games/*/game.pgn >"$out/games.pgn" 2>/dev/null || true
summary "$out"
