#!/usr/bin/python3
# Makes the network's training data: reads the Stockfish-scored self-play
# shards (FEN | score | result | bestmove), keeps the quiet positions, encodes
# each as the side to move's 768 piece-square features + score + result, and
# writes one binary file per shard, then a deduplicated, shuffled train.bin
# and a game-separated val.bin (every position of the last shard not seen in
# the others).
# Time: about 20 s on 6 cores for the 9.8M positions (~100,000 lines a second
# per process), merge 5 s. Output: per-shard files of 6.5M kept positions
# (77 bytes each, 501 MB), train.bin of 3.8M distinct positions (69 bytes
# each, 263 MB) and val.bin of 151k (10 MB); with --extra and VEK's 5.4M
# positions 23 s on 12 cores, train.bin of 7.2M positions (495 MB).
# Needs: Debian's /usr/bin/python3 with python3-numpy (comes with python3-torch;
# installed by tools/net-make.sh).
# Resumable: a shard whose .bin exists (and is newer than its source) is
# skipped; a shard is written to .part and renamed when complete, so stopping
# loses at most the shards in progress.
# --extra DIR adds the shards of tools/net-games.py (vekgames-NN.txt, VEK's
# own games scored by stockfish) or of tools/datagen.sh (datagen-S-KKKK.txt,
# VEK's games scored by VEK) to the training positions; the held-out
# positions stay those of the last self-play shard.
#
# usage: net-data.py [--jobs N] [--data DIR] [--extra DIR] [--out DIR] [--max-score CP]
import argparse, hashlib, lzma, multiprocessing as mp, os, sys, time
import numpy as np

# One record: the side to move's features (unused slots = 0xFFFF), score for
# the side to move (cp), result for the side to move *2 (0 loss, 1 draw, 2 win),
# number of pieces, whether any castling right is left (the trainer mirrors
# only positions without, whose value a left-right mirror keeps). The other
# perspective's features follow from these.
REC = np.dtype([('f', '<u2', 32), ('score', '<i2'), ('result', 'u1'), ('n', 'u1'), ('castle', 'u1')])
KEYREC = np.dtype([('key', '<u8'), ('r', REC)])
PAD = 0xFFFF

PIECES = {'P': (0, 0), 'N': (0, 1), 'B': (0, 2), 'R': (0, 3), 'Q': (0, 4), 'K': (0, 5),
          'p': (1, 0), 'n': (1, 1), 'b': (1, 2), 'r': (1, 3), 'q': (1, 4), 'k': (1, 5)}


def _tables():
    def sq_ok(f, r):
        return 0 <= f < 8 and 0 <= r < 8
    knight, king = [], []
    rays = []          # per square: list of rays, each (list of squares, is_diagonal)
    for s in range(64):
        f, r = s & 7, s >> 3
        knight.append([(r + dr) * 8 + f + df for df, dr in
                       ((1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2))
                       if sq_ok(f + df, r + dr)])
        king.append([(r + dr) * 8 + f + df for df in (-1, 0, 1) for dr in (-1, 0, 1)
                     if (df or dr) and sq_ok(f + df, r + dr)])
        rl = []
        for df, dr in ((1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)):
            ray, ff, rr = [], f + df, r + dr
            while sq_ok(ff, rr):
                ray.append(rr * 8 + ff)
                ff += df
                rr += dr
            if ray:
                rl.append((ray, df != 0 and dr != 0))
        rays.append(rl)
    return knight, king, rays


KNIGHT, KING, RAYS = _tables()


def attacked(board, s, by):
    """Is square s attacked by colour `by`? board: 64 entries of (colour, type) or None."""
    for t in KNIGHT[s]:
        p = board[t]
        if p is not None and p[0] == by and p[1] == 1:
            return True
    for t in KING[s]:
        p = board[t]
        if p is not None and p[0] == by and p[1] == 5:
            return True
    f, r = s & 7, s >> 3
    pr = r - 1 if by == 0 else r + 1          # rank a pawn of `by` attacks s from
    if 0 <= pr < 8:
        for pf in (f - 1, f + 1):
            if 0 <= pf < 8:
                p = board[pr * 8 + pf]
                if p is not None and p[0] == by and p[1] == 0:
                    return True
    for ray, diag in RAYS[s]:
        for t in ray:
            p = board[t]
            if p is not None:
                if p[0] == by and (p[1] == 4 or p[1] == (2 if diag else 3)):
                    return True
                break
    return False


