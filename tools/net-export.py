#!/usr/bin/python3
# Writes a trained checkpoint of tools/net-train.py as a VEK network file
# (.vekn): quantised int16 first layer and output weights, int32 output bias,
# CRC-32 at the end. Then checks it: every quantised value inside its integer
# range, a bound on the first layer's sums (int16), and the integer scores of
# the held-out positions against the float model's (mean absolute difference).
# Time: about 5 s. Needs: /usr/bin/python3 with python3-torch and
# python3-numpy (tools/net-make.sh installs them).
#
# usage: net-export.py CHECKPOINT OUT.vekn [--data DIR]
import argparse, os, struct, sys, zlib
import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import importlib.util
_spec = importlib.util.spec_from_file_location('net_train', os.path.join(os.path.dirname(os.path.abspath(__file__)), 'net-train.py'))
nt = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(nt)

QA, SCALE = nt.QA, nt.SCALE


def choose_qb(net):
    """The output layer's scale: as fine as the weights allow while every
    quantised weight stays inside +-127 (so activation times weight fits 16
    bits); never coarser than the trainer's clip assumes (64)."""
    m = float(net.out_w.detach().abs().max())
    return max(nt.QB, min(1023, int(127 / m) if m > 0 else 1023))


def quantise(net, QB):
    ftw = net.ft.weight.detach().double().numpy()[:768]
    ftb = net.ft_bias.detach().double().numpy()
    ow = net.out_w.detach().double().numpy()
    ob = net.out_b.detach().double().numpy()
    q = {'qb': QB, 'ft_w': np.rint(ftw * QA).astype(np.int64), 'ft_b': np.rint(ftb * QA).astype(np.int64),
         'out_w': np.rint(ow * QB).astype(np.int64), 'out_b': np.rint(ob * QA * QB).astype(np.int64)}
    return q


def check_ranges(q):
    ok = True
    for k, lim in (('ft_w', 32767), ('ft_b', 32767), ('out_w', 127), ('out_b', 2 ** 31 - 1)):
        m = int(np.abs(q[k]).max())
        print(f'  max |{k}| = {m} (limit {lim})')
        ok &= m <= lim
    # Loose bound on a first-layer sum: the bias and the 32 largest weights of
    # that unit, whatever squares they belong to.
    top = np.sort(np.abs(q['ft_w']), axis=0)[-32:].sum(0) + np.abs(q['ft_b'])
    print(f'  first-layer sum bound (bias + 32 largest |w| of a unit): {int(top.max())} (int16: 32767)')
    ok &= int(top.max()) <= 32767
    return ok


def write(path, q, hidden, buckets, act):
    head = struct.pack('<4s9I', b'VEKN', 1, 768, hidden, buckets, 1 if act == 'screlu' else 0,
                       QA, q['qb'], SCALE, 0)
    body = (q['ft_w'].astype('<i2').tobytes() + q['ft_b'].astype('<i2').tobytes() +
            q['out_w'].astype('<i2').tobytes() + q['out_b'].astype('<i4').tobytes())
    data = head + body
    crc = zlib.crc32(data) & 0xFFFFFFFF
    with open(path + '.tmp', 'wb') as fh:
        fh.write(data + struct.pack('<I', crc))
    os.replace(path + '.tmp', path)
    return len(data) + 4, crc


def tdiv(a, b):
    """C++ integer division (truncates toward zero) on int64 arrays."""
    q = np.abs(a) // np.abs(b)
    return np.where((a < 0) != (b < 0), -q, q)


def int_scores(q, rec, buckets, act):
    """The integer scores exactly as the file defines them, for many positions at once.
    float64 holds every intermediate sum exactly (all below 2^53)."""
    ftw = torch.from_numpy(np.vstack([q['ft_w'], np.zeros((1, q['ft_w'].shape[1]), np.int64)]).astype(np.float64))
    ftb = torch.from_numpy(q['ft_b'].astype(np.float64))
    ow = torch.from_numpy(q['out_w'].astype(np.float64))
    f, o, b, _, _ = nt.batch_tensors(rec, buckets)
    emb = torch.nn.functional.embedding_bag
    us = emb(f, ftw, mode='sum', padding_idx=768) + ftb
    them = emb(o, ftw, mode='sum', padding_idx=768) + ftb
    accmax = max(float(us.abs().max()), float(them.abs().max()))
    a = torch.clamp(torch.cat([us, them], 1), 0, QA)
    if act == 'screlu':
        a = a * a
    s = (a * ow[b]).sum(1).numpy().astype(np.int64)
    if act == 'screlu':
        s = tdiv(s, np.int64(QA))
    out = s + q['out_b'][b.numpy()]
    return tdiv(out * SCALE, np.int64(QA * q['qb'])), accmax


