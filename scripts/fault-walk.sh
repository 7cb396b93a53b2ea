#!/usr/bin/env bash
# The full fault walk: fails every task-memory, file and allocator call of the
# round trip and RenderFile graphs in turn (tests/faults/fault_walk_test with
# CORVANE_FAULT_WALK=full), in an existing build folder, and prints per
# scenario the calls per kind, the faults injected and the time.
#   scripts/fault-walk.sh [build-dir]      default: build-asan
# The ordinary test run walks every k-th call only. The program runs outside
# CTest, since a full walk takes longer than CTest's limit per test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build-asan}" && pwd)"
program="$build/tests/fault_walk_test"
if [[ ! -x "$program" ]]; then
  echo "fault-walk: $program is not built (scripts/build.sh \"$build\")" >&2
  exit 2
fi
mkdir -p "$build/run/fault_walk_test"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The leaks outside our code that cmake/lsan.supp lists (fontconfig reads its
# configuration once) and the runtime misreading dynamic TLS blocks at exit
# (see cmake/Corvane.cmake).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/cmake/lsan.supp:intercept_tls_get_addr=0}"
start=$(date +%s)
CORVANE_FAULT_WALK=full CORVANE_LIBRARY_PATH="$build/bin" CORVANE_PRESENTER=headless CORVANE_AUDIO=none \
  CORVANE_MEDIA="$build/media" XDG_RUNTIME_DIR="$build/run/fault_walk_test" "$program" "${@:2}"
echo "fault-walk: $(($(date +%s) - start)) s in all"
