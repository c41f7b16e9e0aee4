# The start every bench script and every maker of a shipped set shares:
# sourced (bash), never run. From a script one folder below bench/ or in tools/:
#
#   . "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"          bench/KIND/script.sh
#   . "$(dirname "${BASH_SOURCE[0]}")/../bench/prelude.sh"    tools/script.sh
#
# It sets VEK_ROOT (the checkout the script belongs to, found from this
# file's own place, so scripts run from anywhere), VEK_BENCH (its bench/),
# VEK_RELEASE (build/release) and puts /usr/games, where Debian keeps its
# engines, on PATH. It leaves the shell's options (set -e ...) to the script.
#
#   bench_build [TARGET...]    builds build/release: the engine and its library
#                              through `make build` (which also installs
#                              libfathom-dev), then the TARGETs that build only
#                              on request (vek-referee, vek-fit); "vek" among
#                              them asks for the engine too. BUILD_JOBS
#                              compilers at a time (default: every core).
#   bench_engine               prints the VEK binary to measure: VEK_BINARY when
#                              set (a copy kept aside), else build/release/vek,
#                              built first
#   bench_compile OUT SRC...   a bench program against the engine's headers
#                              (g++ -O3, C++20); extra g++ arguments follow SRC
#   bench_need CMD [PACKAGE]   the Debian PACKAGE (default CMD) installed when the
#                              command CMD (or, when CMD starts with "/", that
#                              file) is missing; fails when it cannot be had
#   bench_install PACKAGE...   apt-get install, with sudo when not root and an
#                              update when the lists are stale; retried while
#                              another developer holds the package lock
#   bench_data [FILE]          prints the shared data folder that holds FILE
#                              (default engine-games.pgn): VEK_DATA when set,
#                              else shared/data one or two folders above the
#                              checkout
#   bench_scratch VAR          a fresh scratch folder in VAR, removed on exit
#   bench_on_exit COMMAND      COMMAND (a line of shell) run on exit, the last
#                              registered first, before the scratch folders go
#
# A script that is stopped (Ctrl-C, kill) still runs what it registered.

VEK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VEK_BENCH=$VEK_ROOT/bench
VEK_RELEASE=$VEK_ROOT/build/release
export PATH=$PATH:/usr/games

bench_build() {
    local jobs=${BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)} engine=0 extra=() t
    for t in "$@"; do
        if [ "$t" = vek ]; then engine=1; else extra+=("$t"); fi
    done
    if [ $engine = 1 ] || [ $# -eq 0 ]; then
        make -C "$VEK_ROOT" --no-print-directory build JOBS="$jobs" >/dev/null || return 1
    else
        cmake -S "$VEK_ROOT" -B "$VEK_RELEASE" -DCMAKE_BUILD_TYPE=Release >/dev/null || return 1
    fi
    [ ${#extra[@]} -eq 0 ] || cmake --build "$VEK_RELEASE" -j "$jobs" --target "${extra[@]}" >/dev/null
}

bench_engine() {
    if [ -n "${VEK_BINARY:-}" ]; then
        [ -x "$VEK_BINARY" ] || { echo "no program $VEK_BINARY" >&2; return 1; }
        (cd "$(dirname "$VEK_BINARY")" && echo "$(pwd)/$(basename "$VEK_BINARY")")
        return 0
    fi
    bench_build vek || return 1
    echo "$VEK_RELEASE/vek"
}

bench_compile() {
    local out=$1 src=$2
    shift 2
    mkdir -p "$(dirname "$out")"
    g++ -std=c++20 -O3 -I"$VEK_ROOT" "$src" "$@" -o "$out"
}

bench_install() {
    local sudo= attempt
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    for attempt in 1 2 3; do
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$@" >/dev/null 2>&1 && return 0
        $sudo apt-get update -q >/dev/null 2>&1 &&
            DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$@" >/dev/null 2>&1 && return 0
        [ $attempt = 3 ] || sleep 20  # another developer may hold the package lock
    done
    echo "apt-get install $* failed" >&2
    return 1
}

bench_have() {
    case $1 in
    /*) [ -e "$1" ] ;;
    *) command -v "$1" >/dev/null 2>&1 ;;
    esac
}

bench_need() {
    bench_have "$1" && return 0
    bench_install "${2:-$1}" && bench_have "$1" && return 0
    echo "$1 is missing and Debian's ${2:-$1} could not be installed" >&2
    return 1
}

bench_data() {
    local want=${1:-engine-games.pgn} d
    if [ -n "${VEK_DATA:-}" ]; then
        [ -e "$VEK_DATA/$want" ] && { (cd "$VEK_DATA" && pwd); return 0; }
    else
        for d in "$VEK_ROOT/../shared/data" "$VEK_ROOT/../../shared/data"; do
            [ -e "$d/$want" ] && { (cd "$d" && pwd); return 0; }
        done
    fi
    echo "$(basename "$want") not found: set VEK_DATA to the shared data folder" >&2
    return 1
}

BENCH_SCRATCH_DIRS=()
BENCH_EXIT_COMMANDS=()

bench_scratch() {
    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/vek-bench.XXXXXX") || return 1
    BENCH_SCRATCH_DIRS+=("$dir")
    printf -v "$1" %s "$dir"
}

bench_on_exit() { BENCH_EXIT_COMMANDS+=("$1"); }

bench_exit() {
    local i
    for ((i = ${#BENCH_EXIT_COMMANDS[@]} - 1; i >= 0; i--)); do eval "${BENCH_EXIT_COMMANDS[$i]}" || true; done
    [ ${#BENCH_SCRATCH_DIRS[@]} -eq 0 ] || rm -rf "${BENCH_SCRATCH_DIRS[@]}"
}
trap bench_exit EXIT
# A signal ends the script through its exit, so that the above runs.
trap 'exit 130' INT
trap 'exit 143' TERM HUP
