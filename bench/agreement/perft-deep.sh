#!/bin/bash
# Every published perft count of the six reference positions, to the full
# depth of the table, through VEK's console. Prints each count against the
# expected one and exits with status 1 if any differs.
#
#   bench/agreement/perft-deep.sh [max_depth]    (default: every depth of the table)
#
# Takes about 7 seconds for the whole table; needs cmake and g++ only.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

MAX=${1:-6}
VEK=$(bench_engine)
bench_scratch WORK

# name|fen|counts by depth from 1
TABLE='start|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1|20 400 8902 197281 4865609 119060324
kiwipete|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1|48 2039 97862 4085603 193690690
position 3|8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1|14 191 2812 43238 674624 11030083
position 4|r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1|6 264 9467 422333 15833292
position 5|rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8|44 1486 62379 2103487 89941194
position 6|r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10|46 2079 89890 3894594 164075551'

status=0
printf '%-11s %5s %12s %12s %9s  %s\n' position depth expected counted time result
while IFS='|' read -r name fen counts; do
    depth=0
    for want in $counts; do
        depth=$((depth + 1))
        [ "$depth" -le "$MAX" ] || break
        line=$(cd "$WORK" && printf 'setboard %s\nperft %s\nexit\n' "$fen" "$depth" | "$VEK" |
               grep -o 'moves=[0-9]* time=[0-9.:]*' | tail -1)
        got=${line#moves=}; got=${got%% *}
        time=${line##*time=}
        result=ok
        if [ "$got" != "$want" ]; then result=DIFFERS; status=1; fi
        printf '%-11s %5s %12s %12s %9s  %s\n' "$name" "$depth" "$want" "$got" "$time" "$result"
    done
done <<<"$TABLE"
exit $status
