#!/usr/bin/python3
# Makes training positions from VEK's own games: VEK plays itself (the
# network set, a fixed node count a move) from short random openings, and
# Debian's stockfish scores every position at 5,000 nodes, as in the
# self-play data. Lines are written in the self-play format
# (FEN | score | result | bestmove, stockfish's best move) so that
# tools/net-data.py --extra reads them like any shard.
# Time: about 60-100 positions a second per process (one VEK and one
# stockfish each), so 10 processes make about 3 million positions an hour.
# Needs: /usr/games/stockfish (Debian's stockfish) and a built VEK.
# Resumable: each process appends whole games to its own shard
# (vekgames-NN.txt) and counts what is there when started again; stop it
# at any time and at most the games in progress are lost.
#
# usage: net-games.py --out DIR [--jobs N] [--positions N] [--vek BINARY]
#                     [--ini FILE] [--nodes N] [--sf-nodes N] [--seed S]
import argparse, multiprocessing as mp, os, random, shutil, subprocess, sys, tempfile, time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')


class Engine:
    def __init__(self, cmd, cwd=None):
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=cwd,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def send(self, s):
        self.p.stdin.write(s + '\n')

    def until(self, word):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError('engine ended')
            line = line.rstrip('\n')
            lines.append(line)
            if line.startswith(word):
                return lines

    def quit(self):
        try:
            self.send('quit')
            self.p.wait(timeout=5)
        except Exception:
            self.p.kill()


def search(eng, moves, nodes):
    """Best move and score (side to move, cp; mates as +-(32000 - n)) after a node-limited search."""
    eng.send('position startpos' + (' moves ' + ' '.join(moves) if moves else ''))
    eng.send(f'go nodes {nodes}')
    lines = eng.until('bestmove')
    score = None
    for line in lines:
        if line.startswith('info') and ' score ' in line:
            w = line.split()
            i = w.index('score')
            if w[i + 1] == 'cp':
                score = int(w[i + 2])
            elif w[i + 1] == 'mate':
                n = int(w[i + 2])
                score = 32000 - n if n > 0 else -(32000 + n)
    best = lines[-1].split()[1]
    return best, score


def fen_and_moves(sf, moves):
    sf.send('position startpos' + (' moves ' + ' '.join(moves) if moves else ''))
    sf.send('d')
    fen = None
    for line in sf.until('Checkers'):
        if line.startswith('Fen: '):
            fen = line[5:].strip()
    sf.send('go perft 1')
    legal = [l.split(':')[0] for l in sf.until('Nodes searched') if ':' in l and not l.startswith('Nodes')]
    return fen, legal


def insufficient(fen):
    pieces = [c for c in fen.split()[0] if c.isalpha() and c not in 'kK']
    return not pieces or (len(pieces) == 1 and pieces[0] in 'nNbB')


