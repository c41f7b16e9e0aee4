#!/usr/bin/python3
# Fits VEK's win-draw-loss model to its own games: the chance that the side
# to move wins, draws or loses, given the search's score s (centipawns, side
# to move) and the material M on the board (pawn 1, knight and bishop 3,
# rook 5, queen 9, both sides, kings not counted):
#
#   m = clamp(M, LO, HI) / HI
#   a(m) = a0 + a1 m + a2 m^2 + a3 m^3     the score that wins half the games
#   b(m) = b0 + b1 m + b2 m^2 + b3 m^3     how fast the chance grows with it
#   win(s)  = 1 / (1 + exp((a - s) / b))
#   loss(s) = win(-s)
#   draw(s) = 1 - win(s) - loss(s)
#
# The eight coefficients are fitted together by maximum likelihood (the mean
# log-loss of the three outcomes) with BFGS; positions of a part of the
# shards are held out to report the fit on games it never saw.
#
# Reads the self-play lines "FEN | score | result | bestmove" (score and
# result for the side to move, result 1, 0.5 or 0), as tools/datagen writes
# them. Prints the data's counts, the coefficients (and the C++ lines that
# carry them), the log-loss on the fitted and the held-out positions, and the
# calibration tables: predicted against observed rates by score and by
# material.
#
# usage: wdl-fit.py [--lo 10] [--hi 78] [--hold-out 4] [--max-score 3000] FILE...
#   --hold-out N   the last N files (sorted by name) are held out of the fit
# Needs Debian's /usr/bin/python3 with python3-numpy.
import argparse, math, sys
import numpy as np

PIECE_VALUE = {'p': 1, 'n': 3, 'b': 3, 'r': 5, 'q': 9}


def read_file(path):
    """Scores, materials, outcomes (2 win, 1 draw, 0 loss) and the games (a
    new game wherever the move number falls) of one file."""
    scores, materials, outcomes = [], [], []
    games = 0
    last_move = 1 << 30
    with open(path) as f:
        for line in f:
            parts = line.split('|')
            if len(parts) < 3:
                continue
            fen = parts[0].split()
            if len(fen) < 6:
                continue
            material = 0
            for c in fen[0]:
                material += PIECE_VALUE.get(c.lower(), 0)
            move = int(fen[5])
            if move < last_move:
                games += 1
            last_move = move
            result = float(parts[2])
            scores.append(int(parts[1]))
            materials.append(material)
            outcomes.append(2 if result > 0.75 else 0 if result < 0.25 else 1)
    return scores, materials, outcomes, games


def polynomial(c, m):
    return ((c[3] * m + c[2]) * m + c[1]) * m + c[0]


def sigmoid(z):
    return 0.5 * (1.0 + np.tanh(0.5 * z))


def probabilities(theta, s, m):
    a = polynomial(theta[0:4], m)
    b = polynomial(theta[4:8], m)
    w = sigmoid((s - a) / b)
    l = sigmoid((-s - a) / b)
    return w, 1.0 - w - l, l, a, b


EPS = 1e-9


def loss_and_gradient(theta, s, m, y, powers):
    """The mean log-loss and its gradient in the eight coefficients."""
    w, d, l, a, b = probabilities(theta, s, m)
    bad = (b <= 1.0) | (a <= 0.0)
    if bad.any():
        return float('inf'), None
    p = np.where(y == 2, w, np.where(y == 1, d, l))
    p = np.maximum(p, EPS)
    loss = -np.mean(np.log(p))
    zw, zl = (s - a) / b, (-s - a) / b
    gw, gl = w * (1 - w), l * (1 - l)
    dw_da, dl_da = -gw / b, -gl / b
    dw_db, dl_db = -gw * zw / b, -gl * zl / b
    dp_da = np.where(y == 2, dw_da, np.where(y == 1, -dw_da - dl_da, dl_da))
    dp_db = np.where(y == 2, dw_db, np.where(y == 1, -dw_db - dl_db, dl_db))
    ga = -dp_da / p
    gb = -dp_db / p
    grad = np.concatenate([powers @ ga, powers @ gb]) / len(s)
    return loss, grad


