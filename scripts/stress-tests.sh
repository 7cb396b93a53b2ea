#!/usr/bin/env bash
# Stress run: the whole test suite ROUNDS times on two cores with two busy
# loops pinned beside it, so a test that leans on the machine's speed or on an
# order between threads that nothing promises shows up here and not in CI.
#   scripts/stress-tests.sh [ROUNDS]       default 3
# Build folder: $CORVANE_BUILD or ./build (built first if out of date). Cores:
# $CORVANE_STRESS_CORES (default 0,1). Each round's CTest output is kept in
# <build>/stress/round-N.log. Prints every failing test with its round and a
# summary at the end; exits non-zero if any test failed in any round.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-3}"
if [[ ! "$rounds" =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "stress: ROUNDS must be a whole number from 1 to 9999, not '$rounds'" >&2
  exit 2
fi
build="${CORVANE_BUILD:-$root/build}"
cores="${CORVANE_STRESS_CORES:-0,1}"
jobs="$(taskset -c "$cores" nproc)"

"$root/scripts/build.sh" "$build"

# The busy loops are ours alone: they are stopped by their process ids on any
# way out of this script.
busy=()
stop_busy() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in 1 2; do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  busy+=("$!")
done

logs="$build/stress"
mkdir -p "$logs"
failures=()
total_start=$SECONDS
for ((round = 1; round <= rounds; ++round)); do
  log="$logs/round-$round.log"
  start=$SECONDS
  status=0
  (cd "$build" && taskset -c "$cores" ctest --output-on-failure --parallel "$jobs") >"$log" 2>&1 || status=$?
  # CTest lists each failed test as "<number> - <name> (<why>)" after this line.
  mapfile -t failed < <(sed -n '/The following tests FAILED:/,$p' "$log" |
    sed -nE 's/^[[:space:]]*[0-9]+ - (.+)$/\1/p')
  if ((status != 0 && ${#failed[@]} == 0)); then failed=("ctest itself (exit $status, see $log)"); fi
  summary="$(grep -E 'tests passed, [0-9]+ tests failed' "$log" || echo "no CTest summary")"
  echo "stress: round $round/$rounds: $summary ($((SECONDS - start)) s)"
  for test in "${failed[@]}"; do
    echo "stress: round $round: FAILED $test"
    failures+=("round $round: $test")
  done
done

echo "stress: $rounds round(s) on cores $cores beside 2 busy loops in $((SECONDS - total_start)) s," \
  "${#failures[@]} failure(s); logs in $logs"
for failure in "${failures[@]}"; do echo "stress:   $failure"; done
((${#failures[@]} == 0))
