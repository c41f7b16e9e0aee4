# A timed game between two engines over the xboard protocol, refereed here as
# a GUI would: each side's clock, "time"/"otim" before every move. Prints, for
# White's moves, whether the book gave the move, the wall time from the move
# sent to the answer, the engine's soft limit and the clock left.
#
#   book_clock.py vek workdir white_book black_book plies base_ms [show]
#
# A book of "-" is none; with "show" every line both engines print is listed.
#
# Run by bench/speed/book.sh; a game of `plies` moves at `base_ms` a side, a minute
# or two. Needs python3.
import queue, re, subprocess, sys, threading, time

def engine(cmd, cwd, setup):
    p = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    q = queue.Queue()
    def pump():
        for line in p.stdout:
            q.put(line.rstrip("\n"))
        q.put(None)
    threading.Thread(target=pump, daemon=True).start()
    for line in setup:
        p.stdin.write(line + "\n")
    p.stdin.flush()
    return p, q

def send(p, line):
    p.stdin.write(line + "\n")
    p.stdin.flush()

def wait_move(q, timeout):
    lines, end = [], time.time() + timeout
    while True:
        line = q.get(timeout=max(0.01, end - time.time()))
        if line is None:
            raise SystemExit("engine ended")
        lines.append(line)
        if line.startswith("move "):
            return line[5:].strip(), lines

def main():
    vek, cwd, white_book, black_book = sys.argv[1:5]
    plies, base_ms = int(sys.argv[5]), int(sys.argv[6])
    show = len(sys.argv) > 7 and sys.argv[7] == "show"
    minutes = base_ms // 60000
    seconds = (base_ms // 1000) % 60
    level = "level 0 %d:%02d 0" % (minutes, seconds)
    def setup(book):
        return ([] if book == "-" else ["bookl " + book]) + ["xboard", "protover 2", "new", "easy", level, "post"]
    white_setup, black_setup = setup(white_book), setup(black_book)
    w, wq = engine([vek], cwd, white_setup)
    b, bq = engine([vek], cwd, black_setup)
    clock = [base_ms, base_ms]
    rows = []
    last = None
    for ply in range(plies):
        side = ply % 2
        p, q = (w, wq) if side == 0 else (b, bq)
        send(p, "time %d" % (clock[side] // 10))
        send(p, "otim %d" % (clock[1 - side] // 10))
        start = time.time()
        send(p, "go" if ply == 0 else last)
        move, lines = wait_move(q, clock[side] / 1000 + 5)
        spent = int((time.time() - start) * 1000)
        if show:
            for l in lines:
                if not l.startswith(("feature", "Trying", "(vek)")):
                    print("%s> %s" % ("White" if side == 0 else "Black", l))
        clock[side] -= spent
        if side == 0:
            from_book = any(l.startswith("0 0 0 0 (") for l in lines)
            soft = ""
            for l in lines:
                m = re.match(r"Time: \(us=(\S+) them=(\S+)\) soft=(\S+) hard=(\S+)", l)
                if m:
                    soft = m.group(3)
            rows.append((ply // 2 + 1, move, "book" if from_book else "search", spent, soft, clock[0]))
        last = move
        if clock[side] < 0:
            print("side %d lost on time at ply %d" % (side, ply + 1))
            break
    for p in (w, b):
        send(p, "quit")
        p.wait(timeout=10)
    print("%4s %-8s %-7s %8s %9s %10s" % ("move", "played", "from", "wall ms", "soft s", "clock ms"))
    for r in rows:
        print("%4d %-8s %-7s %8d %9s %10d" % r)

main()
