#!/bin/bash
# Builds the ThreadSanitizer tree of tests/tsan/ and runs its test binary.
#   run.sh SOURCE_DIR BUILD_DIR [JOBS]
# Every report of the sanitizer, in the test binary or in an engine it
# starts, ends that process with status 66 and fails the run.
set -e
src=$1
build=$2
jobs=${3:-2}
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVEK_TSAN=ON >/dev/null
cmake --build "$build" --target vek_tsan_tests -j "$jobs" >/dev/null
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
exec "$build/tests/tsan/vek_tsan_tests"
