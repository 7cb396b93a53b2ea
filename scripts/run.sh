#!/usr/bin/env bash
# The main job: installs what is missing, builds, and says what was built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD:-$root/build}"
"$root/scripts/build.sh" "$build"
echo "built in $build/bin:"
ls "$build/bin"