def record_fen(rec):
    board = ['.'] * 64
    for f in rec['f']:
        if f != nt.PAD:
            rel, t, sq = f // 384, (f % 384) // 64, f % 64
            ch = 'PNBRQK'[t]
            board[sq] = ch if rel == 0 else ch.lower()
    rows = []
    for r in range(7, -1, -1):
        row, empty = '', 0
        for c in board[r * 8:r * 8 + 8]:
            if c == '.':
                empty += 1
            else:
                row += (str(empty) if empty else '') + c
                empty = 0
        rows.append(row + (str(empty) if empty else ''))
    return '/'.join(rows) + ' w - - 0 1'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('checkpoint')
    ap.add_argument('out')
    ap.add_argument('--data', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data-net', 'prep'))
    a = ap.parse_args()
    state = torch.load(a.checkpoint)
    cfg = state['cfg']
    net = nt.Net(cfg['hidden'], cfg['buckets'], cfg['act'])
    net.load_state_dict(state['net'])
    net.eval()
    q = quantise(net, choose_qb(net))
    print(f'{a.checkpoint}: H={cfg["hidden"]} buckets={cfg["buckets"]} {cfg["act"]} K={cfg["K"]} '
          f'lambda={cfg["lam"]} epoch {state["epoch"]}; QA={QA} QB={q["qb"]} SCALE={SCALE}')
    if not check_ranges(q):
        sys.exit('quantised values out of range: not written')
    size, crc = write(a.out, q, cfg['hidden'], cfg['buckets'], cfg['act'])
    print(f'wrote {a.out}: {size} bytes, CRC-32 {crc:08x}')

    val = np.fromfile(os.path.join(a.data, 'val.bin'), dtype=nt.REC)
    diffs, accmax, sq_t, sq_r = [], 0.0, 0.0, 0.0
    K, lam = cfg['K'], cfg['lam']
    with torch.no_grad():
        for i in range(0, len(val), 8192):
            rec = val[i:i + 8192]
            f, o, b, score, result = nt.batch_tensors(rec, cfg['buckets'])
            fl = net(f, o, b).double().numpy() * SCALE
            iq, am = int_scores(q, rec, cfg['buckets'], cfg['act'])
            accmax = max(accmax, am)
            diffs.append(np.abs(iq - fl))
            p = 1 / (1 + np.exp(-iq / K))
            r = result.double().numpy()
            t = lam / (1 + np.exp(-score.double().numpy() / K)) + (1 - lam) * r
            sq_t += ((p - t) ** 2).sum()
            sq_r += ((p - r) ** 2).sum()
    d = np.concatenate(diffs)
    print(f'integer net on the held-out positions: val_target {sq_t / len(d):.5f} val_result {sq_r / len(d):.5f}')
    # The plain reference evaluator must give the same integers: rebuild a FEN
    # of each record (the side to move's view as White to move) and compare.
    spec = importlib.util.spec_from_file_location('net_ref', os.path.join(os.path.dirname(os.path.abspath(__file__)), 'net-ref.py'))
    ref = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(ref)
    rnet = ref.load(a.out)
    sample = val[:: max(1, len(val) // 300)][:300]
    iq, _ = int_scores(q, sample, cfg['buckets'], cfg['act'])
    bad = 0
    for rec, want in zip(sample, iq):
        got = ref.evaluate(rnet, record_fen(rec))[0]
        bad += got != want
    print(f'net-ref.py on {len(sample)} held-out positions: {len(sample) - bad} equal, {bad} different')
    if bad:
        sys.exit('the reference evaluator disagrees')
    print(f'held-out positions: {len(d)}; integer vs float score: mean |diff| {d.mean():.2f} cp, '
          f'95th percentile {np.percentile(d, 95):.2f} cp, max {d.max():.1f} cp; '
          f'largest first-layer sum seen {accmax:.0f}')


if __name__ == '__main__':
    main()
