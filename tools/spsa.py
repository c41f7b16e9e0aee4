#!/usr/bin/env python3
"""Fits cells of a parameter set to game results by SPSA.

  tools/spsa.py --set SET --cells CELLS --out DIR [options]

SET is a parameter set (`evalparam N v1 v2 ...` lines, an `evalfile` line),
e.g. params/strong-net.ini. CELLS names the cells to fit, one a line:

  ROW CELL [START] MIN MAX C A

START is the cell's value in SET when left out (or given as "-"); MIN and
MAX bound it; C is the perturbation at round 0 and A the gain (below). All
but C and A are integers, as the cells are. "#" starts a comment.

Round k draws a +-1 for every cell (delta) and plays GAMES games (pairs
from one opening, colours swapped) between the set at theta + c_k*delta and
the set at theta - c_k*delta, each rounded to integers and held in
[MIN, MAX]. With W and L the wins and losses of the plus side,

  theta += a_k / c_k * (W - L) * delta,   c_k = C / (k+1)^0.101,
                                          a_k = A / (ROUNDS/10 + k+1)^0.602

and theta is held in [MIN, MAX] again. (Fishtest writes a cell as its
perturbation c_end and learning rate r_end at the last round N: there
C = c_end * N^0.101 and A = r_end * c_end^2 * (N/10 + N)^0.602.)

DIR (outside the source tree) keeps the run: state.json (rounds done, theta,
the seed, games, W/D/L of the plus side), fitted.ini (SET with the fitted
cells at theta rounded), log.txt (a line per round) and openings.txt. The
state and the fitted set are written whole (a new file renamed over the old)
after every round, so a run that is stopped (Ctrl-C, kill) loses the rounds
in flight only; the same command with the same DIR goes on from there (a
larger --rounds goes on further). Games are played by tools/vek-referee,
each engine on one thread in a scratch folder of its own with the set as its
VEK.ini.

Options:
  --rounds N        rounds in all (10000: 20,000 games at 2 a round)
  --games G         games a round, an even number (2)
  -j J              games played at a time (1); with J above G, J/G rounds
                    are played at once from the same theta
  --tc B+I          seconds a game and a move (5+0.05)
  --depth D         every move at depth D instead of the clocks
  --hash MB         transposition table of each engine (16)
  --openings FILE   openings, a line of coordinate moves each, in order;
                    default: the first 8 plies of the shared engine-games.pgn
                    (each distinct one once, shuffled by the seed; needs
                    pgn-extract), as bench/match.sh makes them
  --seed S          the seed of the perturbations and openings (1)
  --engine PATH     VEK (build/release/vek)
  --referee PATH    the referee (build/release/tools/vek-referee)
  --pgn             keep every game in DIR/games.pgn
  --keep-faults     keep the engines' folders of a game with a fault
                    (DIR/work/ROUND-PAIR-GAME)
"""

import argparse
import fcntl
import json
import math
import os
import random
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALPHA, GAMMA = 0.602, 0.101
# Debian keeps its chess programs (pgn-extract among them) there.
os.environ["PATH"] = os.environ.get("PATH", "") + os.pathsep + "/usr/games"
STATE_VERSION = 1


class Refused(Exception):
    """Input that the run cannot start with: its message says why."""


# ---- input ---------------------------------------------------------------

def read_set(path):
    """The set's lines, and for every row its line number and values."""
    if not os.path.isfile(path):
        raise Refused(f"no parameter set {path}")
    with open(path) as f:
        lines = f.read().splitlines()
    rows = {}
    for i, line in enumerate(lines):
        words = line.split()
        if not words or words[0] != "evalparam":
            continue
        try:
            row = int(words[1])
            values = [int(w) for w in words[2:]]
        except (IndexError, ValueError):
            raise Refused(f"{path}:{i + 1}: an evalparam line wants a row number and integer values: {line}")
        if not values:
            raise Refused(f"{path}:{i + 1}: row {row} has no values")
        if row in rows:
            raise Refused(f"{path}:{i + 1}: row {row} is set twice")
        rows[row] = (i, values)
    if not rows:
        raise Refused(f"{path} has no evalparam lines: not a parameter set")
    return lines, rows


