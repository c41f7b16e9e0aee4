#!/usr/bin/env bash
# Three lines through a UCI client library others wrote: npm's node-uci
# (installed on first use into build/clients/node, for this script only)
# starts VEK, reads its options as the library parses them, sets MultiPV to 3
# and asks `go depth 12` on a few positions. The library's own parse of the
# info lines is checked: at every depth from 1 to 12 three scored lines,
# numbered multipv 1 to 3, with three different first moves and scores best
# first, and a best move that is the first line's. It prints the library's
# view of the engine (name, the Hash, Parameter File and MultiPV options) and
# the three lines of depth 12 of each position. Exit status 0 when all pass.
#
# Usage: bench/clients/node-uci.sh [depth]      (default 12)
#   VEK_BINARY=PATH measures a copy kept aside instead of build/release/vek.
#
# Takes about 30 seconds (the first run also installs node-uci); needs
# Debian's nodejs and npm (installed when missing) and the npm registry.

set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

DEPTH=${1:-12}
command -v node >/dev/null 2>&1 || bench_install nodejs
command -v npm >/dev/null 2>&1 || bench_install npm
VEK=$(bench_engine)
NODE_DIR=$VEK_ROOT/build/clients/node
if [ ! -f "$NODE_DIR/node_modules/node-uci/package.json" ]; then
    echo "node-uci: installing node-uci into $NODE_DIR"
    mkdir -p "$NODE_DIR"
    (cd "$NODE_DIR" && npm install --no-audit --no-fund --silent node-uci >/dev/null)
fi
echo "node-uci $(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' "$NODE_DIR/node_modules/node-uci/package.json"), engine $VEK"
bench_scratch WORK

cat >"$WORK/three-lines.js" <<'SCRIPT'
const { Engine } = require(process.env.NODE_DIR + '/node_modules/node-uci');
const depth = Number(process.env.DEPTH);
const positions = [
    'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
    'r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4',
    '2Q2bk1/5pp1/p3p2p/q1p1P2P/1pP5/1P2B1P1/P4PK1/8 w - - 0 1',
];
// A score as one number for ordering: mates beyond every centipawn score.
const value = (s) => (s.unit === 'mate' ? (s.value > 0 ? 100000 - s.value : -100000 - s.value) : s.value);

(async () => {
    const engine = new Engine(process.env.VEK);
    await engine.init();
    console.log(`engine: ${engine.id.name} by ${engine.id.author}`);
    for (const name of ['Hash', 'Parameter File', 'MultiPV'])
        console.log(`option ${name}: ${JSON.stringify(engine.options.get(name))}`);
    await engine.setoption('MultiPV', 3);
    await engine.isready();
    let faults = 0;
    for (const fen of positions) {
        await engine.position(fen);
        const result = await engine.go({ depth });
        const scored = result.info.filter((i) => i.score && i.pv && i.depth);
        console.log(`${fen}: ${scored.length} scored lines, best move ${result.bestmove}`);
        for (let d = 1; d <= depth; d++) {
            const lines = scored.filter((i) => i.depth === d);
            const problems = [];
            if (lines.length !== 3) problems.push(`${lines.length} lines`);
            lines.forEach((l, k) => { if (l.multipv !== k + 1) problems.push(`line ${k + 1} numbered ${l.multipv}`); });
            if (new Set(lines.map((l) => l.pv.split(' ')[0])).size !== lines.length) problems.push('a first move twice');
            for (let k = 1; k < lines.length; k++)
                if (value(lines[k].score) > value(lines[k - 1].score)) problems.push(`line ${k + 1} above line ${k}`);
            if (d === depth) {
                for (const l of lines)
                    console.log(`  depth ${l.depth} multipv ${l.multipv} score ${l.score.unit} ${l.score.value} ` +
                                `nodes ${l.nodes} pv ${l.pv.split(' ').slice(0, 8).join(' ')}`);
                if (lines.length && result.bestmove !== lines[0].pv.split(' ')[0]) problems.push('best move not line 1');
            }
            if (problems.length) {
                faults++;
                console.log(`  depth ${d}: ${problems.join(', ')}`);
            }
        }
    }
    await engine.quit();
    console.log(faults ? `node-uci: ${faults} fault(s)` : 'node-uci: three scored lines at every depth of every position');
    process.exit(faults ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(2); });
SCRIPT

cd "$WORK"
NODE_DIR=$NODE_DIR VEK=$VEK DEPTH=$DEPTH node "$WORK/three-lines.js"
