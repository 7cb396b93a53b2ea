#!/usr/bin/env bash
# Soak runs: the soak tests (ctest label "soak", tests/soak/) with many cycles
# under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer, each in its own sanitizer build.
#   scripts/soak.sh [CYCLES]              default 1000
# The builds are build-asan and build-tsan (the folders CI's sanitizer passes
# use), or SOAK_ASAN_BUILD / SOAK_TSAN_BUILD. Prints per test its cycles, time,
# the task memory, handle and thread counts at start and end, and the heap and
# resident set after the warm-up and at the end; any failure fails the run and
# shows that test's output.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cycles="${1:-1000}"
if [[ ! "$cycles" =~ ^[1-9][0-9]{0,6}$ ]]; then
  echo "soak: CYCLES must be a whole number from 1 to 9999999, not '$cycles'" >&2
  exit 2
fi
asan="${SOAK_ASAN_BUILD:-$root/build-asan}"
tsan="${SOAK_TSAN_BUILD:-$root/build-tsan}"
# A generous limit per test: a slow cycle is no failure, a hang is.
timeout=$((cycles * 3 > 300 ? cycles * 3 : 300))

export CORVANE_SOAK_CYCLES="$cycles"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The tests add the pass-through filter's suppression file to these.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

status=0
run() {
  local title="$1" sanitize="$2" build="$3"
  echo "== soak, $cycles cycles, $title ($build)"
  CORVANE_SANITIZE="$sanitize" "$root/scripts/build.sh" "$build" -DCORVANE_BENCH=OFF \
    -DCORVANE_SOAK_TIMEOUT="$timeout" >/dev/null
  local log="$build/soak.log"
  local started=$SECONDS
  if (cd "$build" && ctest -L soak -V --output-on-failure >"$log" 2>&1); then
    grep -E '^[0-9]+: soak [a-z]+: ' "$log" | sed -E 's/^[0-9]+: //'
  else
    status=1
    grep -E '^[0-9]+: soak [a-z]+: ' "$log" | sed -E 's/^[0-9]+: //' || true
    echo "-- failed; the end of $log:"
    tail -n 150 "$log"
  fi
  grep -E 'tests passed|tests failed' "$log" || true
  echo "   ($((SECONDS - started)) s in ctest)"
}

run "ASan+UBSan" address "$asan"
run "TSan" thread "$tsan"
exit "$status"
