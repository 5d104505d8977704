#!/usr/bin/env bash
# A Debug build (assertions on) with the address and undefined-behaviour sanitizers, in a tree of its
# own, running the client's tests of the session's lifetimes and threads: the account and its event
# hub, the workers, the contact engine, the reminder, the main view's reactions to server events and
# the server's texts on screen. The remote API's parsers run under the same sanitizers in the fuzz
# build. Fails on any sanitizer report, assertion or failed test.
#
#   tools/sanitize.sh            (QORVEL_ASAN_BUILD sets the tree, default build-asan)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ASAN_BUILD="${QORVEL_ASAN_BUILD:-$QORVEL_ROOT/build-asan}"
CORES="$(nproc)"
FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# The subset: the client's tests of what threads and lifetimes touch.
CLIENT_FILTER='Account*:SessionWorker*:Contact*:Reminder*:MainViewEvents*:ServerTextAsText*'

say "configuring the sanitizer build in $ASAN_BUILD"
cmake -S "$QORVEL_ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQORVEL_BENCH=OFF \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
say "building the sanitized tests"
SCRATCH="$(mktemp -d)"
if ! cmake --build "$ASAN_BUILD" --parallel "$CORES" --target client_tests >"$SCRATCH/build.log" 2>&1; then
  grep -E 'error|FAILED' "$SCRATCH/build.log" | head -40 >&2
  echo "the sanitizer build failed (log: $SCRATCH/build.log)" >&2
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
# Leaks are the fuzz build's to find: the toolkit's libraries keep caches until the process ends.
export ASAN_OPTIONS="detect_leaks=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

say "running the sanitized tests"
LOG="$SCRATCH/client.log"
if ! "$ASAN_BUILD/bin/client_tests" --gtest_brief=1 --gtest_filter="$CLIENT_FILTER" >"$LOG" 2>&1; then
  grep -E -A30 'ERROR: AddressSanitizer|runtime error|ASSERT|Failure|FAILED' "$LOG" | head -80 >&2
  echo "the sanitizer run failed (log: $LOG)" >&2
  exit 1
fi
grep -E '^\[  PASSED  \]' "$LOG" | sed 's/^/    /'
rm -rf "$SCRATCH"
say "the sanitizer run is clean"
