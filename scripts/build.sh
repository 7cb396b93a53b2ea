#!/usr/bin/env bash
# Configures and builds the project into a build folder.
#   scripts/build.sh [build-dir] [extra cmake arguments...]
# The build folder defaults to ./build; CORVANE_SANITIZE=address|thread is
# passed through for the sanitizer builds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCORVANE_SANITIZE="${CORVANE_SANITIZE:-}" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
