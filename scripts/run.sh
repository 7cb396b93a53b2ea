#!/usr/bin/env bash
# The main job: installs what is missing, builds, makes the sample media and
# opens Corvane on the sample clip. With a display it opens the SDL2 window
# (the mouse is the stylus); without one it runs headless, plays the graph
# and says where the snapshots of the screen are.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD:-$root/build}"
"$root/scripts/build.sh" "$build"
"$root/scripts/make-media.sh" "$build/media"
CORVANE_BUILD="$build" exec "$root/scripts/run-corvane.sh" "$build/media/clip.mp4" "$@"