def parse_board(placement):
    board = [None] * 64
    r, f = 7, 0
    for ch in placement:
        if ch == '/':
            r -= 1
            f = 0
        elif ch.isdigit():
            f += int(ch)
        else:
            board[r * 8 + f] = PIECES[ch]
            f += 1
    return board


def sqn(name):
    return (ord(name[1]) - 49) * 8 + ord(name[0]) - 97


def features(board, stm):
    """Side to move's feature indices: rel*384 + type*64 + (square, flipped for black)."""
    flip = 0 if stm == 0 else 56
    out = []
    for s in range(64):
        p = board[s]
        if p is not None:
            out.append((0 if p[0] == stm else 384) + p[1] * 64 + (s ^ flip))
    return out


def classify(line, max_score):
    """Returns (reason, None) for a dropped line or ('kept', (key, feats, score, result))."""
    parts = line.split('|')
    if len(parts) != 4:
        return 'malformed', None
    fen = parts[0].split()
    score = int(parts[1])
    result = float(parts[2])
    move = parts[3].strip()
    if abs(score) >= 30000:
        return 'mate score', None
    if abs(score) > max_score:
        return 'large score', None
    board = parse_board(fen[0])
    stm = 0 if fen[1] == 'w' else 1
    ksq = board.index((stm, 5))
    if attacked(board, ksq, 1 - stm):
        return 'in check', None
    if len(move) == 5:
        return 'promotion', None
    fr, to = sqn(move[0:2]), sqn(move[2:4])
    piece = board[fr]
    if board[to] is not None:
        return 'capture', None
    if piece[1] == 0 and (fr & 7) != (to & 7):
        return 'capture', None                      # en passant
    board[to] = piece
    board[fr] = None
    if piece[1] == 5 and abs((fr & 7) - (to & 7)) == 2:    # castling: move the rook too
        rank = fr & 56
        if (to & 7) == 6:
            board[rank + 5], board[rank + 7] = board[rank + 7], None
        else:
            board[rank + 3], board[rank + 0] = board[rank + 0], None
    if attacked(board, board.index((1 - stm, 5)), stm):
        return 'gives check', None
    board[fr] = piece
    board[to] = None
    if piece[1] == 5 and abs((fr & 7) - (to & 7)) == 2:
        board = parse_board(fen[0])
    key = int.from_bytes(hashlib.blake2b(' '.join(fen[0:4]).encode(), digest_size=8).digest(), 'little')
    return 'kept', (key, features(board, stm), score, int(round(result * 2)), fen[2] != '-')


def do_shard(args):
    path, outdir, max_score = args
    name = os.path.basename(path).split('.')[0]
    final = os.path.join(outdir, name + '.bin')
    if os.path.exists(final) and os.path.getmtime(final) >= os.path.getmtime(path):
        return name, None, 0.0
    t0 = time.time()
    counts = {}
    keys, feats, scores, results, ns, castles = [], [], [], [], [], []
    with (lzma.open(path, 'rt') if path.endswith('.xz') else open(path)) as fh:
        for line in fh:
            reason, rec = classify(line, max_score)
            counts[reason] = counts.get(reason, 0) + 1
            if rec is not None:
                key, f, score, result, castle = rec
                castles.append(castle)
                keys.append(key)
                feats.append(f + [PAD] * (32 - len(f)))
                scores.append(score)
                results.append(result)
                ns.append(len(f))
    a = np.zeros(len(keys), dtype=KEYREC)
    a['key'] = np.array(keys, dtype=np.uint64)
    a['r']['f'] = np.array(feats, dtype=np.uint16).reshape(-1, 32)
    a['r']['score'] = scores
    a['r']['result'] = results
    a['r']['n'] = ns
    a['r']['castle'] = castles
    a.tofile(final + '.part')
    os.replace(final + '.part', final)
    return name, counts, time.time() - t0


