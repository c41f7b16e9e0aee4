#!/usr/bin/python3
# Trains VEK's evaluation network on the records of tools/net-data.py:
# 768 piece-square inputs per perspective -> H hidden (one shared layer),
# [side to move, other side] -> one output per piece-count bucket.
# Loss: mean squared error in win-probability space against
# lambda * sigmoid(score / K) + (1 - lambda) * result.
# Writes a checkpoint per epoch (RUN/ckpt.pt, RUN/epoch-NNN.pt) and goes on
# from the last one when run again with the same RUN directory.
# Time: 30-60 s an epoch of 3.8M positions for H = 256 on 6 threads (the
# first round: 24 epochs, 12-25 minutes), 55 s an epoch of 7.2M on 12
# threads (the shipped net: 16 epochs, 15 minutes); H = 512 about twice that.
# Needs: Debian's /usr/bin/python3 with python3-torch and python3-numpy
# (tools/net-make.sh installs them with apt-get).
#
# usage: net-train.py --run DIR [--data DIR] [--hidden 256] [--buckets 8]
#        [--act screlu|crelu] [--K 110] [--lam 0.75] [--epochs 10] [--lr 0.001]
#        [--mirror 1] [--threads 6]   (the first round: --epochs 24, the second: --epochs 16)
import argparse, json, math, os, sys, time
import numpy as np
import torch

REC = np.dtype([('f', '<u2', 32), ('score', '<i2'), ('result', 'u1'), ('n', 'u1'), ('castle', 'u1')])
PAD = 0xFFFF
SCALE = 400          # centipawns per unit of network output (the file's SCALE)
QA, QB = 255, 64
# Clip so that the quantised net cannot leave its integer ranges: 32 pieces +
# bias stay inside int16 (33 * 3.875 * 255 = 32607), output weights inside +-127.
FT_CLIP = 3.875
OUT_CLIP = 127 / QB


class Net(torch.nn.Module):
    def __init__(self, hidden, buckets, act):
        super().__init__()
        self.hidden, self.buckets, self.act = hidden, buckets, act
        self.ft = torch.nn.EmbeddingBag(769, hidden, mode='sum', padding_idx=768)
        self.ft_bias = torch.nn.Parameter(torch.zeros(hidden))
        self.out_w = torch.nn.Parameter(torch.empty(buckets, 2 * hidden))
        self.out_b = torch.nn.Parameter(torch.zeros(buckets))
        with torch.no_grad():
            self.ft.weight.uniform_(-1 / math.sqrt(32), 1 / math.sqrt(32))
            self.ft.weight[768].zero_()
            self.ft_bias.uniform_(0.0, 0.5)
            self.out_w.uniform_(-1 / math.sqrt(2 * hidden), 1 / math.sqrt(2 * hidden))

    def forward(self, stm, nstm, bucket):
        us = self.ft(stm) + self.ft_bias
        them = self.ft(nstm) + self.ft_bias
        a = torch.clamp(torch.cat([us, them], 1), 0.0, 1.0)
        if self.act == 'screlu':
            a = a * a
        return (a * self.out_w[bucket]).sum(1) + self.out_b[bucket]

    def clip(self):
        with torch.no_grad():
            self.ft.weight.clamp_(-FT_CLIP, FT_CLIP)
            self.ft.weight[768].zero_()
            self.ft_bias.clamp_(-FT_CLIP, FT_CLIP)
            self.out_w.clamp_(-OUT_CLIP, OUT_CLIP)


def load(path, limit=None):
    a = np.fromfile(path, dtype=REC)
    if limit:
        a = a[:limit]
    return a


