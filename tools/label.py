#!/usr/bin/env python3
"""Labels fit positions with a UCI engine's score.

    tools/label.py IN OUT [--engine PATH] [--nodes N] [--every K] [--workers W]

IN holds the positions of `vek-fit extract` (fen|result|game|white|black);
every K-th line (default 4) is searched by the engine to N nodes (default
10000, one thread, a new game before each position so that every score
depends on its position alone) and written to OUT with the score appended as
a sixth field: centipawns from White's side, a mate as +-10000. Lines keep
their order; W engines (default 2) share the work.
Takes about 25 ms a position per engine at 10,000 nodes: 246,225
positions in 27 minutes with four. Needs python3 and a UCI engine
(tools/fit-labels.sh installs Debian's stockfish).
"""
import argparse
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

MATE_CP = 10000


def engine_scores(engine, nodes, fens):
    p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()

    def wait_for(word):
        for line in p.stdout:
            if line.startswith(word):
                return line
        raise RuntimeError("engine ended")

    send("uci")
    wait_for("uciok")
    send("setoption name Threads value 1")
    send("setoption name Hash value 8")
    out = []
    for fen in fens:
        send("ucinewgame")
        send("isready")
        wait_for("readyok")
        send("position fen " + fen)
        send("go nodes %d" % nodes)
        score = None
        for line in p.stdout:
            if line.startswith("info") and " score " in line:
                w = line.split()
                i = w.index("score")
                if w[i + 1] == "cp":
                    score = int(w[i + 2])
                elif w[i + 1] == "mate":
                    score = MATE_CP if int(w[i + 2]) > 0 else -MATE_CP
            elif line.startswith("bestmove"):
                break
        if score is None:
            score = 0
        white_to_move = fen.split()[1] == "w"
        out.append(score if white_to_move else -score)
    send("quit")
    p.wait()
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("inp")
    ap.add_argument("out")
    ap.add_argument("--engine", default="/usr/games/stockfish")
    ap.add_argument("--nodes", type=int, default=10000)
    ap.add_argument("--every", type=int, default=4)
    ap.add_argument("--workers", type=int, default=2)
    a = ap.parse_args()
    with open(a.inp) as f:
        lines = [l.rstrip("\n") for i, l in enumerate(f) if i % a.every == 0]
    fens = [l.split("|")[0] for l in lines]
    parts = [fens[w::a.workers] for w in range(a.workers)]
    with ThreadPoolExecutor(a.workers) as pool:
        results = list(pool.map(lambda part: engine_scores(a.engine, a.nodes, part), parts))
    scores = [0] * len(fens)
    for w, r in enumerate(results):
        scores[w::a.workers] = r
    with open(a.out, "w") as f:
        for line, s in zip(lines, scores):
            f.write("%s|%d\n" % (line, s))
    print("%d positions labelled" % len(lines), file=sys.stderr)


if __name__ == "__main__":
    main()