def read_cells(path, rows):
    """The cells to fit: dicts of row, cell, start, min, max, c, a."""
    if not os.path.isfile(path):
        raise Refused(f"no cells file {path}")
    cells, seen = [], set()
    with open(path) as f:
        for n, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].split()
            if not line:
                continue
            where = f"{path}:{n}"
            if len(line) not in (6, 7):
                raise Refused(f"{where}: want ROW CELL [START] MIN MAX C A, not: {raw.strip()}")
            if len(line) == 6:
                line.insert(2, "-")
            try:
                row, cell = int(line[0]), int(line[1])
                start = None if line[2] == "-" else int(line[2])
                lo, hi = int(line[3]), int(line[4])
            except ValueError:
                raise Refused(f"{where}: ROW, CELL, START, MIN and MAX are integers: {raw.strip()}")
            try:
                c, a = float(line[5]), float(line[6])
            except ValueError:
                raise Refused(f"{where}: C and A are numbers: {raw.strip()}")
            if row not in rows:
                raise Refused(f"{where}: row {row} is not in the set")
            size = len(rows[row][1])
            if not 0 <= cell < size:
                raise Refused(f"{where}: row {row} has cells 0..{size - 1}, not {cell}")
            if (row, cell) in seen:
                raise Refused(f"{where}: row {row} cell {cell} is named twice")
            if lo > hi:
                raise Refused(f"{where}: MIN {lo} is above MAX {hi}")
            if lo < -32768 or hi > 32767:
                raise Refused(f"{where}: a cell holds -32768..32767, not {lo}..{hi}")
            if start is None:
                start = rows[row][1][cell]
            if not lo <= start <= hi:
                raise Refused(f"{where}: the start {start} of row {row} cell {cell} is outside {lo}..{hi}")
            if not (c > 0 and a > 0 and math.isfinite(c) and math.isfinite(a)):
                raise Refused(f"{where}: C and A are above 0")
            seen.add((row, cell))
            cells.append({"row": row, "cell": cell, "start": start, "min": lo, "max": hi, "c": c, "a": a})
    if not cells:
        raise Refused(f"{path} names no cell")
    return cells


def cell_name(cell):
    return f"{cell['row']}.{cell['cell']}"


def data_folder():
    if os.environ.get("VEK_DATA"):
        return os.environ["VEK_DATA"]
    for d in (os.path.join(ROOT, "..", "shared", "data"), os.path.join(ROOT, "..", "..", "shared", "data")):
        if os.path.isfile(os.path.join(d, "engine-games.pgn")):
            return os.path.abspath(d)
    raise Refused("engine-games.pgn not found: set VEK_DATA to the shared data folder or give --openings")


