#!/usr/bin/env python3
"""Replays VEK's won-looking threefold draws with the table it had in play.

    bench/matches/repetition_replay.py [--jobs N] [--movetime MS] [--before K] [--margin CP]
                               [--depth D] [--stockfish PATH] [--scores FILE]
                               ENGINE INI PGN...

PGN holds refereed games (bench/match.sh's games.pgn); the player whose name
starts with "vek" is VEK. For every game that ended in a threefold
repetition, the deciding move is VEK's move that made the third occurrence,
or the VEK move just before the opponent's move that made it. Stockfish to
depth D (16) scores the position before it; those where VEK stands above
MARGIN centipawns (150) are replayed: ENGINE (a VEK binary) with INI as its
VEK.ini is started over UCI, given `ucinewgame`, then searches the positions
before its K (8) previous moves of the game, MS (300) milliseconds each, so
that its table holds what it held in play, and then the deciding position.
The move it chooses there walks into the repetition when it makes a third
occurrence or lets the opponent make one with a reply. Prints one line a
replayed game and the count walked into. Stockfish's scores are kept in
FILE (default: none) so that a second run with another engine reuses them.

Needs python3 and Debian's stockfish. Takes about K x MS a replayed game
plus about a second of Stockfish a candidate, spread over N jobs (2).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor


class Engine:
    def __init__(self, cmd, cwd=None):
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  text=True, bufsize=1, cwd=cwd)

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("engine ended while waiting for " + prefix)
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def close(self):
        try:
            self.send("quit")
            self.p.wait(timeout=5)
        except Exception:
            self.p.kill()


class Stockfish(Engine):
    def __init__(self, path):
        super().__init__([path])
        self.send("uci")
        self.until("uciok")
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value 64")
        self.ready()

    def ready(self):
        self.send("isready")
        self.until("readyok")

    def position(self, moves):
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))

    def fen(self, moves):
        self.position(moves)
        self.send("d")
        for line in self.until("Checkers:"):
            if line.startswith("Fen: "):
                return line[5:]
        raise RuntimeError("no Fen line")

    def legal(self, moves):
        self.position(moves)
        self.send("go perft 1")
        out = self.until("Nodes searched")
        return [l.split(":")[0] for l in out if re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?: ", l)]

    def score(self, moves, depth):
        self.send("ucinewgame")
        self.ready()
        self.position(moves)
        self.send("go depth %d" % depth)
        score = None
        for line in self.until("bestmove"):
            m = re.search(r" score (cp|mate) (-?\d+)", line)
            if m:
                v = int(m.group(2))
                score = v if m.group(1) == "cp" else (10000 if v > 0 else -10000)
        return score


def key_of(fen):
    # Placement, side, castling and en passant: what makes positions the same.
    return " ".join(fen.split()[:4])


def games_of(pgn_files):
    """(white, black, termination, uci moves) of each game, through pgn-extract."""
    games = []
    for path in pgn_files:
        out = subprocess.run(["pgn-extract", "-Wuci", "-w100000", "--nocomments", path], capture_output=True,
                             text=True).stdout
        tags, moves = {}, []
        for line in out.splitlines() + [""]:
            m = re.match(r'^\[(\w+) "(.*)"\]$', line)
            if m:
                if moves:
                    games.append((tags, moves))
                    tags, moves = {}, []
                tags[m.group(1)] = m.group(2)
            elif line.strip():
                # pgn-extract writes promotions in capitals; UCI engines read them in lower case.
                moves += [w.lower() for w in line.split() if re.match(r"^[a-h][1-8][a-h][1-8][qrbnQRBN]?$", w)]
        if moves:
            games.append((tags, moves))
    return games


def deciding_ply(sf, moves, vek_white):
    """Index of VEK's deciding move in moves and the keys of every position, or None."""
    fens = [sf.fen(moves[:k]) for k in range(len(moves) + 1)]
    # Stockfish skips a move it cannot play: the FEN would stand still.
    if any(fens[k] == fens[k - 1] for k in range(1, len(fens))):
        print("a move of the game does not replay; game left out", file=sys.stderr)
        return None, []
    keys = [key_of(f) for f in fens]
    if keys.count(keys[-1]) < 3:
        return None, keys
    last = len(moves) - 1  # the move that made the third occurrence
    vek_moved_last = (last % 2 == 0) == vek_white
    return (last if vek_moved_last else last - 1), keys