def bfgs(f, x, iterations=400):
    value, grad = f(x)
    h = np.eye(len(x))
    for it in range(iterations):
        direction = -h @ grad
        if grad @ direction >= 0:
            h = np.eye(len(x))
            direction = -grad
        step = 1.0
        while True:
            nx = x + step * direction
            nv, ng = f(nx)
            if nv <= value + 1e-4 * step * (grad @ direction):
                break
            step *= 0.5
            if step < 1e-12:
                return x, value
        sk, yk = nx - x, ng - grad
        x, value, old, grad = nx, nv, value, ng
        if yk @ sk > 1e-12:
            rho = 1.0 / (yk @ sk)
            i = np.eye(len(x))
            h = (i - rho * np.outer(sk, yk)) @ h @ (i - rho * np.outer(yk, sk)) + rho * np.outer(sk, sk)
        if abs(old - value) < 1e-12 and np.max(np.abs(grad)) < 1e-7:
            break
    return x, value


def log_loss(theta, s, m, y):
    w, d, l, _, _ = probabilities(theta, s, m)
    p = np.where(y == 2, w, np.where(y == 1, d, l))
    return float(-np.mean(np.log(np.maximum(p, EPS))))


def constant_log_loss(y_fit, y):
    rates = np.array([np.mean(y_fit == k) for k in (0, 1, 2)])
    return float(-np.mean(np.log(rates[y])))


def fit(s, m, y, start, free=None):
    """The eight coefficients (only those `free` names move; the rest keep
    their start); the coordinates are scaled so that BFGS starts from a
    Hessian of the right size."""
    free = np.ones(8) if free is None else np.asarray(free, dtype=float)
    scale = 100.0 * free
    base = start * (1 - free)
    powers = np.vstack([m ** k for k in range(4)])

    def f(u):
        value, grad = loss_and_gradient(base + u * scale, s, m, y, powers)
        return value, (grad * scale if grad is not None else np.zeros(8))

    u, _ = bfgs(f, np.where(free > 0, start / 100.0, 0.0))
    return base + u * scale


def per_mille(theta, s, m):
    """The engine's rounding: win and loss rounded, the draw the rest."""
    w, _, l, _, _ = probabilities(theta, s, m)
    W = np.floor(1000 * w + 0.5)
    L = np.floor(1000 * l + 0.5)
    return W, 1000 - W - L, L


def calibration(title, key, edges, labels, theta, s, m, y):
    print(title)
    print("  %-14s %8s   %-17s   %-17s" % ("", "positions", "observed W D L %", "model W D L %"))
    w, d, l, _, _ = probabilities(theta, s, m)
    for lo, hi, label in zip(edges[:-1], edges[1:], labels):
        sel = (key >= lo) & (key < hi)
        n = int(sel.sum())
        if n == 0:
            continue
        ow, od, ol = (100 * np.mean(y[sel] == k) for k in (2, 1, 0))
        pw, pd, pl = 100 * np.mean(w[sel]), 100 * np.mean(d[sel]), 100 * np.mean(l[sel])
        print("  %-14s %8d   %5.1f %5.1f %5.1f   %5.1f %5.1f %5.1f" % (label, n, ow, od, ol, pw, pd, pl))