def merge(outdir, names, val_name, seed):
    t0 = time.time()
    train_parts, val_part = [], None
    for name in names:
        a = np.fromfile(os.path.join(outdir, name + '.bin'), dtype=KEYREC)
        if name == val_name:
            val_part = a
        else:
            train_parts.append(a)
    train = np.concatenate(train_parts)
    total = len(train) + len(val_part)
    _, first = np.unique(train['key'], return_index=True)
    train = train[np.sort(first)]
    _, first = np.unique(val_part['key'], return_index=True)
    val = val_part[np.sort(first)]
    val = val[~np.isin(val['key'], train['key'])]
    rng = np.random.default_rng(seed)
    train = train[rng.permutation(len(train))]
    train['r'].tofile(os.path.join(outdir, 'train.bin'))
    val['r'].tofile(os.path.join(outdir, 'val.bin'))
    dt = time.time() - t0
    print(f'merge: {total} kept lines -> {len(train)} distinct training positions, '
          f'{len(val)} held-out positions ({val_name}, none of them in training) in {dt:.1f} s')
    for f in ('train.bin', 'val.bin'):
        p = os.path.join(outdir, f)
        print(f'  {p}: {os.path.getsize(p) / 1e6:.1f} MB ({REC.itemsize} bytes a position)')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--jobs', type=int, default=6)
    ap.add_argument('--data', default=None)
    ap.add_argument('--extra', default=None, help='folder of vekgames-NN.txt (tools/net-games.py) or datagen-S-KKKK.txt (tools/datagen.sh) shards')
    ap.add_argument('--out', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data-net', 'prep'))
    ap.add_argument('--max-score', type=int, default=3000)
    ap.add_argument('--seed', type=int, default=30)
    a = ap.parse_args()
    if a.data is None:
        base = os.environ.get('VEK_DATA') or os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'shared', 'data')
        a.data = os.path.join(base, 'selfplay')
    if not 2 <= a.jobs <= 15:
        sys.exit('--jobs must be 2..15')
    os.makedirs(a.out, exist_ok=True)
    shards = sorted(f for f in os.listdir(a.data) if f.startswith('selfplay-') and f.endswith('.txt.xz'))
    if not shards:
        sys.exit(f'no shards in {a.data}')
    paths = [os.path.join(a.data, s) for s in shards]
    if a.extra:
        extra = sorted(f for f in os.listdir(a.extra)
                       if f.startswith(('vekgames-', 'datagen-')) and f.endswith('.txt'))
        if not extra:
            sys.exit(f'no vekgames-NN.txt or datagen-S-KKKK.txt shards in {a.extra}')
        # after the self-play training shards (a repeated position keeps their labels),
        # before the last, which stays the held-out shard
        paths = paths[:-1] + [os.path.join(a.extra, s) for s in extra] + paths[-1:]
    names = [os.path.basename(p).split('.')[0] for p in paths]
    t0 = time.time()
    totals, lines_done = {}, 0
    todo = [(p, a.out, a.max_score) for p in paths]
    done = sum(os.path.exists(os.path.join(a.out, n + '.bin')) for n in names)
    print(f'{len(paths)} shards, {done} already encoded, {a.jobs} processes')
    with mp.Pool(a.jobs) as pool:
        for name, counts, dt in pool.imap_unordered(do_shard, todo):
            if counts is None:
                continue
            n = sum(counts.values())
            lines_done += n
            for k, v in counts.items():
                totals[k] = totals.get(k, 0) + v
            el = time.time() - t0
            print(f'{name}: {n} lines, {counts.get("kept", 0)} kept, {n / dt:.0f} lines/s in this process; '
                  f'overall {lines_done / el:.0f} lines/s, {el:.0f} s', flush=True)
    if lines_done:
        print(f'encoded {lines_done} lines in {time.time() - t0:.1f} s on {a.jobs} processes')
        for k in sorted(totals, key=lambda k: -totals[k]):
            print(f'  {k}: {totals[k]} ({100 * totals[k] / lines_done:.1f}%)')
    merge(a.out, names, names[-1], a.seed)


if __name__ == '__main__':
    main()
