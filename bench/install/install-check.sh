#!/bin/bash
# The packaged program from a fresh clone of the committed tree: installs into a
# scratch DESTDIR, lists what went where, checks the manual page with groff and
# man, and runs the installed binary's arguments with their exit statuses
# (bench included, about half a minute), then uninstalls; then installs
# under a prefix of its own, moves the clone away and checks that a GUI's
# `uci` loads the strong set and its network from the installed data
# directory.
#
#   bench/install/install-check.sh
#
# Takes about 12 seconds; needs cmake, g++, git, and groff and man
# (groff-base, man-db) for the page's checks (skipped without them).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"

ROOT=$VEK_ROOT
bench_scratch WORK

git clone -q "$ROOT" "$WORK/src"
cd "$WORK/src"
DEST="$WORK/dest"
make install DESTDIR="$DEST" >/dev/null
echo "== installed tree"
(cd "$DEST" && find . -type f | sort)

echo "== manual page"
if command -v groff >/dev/null; then
    groff -ww -man -z doc/vek.6 && echo "groff -ww -man -z: no warnings"
    man -l doc/vek.6 2>&1 >/dev/null | sed 's/^/man: /'
    echo "man -l: $(man -l doc/vek.6 2>/dev/null | wc -l) lines"
else
    echo "groff not installed (Debian: groff-base): page not checked"
fi

VEK="$DEST/usr/local/bin/vek"
echo "== arguments"
cd "$WORK"
for args in --version --help --bogus; do
    set +e
    "$VEK" $args >out 2>err
    status=$?
    set -e
    echo "vek $args: status $status, $(wc -l <out) lines on stdout, $(wc -l <err) on stderr; first: $(head -1 out err | grep -v '^==' | grep . | head -1)"
done
set +e
"$VEK" bench >out 2>err </dev/null
status=$?
set -e
echo "vek bench: status $status, $(grep -o 'Total nodes=[0-9]*' out), $(grep -o 'Nodes per second=[0-9]*' out)"

cd "$WORK/src"
make uninstall DESTDIR="$DEST" >/dev/null
echo "== after uninstall: $(cd "$DEST" && find . -type f | wc -l) files left"

# Installed under a prefix of its own, with the clone (its build and source
# trees) moved away: a GUI's `uci` must find the strong set and its network
# in the installed data directory.
echo "== installed under a prefix, the source tree away"
PREFIX_DIR="$WORK/prefix"
make install PREFIX="$PREFIX_DIR" >/dev/null
mv "$WORK/src" "$WORK/src-away"
mkdir -p "$WORK/gui"
out=$(cd "$WORK/gui" && printf 'uci\nquit\n' | "$PREFIX_DIR/bin/vek")
mv "$WORK/src-away" "$WORK/src"
grep -E '^info string|^option name (Hash|Parameter File|EvalFile) ' <<<"$out" | sed "s|$PREFIX_DIR|PREFIX|g"
found=no
grep -q "^info string Parameter File $PREFIX_DIR/share/vek/strong-net.ini: " <<<"$out" &&
    grep -q "^info string Evaluation: network $PREFIX_DIR/share/vek/vek.vekn " <<<"$out" && found=yes
echo "installed engine: the strong set and its network from the data directory: $found"
(cd "$WORK/src" && make uninstall PREFIX="$PREFIX_DIR" >/dev/null)
[ "$found" = yes ]