def batch_tensors(rec, buckets, mirror=None):
    """Side to move's and other side's feature indices (padding 768), bucket, score, result.
    mirror: a bool per record, whose files are mirrored (a <-> h)."""
    f = torch.from_numpy(rec['f'].astype(np.int64))
    pad = f == PAD
    if mirror is not None:
        f = torch.where(torch.from_numpy(mirror)[:, None] & ~pad, f ^ 7, f)
    # The other side's view: flip the square vertically, swap own/their halves.
    o = f ^ 56
    o = torch.where(o < 384, o + 384, o - 384)
    f = torch.where(pad, torch.full_like(f, 768), f)
    o = torch.where(pad, torch.full_like(o, 768), o)
    n = torch.from_numpy(rec['n'].astype(np.int64))
    b = torch.clamp((n - 2) * buckets // 32, max=buckets - 1)
    score = torch.from_numpy(rec['score'].astype(np.float32))
    result = torch.from_numpy(rec['result'].astype(np.float32)) / 2
    return f, o, b, score, result


def evaluate(net, data, K, lam, batch=65536):
    """Held-out figures: loss on the run's target, on the result alone, on the score alone,
    and the mean absolute difference to Stockfish's score in cp (|score| < 1000)."""
    net.eval()
    tot = np.zeros(4)
    cp_err, cp_n = 0.0, 0
    with torch.no_grad():
        for i in range(0, len(data), batch):
            f, o, b, score, result = batch_tensors(data[i:i + batch], net.buckets)
            out = net(f, o, b)
            p = torch.sigmoid(out * SCALE / K)
            ps = torch.sigmoid(score / K)
            t = lam * ps + (1 - lam) * result
            tot += [((p - t) ** 2).sum().item(), ((p - result) ** 2).sum().item(),
                    ((p - ps) ** 2).sum().item(), 0]
            m = score.abs() < 1000
            cp_err += (out[m] * SCALE - score[m]).abs().sum().item()
            cp_n += int(m.sum())
    net.train()
    n = len(data)
    return {'val_target': tot[0] / n, 'val_result': tot[1] / n, 'val_score': tot[2] / n,
            'val_cp_err': cp_err / max(cp_n, 1)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--run', required=True)
    ap.add_argument('--data', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data-net', 'prep'))
    ap.add_argument('--hidden', type=int, default=256)
    ap.add_argument('--buckets', type=int, default=8)
    ap.add_argument('--act', choices=('crelu', 'screlu'), default='screlu')
    ap.add_argument('--K', type=float, default=110)
    ap.add_argument('--lam', type=float, default=0.75)
    ap.add_argument('--epochs', type=int, default=10)
    ap.add_argument('--batch', type=int, default=16384)
    ap.add_argument('--lr', type=float, default=1e-3)
    ap.add_argument('--lr-end', type=float, default=0.05, help='final lr as a fraction of --lr (cosine)')
    ap.add_argument('--threads', type=int, default=6)
    ap.add_argument('--seed', type=int, default=30)
    ap.add_argument('--limit', type=int, default=0, help='use only the first N training positions')
    ap.add_argument('--mirror', type=int, default=1,
                    help='1: mirror half the positions without castling rights left to right at random')
    a = ap.parse_args()
    torch.set_num_threads(a.threads)
    os.makedirs(a.run, exist_ok=True)
    ck = os.path.join(a.run, 'ckpt.pt')
    t_load = time.time()
    train = load(os.path.join(a.data, 'train.bin'), a.limit or None)
    val = load(os.path.join(a.data, 'val.bin'))
    print(f'{len(train)} training, {len(val)} held-out positions, loaded in {time.time() - t_load:.1f} s', flush=True)

    torch.manual_seed(a.seed)
    cfg = {k: getattr(a, k) for k in ('hidden', 'buckets', 'act', 'K', 'lam', 'epochs', 'batch', 'lr',
                                      'lr_end', 'seed', 'limit', 'mirror')}
    net = Net(a.hidden, a.buckets, a.act)
    opt = torch.optim.Adam(net.parameters(), lr=a.lr)
    start, history = 0, []
    if os.path.exists(ck):
        state = torch.load(ck)
        if state['cfg'] != cfg:
            sys.exit(f'{ck} was made with other settings: {state["cfg"]}')
        net.load_state_dict(state['net'])
        opt.load_state_dict(state['opt'])
        start, history = state['epoch'], state['history']
        print(f'resuming after epoch {start}')
    with open(os.path.join(a.run, 'config.json'), 'w') as fh:
        json.dump(cfg, fh, indent=1)

    steps = len(train) // a.batch
    for epoch in range(start, a.epochs):
        frac = epoch / max(a.epochs - 1, 1)
        lr = a.lr * (a.lr_end + (1 - a.lr_end) * 0.5 * (1 + math.cos(math.pi * frac)))
        for g in opt.param_groups:
            g['lr'] = lr
        rng = np.random.default_rng(a.seed * 1000 + epoch)
        perm = rng.permutation(len(train))
        t0, run_loss = time.time(), 0.0
        for s in range(steps):
            rec = train[perm[s * a.batch:(s + 1) * a.batch]]
            mirror = (rec['castle'] == 0) & (rng.random(len(rec)) < 0.5) if a.mirror else None
            f, o, b, score, result = batch_tensors(rec, a.buckets, mirror)
            target = a.lam * torch.sigmoid(score / a.K) + (1 - a.lam) * result
            p = torch.sigmoid(net(f, o, b) * SCALE / a.K)
            loss = ((p - target) ** 2).mean()
            opt.zero_grad(set_to_none=True)
            loss.backward()
            opt.step()
            net.clip()
            run_loss += loss.item()
            if (s + 1) % 50 == 0:
                el = time.time() - t0
                print(f'  epoch {epoch + 1} step {s + 1}/{steps} loss {run_loss / (s + 1):.5f} '
                      f'{(s + 1) * a.batch / el:.0f} pos/s', flush=True)
        dt = time.time() - t0
        ev = evaluate(net, val, a.K, a.lam)
        ev.update({'epoch': epoch + 1, 'train_loss': run_loss / steps, 'lr': lr, 'seconds': dt,
                   'pos_per_s': steps * a.batch / dt})
        history.append(ev)
        print(f'epoch {epoch + 1}: train {ev["train_loss"]:.5f} val target {ev["val_target"]:.5f} '
              f'result {ev["val_result"]:.5f} score {ev["val_score"]:.5f} cp err {ev["val_cp_err"]:.1f} '
              f'lr {lr:.2e} {dt:.0f} s {ev["pos_per_s"]:.0f} pos/s', flush=True)
        state = {'cfg': cfg, 'net': net.state_dict(), 'opt': opt.state_dict(), 'epoch': epoch + 1,
                 'history': history}
        torch.save(state, ck + '.tmp')
        os.replace(ck + '.tmp', ck)
        torch.save({'cfg': cfg, 'net': net.state_dict(), 'epoch': epoch + 1, 'history': history},
                   os.path.join(a.run, f'epoch-{epoch + 1:03d}.pt'))
    with open(os.path.join(a.run, 'history.json'), 'w') as fh:
        json.dump(history, fh, indent=1)


if __name__ == '__main__':
    main()
