#!/usr/bin/python3
# Reference evaluator for VEK network files: reads a .vekn file (every check
# of the format: size, magic, version, sizes, CRC-32) and prints the integer
# score of each FEN exactly as the format defines it, in plain Python
# integers, for the engine's numbers to be compared against.
# Time: about 0.5 ms a position (H = 256). Needs: any Python 3 (standard library).
#
# usage: net-ref.py NET.vekn [FEN ...]      (no FEN: one FEN a line on stdin)
#        --verbose prints the piece count, bucket and the raw output too
# Output: one line a position, "SCORE FEN" (centipawns, side to move's view).
import struct, sys, zlib


def tdiv(a, b):
    """C++ integer division: truncates toward zero."""
    q = abs(a) // abs(b)
    return -q if (a < 0) != (b < 0) else q


def load(path):
    with open(path, 'rb') as fh:
        data = fh.read()
    if len(data) < 44:
        raise ValueError(f'{path}: {len(data)} bytes, too short for a header')
    magic, version, inputs, hidden, buckets, act, qa, qb, scale, reserved = struct.unpack('<4s9I', data[:40])
    if magic != b'VEKN':
        raise ValueError(f'{path}: not a VEK network (magic {magic!r})')
    if version != 1:
        raise ValueError(f'{path}: version {version}, only 1 is known')
    if inputs != 768:
        raise ValueError(f'{path}: {inputs} inputs, only 768 is known')
    if hidden % 32 or not 32 <= hidden <= 1024:
        raise ValueError(f'{path}: hidden size {hidden} is not a multiple of 32 in 32..1024')
    if not 1 <= buckets <= 8:
        raise ValueError(f'{path}: {buckets} output buckets, not 1..8')
    if act not in (0, 1):
        raise ValueError(f'{path}: unknown activation {act}')
    if not (1 <= qa <= 1023 and 1 <= qb <= 1023 and 1 <= scale <= 10000):
        raise ValueError(f'{path}: QA {qa}, QB {qb} or SCALE {scale} out of range')
    if reserved != 0:
        raise ValueError(f'{path}: reserved field is {reserved}, not 0')
    want = 40 + 2 * 768 * hidden + 2 * hidden + 2 * buckets * 2 * hidden + 4 * buckets + 4
    if len(data) != want:
        raise ValueError(f'{path}: {len(data)} bytes, the header\'s sizes make {want}')
    crc, = struct.unpack('<I', data[-4:])
    if zlib.crc32(data[:-4]) & 0xFFFFFFFF != crc:
        raise ValueError(f'{path}: checksum {crc:08x} does not match {zlib.crc32(data[:-4]) & 0xFFFFFFFF:08x}')
    pos = 40

    def take(fmt, count):
        nonlocal pos
        size = struct.calcsize('<' + fmt) * count
        vals = struct.unpack_from(f'<{count}{fmt}', data, pos)
        pos += size
        return list(vals)

    ftw = take('h', 768 * hidden)
    net = {'hidden': hidden, 'buckets': buckets, 'act': act, 'qa': qa, 'qb': qb, 'scale': scale,
           'ft_w': [ftw[i * hidden:(i + 1) * hidden] for i in range(768)],
           'ft_b': take('h', hidden)}
    ow = take('h', buckets * 2 * hidden)
    net['out_w'] = [ow[b * 2 * hidden:(b + 1) * 2 * hidden] for b in range(buckets)]
    net['out_b'] = take('i', buckets)
    return net


PIECES = 'PNBRQK'


def parse_fen(fen):
    """Returns the list of (colour, type, square) and the side to move (0 white, 1 black)."""
    fields = fen.split()
    pieces, rank, file = [], 7, 0
    for ch in fields[0]:
        if ch == '/':
            rank -= 1
            file = 0
        elif ch.isdigit():
            file += int(ch)
        else:
            pieces.append((0 if ch.isupper() else 1, PIECES.index(ch.upper()), rank * 8 + file))
            file += 1
    return pieces, (0 if fields[1] == 'w' else 1)


def accumulator(net, pieces, p):
    acc = list(net['ft_b'])
    for c, t, s in pieces:
        sq = s if p == 0 else s ^ 56
        rel = 0 if c == p else 1
        row = net['ft_w'][rel * 384 + t * 64 + sq]
        for i in range(net['hidden']):
            acc[i] += row[i]
    for v in acc:
        if not -32768 <= v <= 32767:
            raise ValueError(f'first-layer sum {v} leaves int16')
    return acc


def evaluate(net, fen):
    pieces, stm = parse_fen(fen)
    H, B, qa = net['hidden'], net['buckets'], net['qa']
    us, them = accumulator(net, pieces, stm), accumulator(net, pieces, 1 - stm)
    n = len(pieces)
    b = min(B - 1, (n - 2) * B // 32)
    w = net['out_w'][b]
    s = 0
    for i in range(H):
        x, y = min(max(us[i], 0), qa), min(max(them[i], 0), qa)
        if net['act'] == 1:
            x, y = x * x, y * y
        s += x * w[i] + y * w[H + i]
    out = (tdiv(s, qa) if net['act'] == 1 else s) + net['out_b'][b]
    return tdiv(out * net['scale'], qa * net['qb']), n, b, out


def main():
    args = [a for a in sys.argv[1:] if a != '--verbose']
    verbose = len(args) != len(sys.argv) - 1
    if not args:
        sys.exit('usage: net-ref.py NET.vekn [--verbose] [FEN ...]')
    try:
        net = load(args[0])
    except (OSError, ValueError) as e:
        sys.exit(str(e))
    fens = args[1:] or [l.strip() for l in sys.stdin if l.strip()]
    for fen in fens:
        score, n, b, out = evaluate(net, fen)
        if verbose:
            print(f'{score} {fen} (pieces {n}, bucket {b}, out {out})')
        else:
            print(f'{score} {fen}')


if __name__ == '__main__':
    main()