def make_openings(args):
    """The openings' lines, in the order the rounds take them."""
    if args.openings:
        if not os.path.isfile(args.openings):
            raise Refused(f"no openings file {args.openings}")
        with open(args.openings) as f:
            lines = [" ".join(l.split()) for l in f if l.strip()]
        if not lines:
            raise Refused(f"{args.openings} has no openings")
        return lines
    pgn = os.path.join(data_folder(), "engine-games.pgn")
    if not shutil.which("pgn-extract"):
        # Installed from Debian as the match scripts do.
        prelude = os.path.join(ROOT, "bench", "prelude.sh")
        subprocess.run(["bash", "-c", '. "$1" && bench_need pgn-extract', "bash", prelude],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not shutil.which("pgn-extract"):
            raise Refused("pgn-extract is missing and could not be installed (apt-get install pgn-extract),"
                          " or give --openings FILE")
    out = subprocess.run(["pgn-extract", "-Wuci", "--notags", "-w1000000", "-s", pgn],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    seen, lines = set(), []
    for line in out.splitlines():
        words = line.split()
        if len(words) > 8:
            o = " ".join(words[:8])
            if o not in seen:
                seen.add(o)
                lines.append(o)
    if not lines:
        raise Refused(f"no openings from {pgn}")
    random.Random(args.seed).shuffle(lines)
    return lines


# ---- files ---------------------------------------------------------------

def write_whole(path, text):
    """Writes a new file beside `path` and renames it over: a reader (or a
    stopped run) sees the old file or the new one, never half of one."""
    d = os.path.dirname(path)
    fd, tmp = tempfile.mkstemp(dir=d, prefix="." + os.path.basename(path) + ".")
    try:
        mask = os.umask(0)
        os.umask(mask)
        os.fchmod(fd, 0o666 & ~mask)
        with os.fdopen(fd, "w") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def set_text(lines, rows, cells, values, set_dir):
    """The set's text with the cells at `values` and a relative evalfile
    named by its path beside the set."""
    out = list(lines)
    changed = {}
    for cell, v in zip(cells, values):
        changed.setdefault(cell["row"], list(rows[cell["row"]][1]))[cell["cell"]] = v
    for row, vals in changed.items():
        out[rows[row][0]] = f"evalparam {row}{'  ' if len(vals) > 1 else ' '}" + " ".join(str(v) for v in vals)
    for i, line in enumerate(out):
        words = line.split()
        if len(words) == 2 and words[0] == "evalfile" and not os.path.isabs(words[1]):
            out[i] = "evalfile " + os.path.join(set_dir, words[1])
    return "\n".join(out) + "\n"


def clamp(x, cell):
    return min(max(x, cell["min"]), cell["max"])


def rounded(x, cell):
    return int(clamp(math.floor(x + 0.5), cell))


# ---- games ---------------------------------------------------------------

class Run:
    def __init__(self, args, cells, lines, rows, openings):
        self.args, self.cells, self.lines, self.rows, self.openings = args, cells, lines, rows, openings
        self.set_dir = os.path.dirname(os.path.abspath(args.set))
        self.procs, self.lock, self.stopping = set(), threading.Lock(), False

    def play(self, k, pair, game, plus_text, minus_text):
        """One game; (score of the plus side or None, fault, seconds)."""
        a = self.args
        g = os.path.join(a.out, "work", f"{k}-{pair}-{game}")
        shutil.rmtree(g, ignore_errors=True)
        plus_white = game == 0
        for side, text in (("w", plus_text if plus_white else minus_text), ("b", minus_text if plus_white else plus_text)):
            os.makedirs(os.path.join(g, side))
            with open(os.path.join(g, side, "VEK.ini"), "w") as f:
                f.write("hash trans 1M\n" + text + (f"hash trans {a.hash}M\n" if a.hash else ""))
        engine = shlex.quote(a.engine)
        opening = self.openings[(k * (a.games // 2) + pair) % len(self.openings)]
        cmd = [a.referee, "--white", engine, "--wdir", os.path.join(g, "w"), "--black", engine,
               "--bdir", os.path.join(g, "b"), "--wname", "plus" if plus_white else "minus",
               "--bname", "minus" if plus_white else "plus", "--opening", opening,
               "--round", f"{k + 1}.{2 * pair + game + 1}", "--event", "spsa"]
        cmd += ["--depth", str(a.depth)] if a.depth else ["--tc", a.tc]
        if a.pgn:
            cmd += ["--pgn", os.path.join(g, "game.pgn")]
        began = time.monotonic()
        with self.lock:
            if self.stopping:
                return None, "stopped", 0.0
            p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                 text=True)
            self.procs.add(p)
        out, err = p.communicate()
        with self.lock:
            self.procs.discard(p)
        seconds = time.monotonic() - began
        # The referee's line: result R plies N fault F reason TEXT.
        words = out.split()
        if len(words) < 6 or words[0] != "result":
            return None, (err.strip() or f"the referee ended with {p.returncode}"), seconds
        result, fault = words[1], words[5]
        score = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}.get(result)
        if score is None:
            return None, f"no result ({out.strip()})", seconds
        if not plus_white:
            score = 1 - score
        pgn = os.path.join(g, "game.pgn")
        if a.pgn and os.path.isfile(pgn):
            with open(pgn) as f, self.lock:
                with open(os.path.join(a.out, "games.pgn"), "a") as all_games:
                    all_games.write(f.read())
        if fault == "none" or not a.keep_faults:
            shutil.rmtree(g, ignore_errors=True)
        return score, fault, seconds

    def stop(self):
        with self.lock:
            self.stopping = True
            for p in self.procs:
                try:
                    p.terminate()  # the referee takes its engines down with it
                except OSError:
                    pass


# ---- the fit -------------------------------------------------------------

def gains(state, cell, k):
    c_k = cell["c"] / (k + 1) ** GAMMA
    a_k = cell["a"] / (state["A"] + k + 1) ** ALPHA
    return c_k, a_k


def perturbation(seed, k, n):
    r = random.Random(f"spsa {seed} {k}")
    return [r.choice((-1, 1)) for _ in range(n)]


def cells_key(cells):
    return [[c["row"], c["cell"], c["min"], c["max"], c["c"], c["a"]] for c in cells]


def hours(seconds):
    if seconds < 90:
        return f"{seconds:.0f} s"
    return f"{seconds / 3600:.1f} h" if seconds >= 3600 else f"{seconds / 60:.0f} min"


def budget_line(state, args, rounds_left):
    games = rounds_left * args.games
    left = f"{rounds_left} round{'s' if rounds_left != 1 else ''} of {args.games}, {games} games to play"
    if state["games"]:
        per_game, how = state["game_seconds"] / state["games"], "measured"
    elif args.depth:
        return f"{left} (the time a game is measured after the first round)"
    else:
        base, _, inc = args.tc.partition("+")
        # Each side spends most of its clock over some 60 moves.
        per_game, how = 2 * (float(base) + 60 * float(inc or 0)), "estimated from the clock"
    span = games * per_game / args.jobs
    return (f"{left}, {per_game:.1f} s a game ({how}), {args.jobs} at a time: about {hours(span)}")


def main(argv):
    p = argparse.ArgumentParser(prog="tools/spsa.py", add_help=False)
    p.add_argument("--set")
    p.add_argument("--cells")
    p.add_argument("--out")
    p.add_argument("--rounds", type=int, default=10000)
    p.add_argument("--games", type=int, default=2)
    p.add_argument("-j", dest="jobs", type=int, default=1)
    p.add_argument("--tc", default="5+0.05")
    p.add_argument("--depth", type=int, default=0)
    p.add_argument("--hash", type=int, default=16)
    p.add_argument("--openings")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--engine", default=os.path.join(ROOT, "build", "release", "vek"))
    p.add_argument("--referee", default=os.path.join(ROOT, "build", "release", "tools", "vek-referee"))
    p.add_argument("--pgn", action="store_true")
    p.add_argument("--keep-faults", action="store_true")
    p.add_argument("-h", "--help", action="store_true")
    args, extra = p.parse_known_args(argv)
    if args.help:
        print(__doc__.strip())
        return 0
    try:
        if extra:
            raise Refused(f"unknown argument {extra[0]} (see --help)")
        for name in ("set", "cells", "out"):
            if not getattr(args, name):
                raise Refused(f"--{name} is missing (see --help)")
        if args.rounds < 1:
            raise Refused("--rounds wants a number of rounds from 1 up")
        if args.games < 2 or args.games % 2:
            raise Refused("--games wants an even number of games a round (pairs with the colours swapped)")
        if args.jobs < 1:
            raise Refused("-j wants a number of games at a time from 1 up")
        if not 0 <= args.depth <= 63:
            raise Refused("--depth wants a depth from 1 to 63")
        if not 0 <= args.hash <= 65536:
            raise Refused("--hash wants megabytes from 0 (the engine's own size) up")
        base, plus, inc = args.tc.partition("+")
        try:
            if float(base) <= 0 or (plus and float(inc) < 0):
                raise ValueError
        except ValueError:
            raise Refused(f"--tc wants SECONDS+INCREMENT, e.g. 5+0.05, not {args.tc}")
        for what, path in (("engine", args.engine), ("referee", args.referee)):
            if not (os.path.isfile(path) and os.access(path, os.X_OK)):
                raise Refused(f"no {what} {path}: build it (make build; cmake --build build/release --target vek-referee)")
        args.engine, args.referee = os.path.abspath(args.engine), os.path.abspath(args.referee)
        lines, rows = read_set(args.set)
        cells = read_cells(args.cells, rows)
        for line in lines:
            w = line.split()
            if len(w) == 2 and w[0] == "evalfile":
                net = w[1] if os.path.isabs(w[1]) else os.path.join(os.path.dirname(os.path.abspath(args.set)), w[1])
                if not os.path.isfile(net):
                    raise Refused(f"{args.set} names the network {w[1]}, which is not at {net}")
        out = os.path.abspath(args.out)
        if out == ROOT or out.startswith(ROOT + os.sep):
            raise Refused(f"{args.out} is inside the source tree: the run's files go outside it")
        if os.path.exists(out) and not os.path.isdir(out):
            raise Refused(f"{args.out} is not a folder")
        args.out = out
        state_path = os.path.join(out, "state.json")
        state = None
        if os.path.isfile(state_path):
            try:
                with open(state_path) as f:
                    state = json.load(f)
            except (OSError, ValueError) as e:
                raise Refused(f"{state_path} cannot be read ({e}): give a new folder")
            if not isinstance(state, dict) or state.get("version") != STATE_VERSION:
                raise Refused(f"{state_path} is from another version of this tool")
            if state["cells"] != cells_key(cells):
                raise Refused(f"{state_path} fits other cells or bounds than {args.cells}: give the cells file it was begun with, or a new folder")
            for key, option, mine in (("games_per_round", "--games", args.games), ("tc", "--tc", args.tc),
                                      ("depth", "--depth", args.depth), ("seed", "--seed", args.seed)):
                if state[key] != mine:
                    raise Refused(f"{state_path} was begun with {option} {state[key]}, not {mine}: give the same, or a new folder")
            if os.path.abspath(args.set) != state["set"]:
                raise Refused(f"{state_path} was begun with the set {state['set']}, not {os.path.abspath(args.set)}")
            try:
                with open(os.path.join(out, "openings.txt")) as f:
                    openings = [l.strip() for l in f if l.strip()]
            except OSError:
                openings = []
            if not openings:
                raise Refused(f"{out}/openings.txt, the run's openings, is missing or empty")
        else:
            openings = make_openings(args)
    except Refused as e:
        print(f"spsa: {e}", file=sys.stderr)
        return 2

    os.makedirs(out, exist_ok=True)
    lock = open(os.path.join(out, "lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        print(f"spsa: another run is using {out}", file=sys.stderr)
        return 2
    if state is None:
        write_whole(os.path.join(out, "openings.txt"), "\n".join(openings) + "\n")
        state = {"version": STATE_VERSION, "set": os.path.abspath(args.set), "cells": cells_key(cells),
                 "games_per_round": args.games, "tc": args.tc, "depth": args.depth, "seed": args.seed,
                 "A": max(1, args.rounds // 10), "rounds": 0, "theta": [float(c["start"]) for c in cells],
                 "games": 0, "wins": 0, "draws": 0, "losses": 0, "faults": 0, "game_seconds": 0.0}
    run = Run(args, cells, lines, rows, openings)
    log = open(os.path.join(out, "log.txt"), "a")

    def say(text):
        print(text, flush=True)
        log.write(text + "\n")
        log.flush()

    def fitted(theta):
        return set_text(lines, rows, cells, [rounded(t, c) for t, c in zip(theta, cells)], run.set_dir)

    done = state["rounds"]
    limit = f"depth {args.depth}" if args.depth else args.tc
    if done >= args.rounds:
        say(f"spsa: {done} rounds already played in {out} (--rounds {args.rounds}); fitted set {out}/fitted.ini")
        return 0
    say(f"spsa: {len(cells)} cells, rounds {done + 1}..{args.rounds} of {args.games} games at {limit}"
        f" (A {state['A']}, seed {args.seed}){', resumed' if done else ''}; in {out}")
    say("budget: " + budget_line(state, args, args.rounds - done))
    write_whole(os.path.join(out, "fitted.ini"), fitted(state["theta"]))

    # A signal stops the run as Ctrl-C does (a background job's SIGINT too).
    def on_signal(sig, frame):
        raise KeyboardInterrupt
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        if sig != signal.SIGHUP or signal.getsignal(sig) != signal.SIG_IGN:  # nohup's wish holds
            signal.signal(sig, on_signal)

    pool = ThreadPoolExecutor(max_workers=args.jobs)
    pending = {}  # future -> round
    rounds = {}   # round -> its perturbation, games left and results
    next_round, failures, played = done, 0, 0
    started = time.monotonic()
    try:
        while done < args.rounds:
            # Keep J games going: a new round starts from the theta of the rounds done so far.
            while next_round < args.rounds and len(pending) < args.jobs:
                k = next_round
                delta = perturbation(args.seed, k, len(cells))
                plus, minus = [], []
                for t, c, d in zip(state["theta"], cells, delta):
                    c_k, _ = gains(state, c, k)
                    plus.append(rounded(t + c_k * d, c))
                    minus.append(rounded(t - c_k * d, c))
                pt, mt = set_text(lines, rows, cells, plus, run.set_dir), set_text(lines, rows, cells, minus, run.set_dir)
                rounds[k] = {"delta": delta, "plus": plus, "minus": minus, "left": args.games, "scores": [],
                             "faults": [], "seconds": 0.0, "began": time.monotonic()}
                for pair in range(args.games // 2):
                    for game in (0, 1):
                        pending[pool.submit(run.play, k, pair, game, pt, mt)] = k
                next_round += 1
            finished, _ = wait(list(pending), timeout=1.0, return_when=FIRST_COMPLETED)
            for fut in finished:
                k = pending.pop(fut)
                score, fault, seconds = fut.result()
                r = rounds[k]
                r["left"] -= 1
                r["seconds"] += seconds
                if score is None:
                    r["failed"] = fault
                else:
                    r["scores"].append(score)
                    if fault != "none":
                        r["faults"].append(fault)
            # Rounds are taken in order; one whose referee failed is played again.
            while done in rounds and rounds[done]["left"] == 0:
                r = rounds.pop(done)
                if "failed" in r:
                    failures += 1
                    say(f"round {done + 1}: a game had no result ({r['failed']}); the round is played again")
                    if failures >= 3:
                        raise RuntimeError(f"three rounds in a row without results, the last: {r['failed']}")
                    # Rounds started after it are dropped and started again from it.
                    for f in list(pending):
                        f.cancel()
                    while pending:
                        w2, _ = wait(list(pending), return_when=FIRST_COMPLETED)
                        for f in w2:
                            pending.pop(f, None)
                    rounds.clear()
                    next_round = done
                    break
                failures = 0
                w = sum(1 for s in r["scores"] if s == 1)
                l = sum(1 for s in r["scores"] if s == 0)
                d_ = len(r["scores"]) - w - l
                theta = []
                for t, c, dl in zip(state["theta"], cells, r["delta"]):
                    c_k, a_k = gains(state, c, done)
                    theta.append(clamp(t + a_k / c_k * (w - l) * dl, c))
                state["theta"] = theta
                state["rounds"] = done + 1
                state["games"] += len(r["scores"])
                state["wins"] += w
                state["draws"] += d_
                state["losses"] += l
                state["faults"] += len(r["faults"])
                state["game_seconds"] += r["seconds"]
                write_whole(os.path.join(out, "fitted.ini"), fitted(theta))
                write_whole(state_path, json.dumps(state, indent=1) + "\n")
                done += 1
                cells_text = " ".join(f"{cell_name(c)}={t:.2f}" for c, t in zip(cells, theta))
                say(f"round {done}/{args.rounds}: plus +{w} ={d_} -{l}"
                    f"{' faults ' + ','.join(r['faults']) if r['faults'] else ''}, {r['seconds'] / args.games:.1f} s a game,"
                    f" round in {time.monotonic() - r['began']:.1f} s;"
                    f" all +{state['wins']} ={state['draws']} -{state['losses']}; theta {cells_text}")
                played += 1
                if (played == 1 or done % 100 == 0) and done < args.rounds:
                    say("budget: " + budget_line(state, args, args.rounds - done))
    except KeyboardInterrupt:
        run.stop()
        pool.shutdown(wait=True, cancel_futures=True)
        if not args.keep_faults:
            shutil.rmtree(os.path.join(out, "work"), ignore_errors=True)
        say(f"spsa: stopped after round {state['rounds']}; the same command goes on from round {state['rounds'] + 1}")
        return 130
    except RuntimeError as e:
        run.stop()
        pool.shutdown(wait=True, cancel_futures=True)
        say(f"spsa: {e}")
        return 1
    pool.shutdown(wait=True)
    say(f"spsa: {done} rounds, {state['games']} games (plus +{state['wins']} ={state['draws']} -{state['losses']},"
        f" {state['faults']} faults) in {hours(time.monotonic() - started)}; fitted set {out}/fitted.ini")
    shutil.rmtree(os.path.join(out, "work"), ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
