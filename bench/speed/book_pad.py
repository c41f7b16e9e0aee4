#!/usr/bin/env python3
"""Pads a book with random positions to a given number of records, keeping
its own: for the cost of a probe in a large book.

    book_pad.py vek|polyglot IN.bin OUT.bin RECORDS

vek: IN is a table written by bookc; OUT is a table of RECORDS slots holding
IN's records and random ones (three quarters full, as bookc writes them).
polyglot: OUT holds IN's entries and random ones, RECORDS in all, sorted by
key as the format wants.
Run by bench/speed/book.sh; takes seconds for a 64 MB book. Needs python3.
"""
import random
import struct
import sys

kind, src, dst, total = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
data = open(src, 'rb').read()
rng = random.Random(1)
if kind == 'vek':
    own = [data[i:i + 16] for i in range(0, len(data), 16) if data[i:i + 8] != b'\0' * 8]
    # bookc's table: records + records / 3 + 1 slots.
    records = (total - 1) * 3 // 4
    table = bytearray(16 * total)
    used = bytearray(total)

    def put(record):
        at = struct.unpack_from('<Q', record)[0] % total
        while used[at]:
            at = (at + 1) % total
        used[at] = 1
        table[16 * at:16 * at + 16] = record

    for r in own:
        put(r)
    for _ in range(records - len(own)):
        key = rng.getrandbits(64) or 1
        put(struct.pack('<QhhhH', key, rng.randint(1, 50), rng.randint(0, 50), rng.randint(0, 50), 0))
    open(dst, 'wb').write(table)
else:
    entries = [data[i:i + 16] for i in range(0, len(data), 16)]
    for _ in range(total - len(entries)):
        origin = rng.randrange(64)
        target = (origin + 1 + rng.randrange(63)) % 64
        entries.append(struct.pack('>QHHI', rng.getrandbits(64), origin << 6 | target, rng.randint(1, 999), 0))
    entries.sort(key=lambda e: e[:8])
    open(dst, 'wb').write(b''.join(entries))
