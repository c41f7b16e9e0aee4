# Counts, straight from a PGN's text, the moves played in the start position
# and after 1.e4, with the games won, lost and drawn by the side that played
# them, and prints them as bookp does for the moves that pass the filters.
#
# Run by bench/speed/book.sh; takes a second. Needs python3.
import re, sys
pgn, min_play, win_percent = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
text = open(pgn, encoding="latin-1").read()
games = re.split(r"\n(?=\[Event )", text)
first, reply = {}, {}
for g in games:
    m = re.search(r'\[Result "([^"]*)"\]', g)
    if not m or "[FEN " in g or m.group(1) not in ("1-0", "0-1", "1/2-1/2"):
        continue
    result = m.group(1)
    body = re.sub(r"\{[^}]*\}", " ", g.split("\n\n", 1)[1] if "\n\n" in g else "")
    moves = [t for t in body.split() if not re.match(r"^\d+\.+$", t) and t not in ("1-0", "0-1", "1/2-1/2", "*")]
    moves = [re.sub(r"^\d+\.+", "", t) for t in moves]
    moves = [re.sub(r"[+#!?]+$", "", t) for t in moves if t]
    def add(table, move, mover):
        w, l, d = table.get(move, (0, 0, 0))
        if result == "1/2-1/2": d += 1
        elif (result == "1-0") == (mover == 0): w += 1
        else: l += 1
        table[move] = (w, l, d)
    if moves:
        add(first, moves[0], 0)
        if moves[0] == "e4" and len(moves) > 1:
            add(reply, moves[1], 1)
for title, table in (("start position", first), ("after 1.e4", reply)):
    print(title)
    for move, (w, l, d) in sorted(table.items(), key=lambda kv: -sum(kv[1])):
        g = w + l + d
        kept = g >= min_play and (w + d // 2) * 100 // g > win_percent
        note = "" if kept else "  (filtered out)"
        print("  %s: games=%d winp=%.1f%%%s" % (move, g, (2 * w + d) * 100.0 / g * 0.5, note))
