#!/usr/bin/env bash
# Opens Corvane on a media clip:  scripts/run-corvane.sh CLIP [SNAPSHOT.png]
# With a display, in the SDL2 window (the mouse is the stylus). Without one,
# headless: an input script lets the clip render, runs the graph from the
# "Graph" menu (State > Run), waits, writes the screen to a PNG and exits.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD:-$root/build}"
corvane="$build/bin/corvane"
clip="${1:?usage: run-corvane.sh CLIP [SNAPSHOT.png]}"
[ -x "$corvane" ] || { echo "no $corvane: build first (scripts/run.sh)" >&2; exit 1; }
[ -f "$clip" ] || { echo "no such clip: $clip" >&2; exit 1; }
clip="$(cd "$(dirname "$clip")" && pwd)/$(basename "$clip")"

if [ -n "${DISPLAY:-}" ] && [ "${CORVANE_PRESENTER:-sdl}" != headless ]; then
  exec "$corvane" "$clip"
fi

snapshot="${2:-$build/corvane-snapshot.png}"
mkdir -p "$(dirname "$snapshot")"
snapshot="$(cd "$(dirname "$snapshot")" && pwd)/$(basename "$snapshot")"
script="$(mktemp)"
trap 'rm -f "$script"' EXIT
# Screen points: the "Graph" soft key, its "State" item, the submenu's "Run".
cat > "$script" <<SCRIPT
wait 1500
snapshot ${snapshot%.png}-graph.png
tap 180 306
wait 300
tap 170 182
wait 300
tap 100 182
wait 2500
snapshot $snapshot
exit
SCRIPT
CORVANE_PRESENTER=headless CORVANE_INPUT_SCRIPT="$script" "$corvane" "$clip"
echo "the graph view: ${snapshot%.png}-graph.png"
echo "the screen while running: $snapshot"