def play_game(vek, sf, rng, a):
    """One game; returns [(fen, score, bestmove)], result for White (1, 0.5, 0) or None if refused."""
    moves = []
    for _ in range(rng.randint(a.random_min, a.random_max)):
        _, legal = fen_and_moves(sf, moves)
        if not legal:
            return None, None
        moves.append(rng.choice(legal))
    _, s = search(sf, moves, a.sf_nodes)
    if s is None or abs(s) > a.open_limit:
        return None, None
    rows, seen, run, result = [], {}, 0, None
    vek.send('ucinewgame')
    vek.send('isready')
    vek.until('readyok')
    nodes = rng.randint(a.nodes // 2, a.nodes * 3 // 2)
    while result is None:
        fen, legal = fen_and_moves(sf, moves)
        f = fen.split()
        white = f[1] == 'w'
        if not legal:
            _, s = search(sf, moves, 1)
            result = (0.0 if white else 1.0) if s is not None and s < 0 and abs(s) > 30000 else 0.5
            break
        key = ' '.join(f[:4])
        seen[key] = seen.get(key, 0) + 1
        if seen[key] >= 3 or int(f[4]) >= 100 or insufficient(fen) or len(moves) >= 400:
            result = 0.5
            break
        best, s = search(sf, moves, a.sf_nodes)
        if s is None:
            s = 0
        rows.append((fen, s, best, white))
        # adjudicated as in the self-play data: 1500 or more for one side six plies running
        ws = s if white else -s
        if ws >= 1500:
            run = run + 1 if run > 0 else 1
        elif ws <= -1500:
            run = run - 1 if run < 0 else -1
        else:
            run = 0
        if run >= 6:
            result = 1.0
            break
        if run <= -6:
            result = 0.0
            break
        mv, _ = search(vek, moves, nodes)
        mv = mv.lower()     # VEK writes promotions in upper case
        if mv not in legal:
            raise RuntimeError(f'VEK played {mv} in {fen} after startpos moves {" ".join(moves)}')
        moves.append(mv)
    out = []
    for fen, s, best, white in rows:
        r = result if white else 1.0 - result
        out.append(f'{fen} | {s} | {r:g} | {best}')
    return out, result


def worker(args):
    idx, a = args
    path = os.path.join(a.out, f'vekgames-{idx + 1:02d}.txt')
    have = 0
    if os.path.exists(path):
        with open(path) as fh:
            have = sum(1 for _ in fh)
    if have >= a.positions:
        return idx, 0, 0
    rng = random.Random(a.seed * 1000 + idx * 7919 + have)
    # VEK logs every line to logfile.txt where it runs: a folder of its own,
    # with the log sent nowhere, or a long run leaves gigabytes behind.
    scratch = tempfile.mkdtemp(prefix='vek-net-games-')
    os.symlink(os.devnull, os.path.join(scratch, 'logfile.txt'))
    vek = Engine([a.vek], cwd=scratch)
    vek.send('uci')
    vek.until('uciok')
    vek.send('setoption name Hash value 16')
    if a.ini:
        vek.send(f'setoption name Parameter File value {a.ini}')
    sf = Engine(['/usr/games/stockfish'])
    sf.send('uci')
    sf.until('uciok')
    sf.send('setoption name Threads value 1')
    sf.send('setoption name Hash value 16')
    made, games, t0 = 0, 0, time.time()
    with open(path, 'a') as fh:
        while have + made < a.positions:
            lines, _ = play_game(vek, sf, rng, a)
            if not lines:
                continue
            fh.write('\n'.join(lines) + '\n')
            fh.flush()
            made += len(lines)
            games += 1
            if games % 20 == 0:
                el = time.time() - t0
                print(f'process {idx + 1}: {have + made} positions ({games} games this run, '
                      f'{made / el:.0f} positions/s)', flush=True)
    vek.quit()
    sf.quit()
    shutil.rmtree(scratch, ignore_errors=True)
    return idx, made, games


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', required=True)
    ap.add_argument('--jobs', type=int, default=6)
    ap.add_argument('--positions', type=int, default=300000, help='per process')
    ap.add_argument('--vek', default=os.path.join(ROOT, 'build', 'release', 'vek'))
    ap.add_argument('--ini', default=os.path.join(ROOT, 'params', 'strong-net.ini'))
    ap.add_argument('--nodes', type=int, default=6000, help='VEK nodes a move (each game draws 1/2..3/2 of it)')
    ap.add_argument('--sf-nodes', type=int, default=5000)
    ap.add_argument('--random-min', type=int, default=4)
    ap.add_argument('--random-max', type=int, default=8)
    ap.add_argument('--open-limit', type=int, default=250)
    ap.add_argument('--seed', type=int, default=30)
    a = ap.parse_args()
    if not 2 <= a.jobs <= 15:
        sys.exit('--jobs must be 2..15')
    a.ini = os.path.abspath(a.ini) if a.ini else ''
    os.makedirs(a.out, exist_ok=True)
    t0 = time.time()
    with mp.Pool(a.jobs) as pool:
        total = 0
        for idx, made, games in pool.imap_unordered(worker, [(i, a) for i in range(a.jobs)]):
            total += made
            print(f'process {idx + 1} done: {made} positions in {games} games', flush=True)
    el = time.time() - t0
    print(f'{total} positions in {el:.0f} s ({total / max(el, 1):.0f} positions/s on {a.jobs} processes)')


if __name__ == '__main__':
    main()
