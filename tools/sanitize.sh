#!/usr/bin/env bash
# Builds the client's libraries and the client, toolkit and web-view tests with the address and
# undefined-behaviour sanitizers (gcc) in a tree of their own, and runs those tests there. Run it
# before an issue about crashes, lifetimes or memory is resolved; it is too slow for every test run.
#
#   tools/sanitize.sh [test programs...]     (default: toolkit_tests client_tests webviews_tests)
#
#   QORVEL_SANITIZE_BUILD   the tree (default build-sanitize)
#   QORVEL_SANITIZE_JOBS    compile jobs (default: half the cores)
#   GTEST_FILTER            passed on to every program, e.g. 'WebPageEnds.*'
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SAN_BUILD="${QORVEL_SANITIZE_BUILD:-$QORVEL_ROOT/build-sanitize}"
CORES="$(nproc)"
JOBS="${QORVEL_SANITIZE_JOBS:-$(( CORES > 1 ? CORES / 2 : 1 ))}"
PROGRAMS=("$@")
[ ${#PROGRAMS[@]} -gt 0 ] || PROGRAMS=(toolkit_tests client_tests webviews_tests)
SUPP="$QORVEL_ROOT/tests/sanitizers"

say "configuring the sanitizer tree in $SAN_BUILD"
# Lightly optimised with line tables: enough for the reports, and the tests stay bearable.
FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$QORVEL_ROOT" -B "$SAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DQORVEL_BENCH=OFF -DQORVEL_TEST_BATCHES=ON >/dev/null
say "building ${PROGRAMS[*]} ($JOBS jobs)"
SCRATCH="$(mktemp -d)"
if ! cmake --build "$SAN_BUILD" --parallel "$JOBS" --target "${PROGRAMS[@]}" >"$SCRATCH/build.log" 2>&1; then
  grep -E 'error|FAILED' "$SCRATCH/build.log" | head -40 >&2
  echo "the sanitizer build failed (log: $SCRATCH/build.log)" >&2
  exit 1
fi

# Leaks are looked for, with the web engine's own left out (tests/sanitizers/lsan.supp says which and
# why); a report of undefined behaviour ends the program, as an address error does.
# The web engine's own code frees some of its objects with a smaller static type than it made them
# (seen in its page destructor, no frame of ours): its size check is off; every other check stays.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:halt_on_error=1:new_delete_type_mismatch=0"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$SUPP/ubsan.supp:print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox"
failed=0
for t in "${PROGRAMS[@]}"; do
  log="$SCRATCH/$t.log"
  say "running $t under the sanitizers (log: $log)"
  args=(--gtest_brief=1)
  [ -z "${GTEST_FILTER:-}" ] || args+=("--gtest_filter=$GTEST_FILTER")
  if (cd "$SAN_BUILD" && "bin/$t" "${args[@]}") >"$log" 2>&1 \
     && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
    printf '    %-18s ok   %s\n' "$t" "$(grep -E '^\[  PASSED  \]' "$log")"
  else
    printf '    %-18s FAILED\n' "$t"
    grep -E -A40 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|\[  FAILED  \]' "$log" | head -80 | sed 's/^/        /'
    failed=1
  fi
done
if [ "$failed" = 1 ]; then
  echo "a sanitized test failed; the logs are in $SCRATCH" >&2
  exit 1
fi
rm -rf "$SCRATCH"
say "every sanitized test program ran clean"
