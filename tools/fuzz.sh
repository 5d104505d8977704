#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour sanitizers, assertions on)
# in their own tree and runs each one briefly over its seed corpus; fails when a target finds a
# crash, a leak or a hang. Then runs the platform and server API tests built in that tree. Seeds are
# read from fuzz/corpus/<target>/ and never changed; what a run finds goes to a scratch folder.
#
#   tools/fuzz.sh [seconds per target]      (default 5; QORVEL_FUZZ_JOBS targets at a time)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FUZZ_BUILD="${QORVEL_FUZZ_BUILD:-$QORVEL_ROOT/build-fuzz}"
SECONDS_EACH="${1:-5}"
CORES="$(nproc)"
JOBS="${QORVEL_FUZZ_JOBS:-$(( CORES > 3 ? CORES / 2 : CORES ))}"

say "configuring the fuzz targets in $FUZZ_BUILD"
# Optimised, with assertions on and line tables only (enough for the sanitizers' reports).
CC=clang CXX=clang++ cmake -S "$QORVEL_ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only" \
  -DQORVEL_FUZZ=ON -DQORVEL_TEST_BATCHES=ON >/dev/null
say "building the fuzz targets"
SCRATCH="$(mktemp -d)"
if ! cmake --build "$FUZZ_BUILD" --parallel "$CORES" >"$SCRATCH/build.log" 2>&1; then
  grep -E 'error|FAILED' "$SCRATCH/build.log" | head -40 >&2
  echo "the fuzz build failed (log: $SCRATCH/build.log)" >&2
  exit 1
fi
trap 'rm -rf "$SCRATCH"' EXIT
export LSAN_OPTIONS="suppressions=$QORVEL_ROOT/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_one() {
  local bin="$1" name
  name="$(basename "$bin")"; name="${name#fuzz_}"
  mkdir -p "$SCRATCH/$name/new"
  # The seeds run first (a regression input that crashes fails at once), then fuzzing for the time.
  if "$bin" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=4096 -close_fd_mask=3 \
       -print_final_stats=1 -artifact_prefix="$SCRATCH/$name/" \
       "$SCRATCH/$name/new" "$QORVEL_ROOT/fuzz/corpus/$name" >"$SCRATCH/$name.log" 2>&1; then
    printf '    %-18s ok   %s\n' "$name" "$(grep -o 'cov: [0-9]* ft: [0-9]*' "$SCRATCH/$name.log" | tail -1)"
  else
    printf '    %-18s FAILED\n' "$name"
    grep -E 'ERROR|SUMMARY|#[0-9]+ 0x.* in ' "$SCRATCH/$name.log" | head -30 | sed 's/^/        /'
    ls "$SCRATCH/$name/" | grep -E '^(crash|leak|timeout|oom)-' | sed "s|^|        found: $SCRATCH/$name/|"
    return 1
  fi
}
export -f run_one
export SCRATCH SECONDS_EACH QORVEL_ROOT

say "running every fuzz target for ${SECONDS_EACH}s ($JOBS at a time)"
if ! ls "$FUZZ_BUILD"/bin/fuzz_* | xargs -P "$JOBS" -I{} bash -c 'run_one "$@"' _ {}; then
  trap - EXIT
  echo "a fuzz target failed; inputs and logs are in $SCRATCH" >&2
  exit 1
fi
say "every fuzz target ran clean"

# The same tree's tests of the platform layer and the server API, each program in one share per core
# (the test framework's sharding), each share in one process.
say "running the platform and server API tests under the sanitizers"
export ASAN_OPTIONS="detect_leaks=0"
run_share() {
  GTEST_TOTAL_SHARDS="$CORES" GTEST_SHARD_INDEX="$2" "$FUZZ_BUILD/bin/$1" --gtest_brief=1 >"$SCRATCH/$1.$2.log" 2>&1
}
export -f run_share
export FUZZ_BUILD CORES
for t in platform_tests qvapi_tests; do
  if ! seq 0 $(( CORES - 1 )) | xargs -P "$CORES" -I{} bash -c 'run_share "$@"' _ "$t" {}; then
    printf '    %-18s FAILED\n' "$t"
    grep -h -E -A30 'ERROR: AddressSanitizer|runtime error|ASSERT|Failure|FAILED' "$SCRATCH/$t".*.log | head -60 | sed 's/^/        /'
    trap - EXIT
    echo "a sanitized test failed; its logs are $SCRATCH/$t.*.log" >&2
    exit 1
  fi
  passed=$(awk '/^\[  PASSED  \]/ { n += $4 } END { print n + 0 }' "$SCRATCH/$t".*.log)
  printf '    %-18s ok   %s tests passed\n' "$t" "${passed:-0}"
done