def walked_into(sf, moves, keys, ply, move):
    """The move at `ply` makes a threefold or lets the opponent make one."""
    line = moves[:ply] + [move]
    history = keys[:ply + 1]
    after = key_of(sf.fen(line))
    if history.count(after) + 1 >= 3:
        return True
    for reply in sf.legal(line):
        k = key_of(sf.fen(line + [reply]))
        if (history + [after]).count(k) + 1 >= 3:
            return True
    return False


def vek_replay(engine, ini_dir, moves, ply, before, movetime):
    e = Engine([engine], cwd=ini_dir)
    try:
        e.send("uci")
        e.until("uciok")
        e.send("ucinewgame")
        e.send("isready")
        e.until("readyok")
        for k in range(before, -1, -1):
            at = ply - 2 * k
            if at < 0:
                continue
            e.send("position startpos" + (" moves " + " ".join(moves[:at]) if at else ""))
            e.send("go movetime %d" % movetime)
            best = e.until("bestmove")[-1].split()[1]
        return best
    finally:
        e.close()


def main():
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/games"
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--movetime", type=int, default=300)
    ap.add_argument("--before", type=int, default=8)
    ap.add_argument("--margin", type=int, default=150)
    ap.add_argument("--depth", type=int, default=16)
    ap.add_argument("--stockfish", default=shutil.which("stockfish", path=os.environ["PATH"]) or "stockfish")
    ap.add_argument("--scores", default=None)
    ap.add_argument("engine")
    ap.add_argument("ini")
    ap.add_argument("pgn", nargs="+")
    a = ap.parse_args()

    # The engine's scratch directory: the set as its VEK.ini, a network it
    # names by a relative name named by its path beside the set.
    ini_dir = tempfile.mkdtemp(prefix="vek-replay-")
    base = os.path.dirname(os.path.abspath(a.ini))
    with open(a.ini) as f, open(os.path.join(ini_dir, "VEK.ini"), "w") as out:
        for line in f:
            w = line.split()
            if len(w) == 2 and w[0] == "evalfile" and not w[1].startswith("/"):
                line = "evalfile %s/%s\n" % (base, w[1])
            out.write(line)

    scores = {}
    if a.scores and os.path.exists(a.scores):
        with open(a.scores) as f:
            scores = json.load(f)

    games = [g for g in games_of(a.pgn) if g[0].get("Termination", "") == "repetition"]

    def candidate(g):
        tags, moves = g
        vek_white = tags.get("White", "").startswith("vek")
        if not vek_white and not tags.get("Black", "").startswith("vek"):
            return None
        sf = Stockfish(a.stockfish)
        try:
            ply, keys = deciding_ply(sf, moves, vek_white)
            if ply is None or ply < 0:
                return None
            name = "%s/%s" % (tags.get("Event", "?"), tags.get("Round", "?"))
            key = name + " " + " ".join(moves[:ply])
            if key not in scores:
                scores[key] = sf.score(moves[:ply], a.depth)
            s = scores[key]
            if s is None or s <= a.margin:
                return None
            best = vek_replay(os.path.abspath(a.engine), ini_dir, moves, ply, a.before, a.movetime)
            return name, ply, s, moves[ply], best, walked_into(sf, moves, keys, ply, best)
        finally:
            sf.close()

    with ThreadPoolExecutor(max_workers=a.jobs) as pool:
        results = [r for r in pool.map(candidate, games) if r]
    if a.scores:
        with open(a.scores, "w") as f:
            json.dump(scores, f)
    walked = 0
    for name, ply, s, played, best, w in results:
        walked += w
        print("%-60s ply %3d  stockfish %+6d  played %-5s  replayed %-5s  %s" %
              (name, ply + 1, s, played, best, "walks into it" if w else "avoids it"))
    print("threefold draws %d, replayed (VEK above %+d cp) %d, walked into %d" %
          (len(games), a.margin, len(results), walked))
    shutil.rmtree(ini_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
