#!/usr/bin/env bash
# Makes params/strong-net.ini, the strong set with the evaluation network, and
# replays the matches that measured it.
#
#   tools/strong-net.sh make [OUT]        write the set (default OUT: params/strong-net.ini)
#   tools/strong-net.sh screen [N]        the screening matches of search rows with the
#                                         network (5 s + 0.05 s, N games each, 300)
#   tools/strong-net.sh confirm [N] [WHO] the matches at 10 s + 0.1 s, 16 MB table, N games
#                                         each (200) against WHO (default: the strong set,
#                                         phalanx, gnuchess, glaurung on one thread, toga2)
#
# The set is params/strong.ini's rows (the search rows count with the network
# too; the evaluation rows are not read while it is in force), the search rows
# changed for the network below, and an `evalfile` line naming the network
# beside the set (NET, default vek.vekn). JOBS sets the games played at a
# time (default 2).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../bench/prelude.sh"

root=$VEK_ROOT
jobs=${JOBS:-2}
net=${NET:-vek.vekn}

# The rows whose values differ from the strong set's, one `evalparam` line
# each, as the matches kept them. None: the screens below found no gain.
network_rows() {
    :
}

# Screened against the set and dropped (300 games each at 5 s + 0.05 s with
# the second trainer's network, 16 MB): reverse futility 70 a ply instead of
# 90, +78 =139 -83, 49.2% (-6 Elo, 95% interval -35 to +23); an aspiration
# window of 16 instead of 25, +82 =133 -85, 49.5% (-3, -33 to +26).
# With the shipped second-round network (17348a6c), also dropped: reverse
# futility up to 8 plies, +69 =151 -80, 48.2% (-13, -41 to +15); reduction
# scale 55 instead of 45, +67 =157 -76, 48.5% (-10, -38 to +17).
screens() {
    echo "rfp70 evalparam 28  6 70"
    echo "asp16 evalparam 27  16 4 50"
    echo "rfp8 evalparam 28  8 90"
    echo "lmr55 evalparam 25  1 2 3 75 55 4 4 4"
}

make_set() {  # out
    local changed
    changed=$(network_rows)
    awk -v changed="$changed" '
        BEGIN { n = split(changed, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], w, " "); if (w[2] != "") row[w[2]] = lines[i] } }
        $1 == "evalparam" && ($2 in row) { print row[$2]; next }
        { print }' "$root/params/strong.ini" >"$1"
    echo "evalfile $net" >>"$1"
}

case ${1:-} in
make)
    make_set "${2:-$root/params/strong-net.ini}"
    ;;
screen)
    n=${2:-300}
    s=$root/build/strong-net
    mkdir -p "$s"
    make_set "$s/strong-net.ini"
    cp "$root/params/$net" "$s/$net"
    echo "hash trans 16M" >>"$s/strong-net.ini"
    screens | while read -r name line; do
        row=$(echo "$line" | awk '{print $2}')
        awk -v row="$row" -v line="$line" '$1 == "evalparam" && $2 == row { print line; next } { print }' \
            "$s/strong-net.ini" >"$s/$name.ini"
        "$root/bench/match.sh" -n "$n" -j "$jobs" -t 5+0.05 vek:"$s/$name.ini" vek:"$s/strong-net.ini" </dev/null
    done
    ;;
confirm)
    n=${2:-200}
    shift $(($# > 1 ? 2 : 1))
    s=$root/build/strong-net
    mkdir -p "$s"
    make_set "$s/strong-net.ini"
    # The network the set names, beside it.
    cp "$root/params/$net" "$s/$net"
    echo "hash trans 16M" >>"$s/strong-net.ini"
    { cat "$root/params/strong.ini"; echo "hash trans 16M"; } >"$s/strong-16M.ini"
    # glaurung takes seven threads unless told otherwise.
    printf '#!/bin/sh\n{ printf "setoption name Threads value 1\\n"; exec cat; } | exec /usr/games/glaurung\n' >"$s/glaurung1"
    chmod +x "$s/glaurung1"
    bench_need glaurung
    bench_need toga2
    opponents=("$@")
    [ ${#opponents[@]} -gt 0 ] || opponents=(vek:"$s/strong-16M.ini" phalanx gnuchess uci:"$s/glaurung1" uci:/usr/games/toga2)
    for opponent in "${opponents[@]}"; do
        "$root/bench/match.sh" -n "$n" -j "$jobs" -t 10+0.1 vek:"$s/strong-net.ini" "$opponent"
    done
    ;;
*)
    sed -n '2,16p' "$0"
    exit 2
    ;;
esac