def main():
    ap = argparse.ArgumentParser(description="Fits VEK's win-draw-loss model to self-play lines.")
    ap.add_argument('--lo', type=int, default=10, help='material below this counts as this')
    ap.add_argument('--hi', type=int, default=78, help='material above this counts as this; m = M / hi')
    ap.add_argument('--hold-out', type=int, default=4, help='the last N files are held out of the fit')
    ap.add_argument('--max-score', type=int, default=3000, help='positions scored beyond this are left out')
    ap.add_argument('files', nargs='+')
    args = ap.parse_args()
    files = sorted(args.files)
    if args.hold_out >= len(files):
        sys.exit("wdl-fit: --hold-out must leave at least one file to fit")
    held = set(files[len(files) - args.hold_out:]) if args.hold_out > 0 else set()

    data = {True: ([], [], []), False: ([], [], [])}
    games = {True: 0, False: 0}
    for path in files:
        sc, ma, ou, g = read_file(path)
        part = path in held
        data[part][0].extend(sc)
        data[part][1].extend(ma)
        data[part][2].extend(ou)
        games[part] += g

    def arrays(part):
        sc, ma, ou = data[part]
        s = np.array(sc, dtype=float)
        M = np.array(ma, dtype=float)
        y = np.array(ou, dtype=int)
        keep = np.abs(s) <= args.max_score
        return s[keep], M[keep], y[keep]

    s, M, y = arrays(False)
    hs, hM, hy = arrays(True)
    if len(s) == 0:
        sys.exit("wdl-fit: no positions read")
    m = np.clip(M, args.lo, args.hi) / args.hi
    hm = np.clip(hM, args.lo, args.hi) / args.hi

    print("fitted: %d files, %d games, %d positions (W %.1f%% D %.1f%% L %.1f%% for the side to move)" %
          (len(files) - len(held), games[False], len(s), 100 * np.mean(y == 2), 100 * np.mean(y == 1),
           100 * np.mean(y == 0)))
    if len(hs):
        print("held out: %d files, %d games, %d positions" % (len(held), games[True], len(hs)))
    print("material: clamped to %d..%d, m = M / %d; %.1f%% of the positions below %d" %
          (args.lo, args.hi, args.hi, 100 * np.mean(M < args.lo), args.lo))

    # First a and b without material (a, b constants), then all eight.
    flat = fit(s, m, y, np.array([150.0, 0, 0, 0, 150.0, 0, 0, 0]), [1, 0, 0, 0, 1, 0, 0, 0])
    theta = fit(s, m, y, flat)

    print()
    print("coefficients (a: the score of a 50%% win chance; b: its spread), m = clamp(M, %d, %d) / %d" %
          (args.lo, args.hi, args.hi))
    print("  a = %s" % ", ".join("%.4f" % c for c in theta[0:4]))
    print("  b = %s" % ", ".join("%.4f" % c for c in theta[4:8]))
    for M0 in (args.lo, 20, 30, 40, 50, 60, 70, args.hi):
        mm = min(max(M0, args.lo), args.hi) / args.hi
        print("  material %2d: a %6.1f  b %6.1f" % (M0, polynomial(theta[0:4], mm), polynomial(theta[4:8], mm)))
    print()
    print("C++:")
    print("    static const double WDL_A[4] = {%s};" % ", ".join("%.4f" % c for c in theta[0:4]))
    print("    static const double WDL_B[4] = {%s};" % ", ".join("%.4f" % c for c in theta[4:8]))
    print("    enum { WDL_MATERIAL_LOW = %d, WDL_MATERIAL_HIGH = %d };" % (args.lo, args.hi))
    print()
    print("log-loss (nats a position)          fitted   held out")
    rows = [("the rates alone (no score)", lambda ss, mm, yy: constant_log_loss(y, yy)),
            ("score only (a %.1f, b %.1f)" % (flat[0], flat[4]), lambda ss, mm, yy: log_loss(flat, ss, mm, yy)),
            ("score and material (the model)", lambda ss, mm, yy: log_loss(theta, ss, mm, yy))]
    for label, f in rows:
        print("  %-32s %.4f   %s" % (label, f(s, m, y), "%.4f" % f(hs, hm, hy) if len(hs) else "-"))
    print()
    cs, cm, cM, cy = (hs, hm, hM, hy) if len(hs) else (s, m, M, y)
    which = "held-out" if len(hs) else "fitted"
    edges = [-1e9, -600, -400, -300, -200, -150, -100, -50, -20, 20, 50, 100, 150, 200, 300, 400, 600, 1e9]
    labels = []
    for lo, hi in zip(edges[:-1], edges[1:]):
        labels.append("< %d" % hi if lo < -1e8 else ">= %d" % lo if hi > 1e8 else "%d..%d" % (lo, hi - 1))
    calibration("calibration by score (%s positions, cp for the side to move)" % which, cs, edges, labels, theta,
                cs, cm, cy)
    print()
    medges = [0, 10, 20, 30, 40, 50, 60, 70, 79]
    mlabels = ["M %d..%d" % (lo, hi - 1) for lo, hi in zip(medges[:-1], medges[1:])]
    sel = (cs >= 50) & (cs < 150)
    calibration("calibration by material, scores 50..149 (%s positions)" % which, cM[sel], medges, mlabels, theta,
                cs[sel], cm[sel], cy[sel])
    print()
    print("the engine's per mille at a few points (W D L)")
    for M0 in (12, 30, 50, 78):
        mm = np.full(1, min(max(M0, args.lo), args.hi) / args.hi)
        row = []
        for sc in (0, 50, 100, 200, 400):
            W, D, L = per_mille(theta, np.full(1, float(sc)), mm)
            row.append("%d: %d %d %d" % (sc, W[0], D[0], L[0]))
        print("  M %2d   %s" % (M0, "   ".join(row)))


if __name__ == '__main__':
    main()
