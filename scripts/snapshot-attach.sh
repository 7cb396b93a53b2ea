#!/usr/bin/env bash
# The README's pictures of Corvane attached to another program's graph:
#   scripts/snapshot-attach.sh [CLIP] [FOLDER]
# corvane-cli plays the clip in the background (its video renderer, headless,
# keeps it to the clip's own pace); headless too,
# Corvane opens Graph > Attach..., picks that graph and waits for the rates on
# its lines. The screen is written to FOLDER/attach-dialog.png (the dialog)
# and FOLDER/attach.png (the attached view). Both programs get a runtime
# folder of their own, so the dialog lists that one graph only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD:-$root/build}"
corvane="$build/bin/corvane"
cli="$build/bin/corvane-cli"
# The 20 s clip, so that samples still flow when the pictures are taken.
clip="${1:-$build/media/bench640.mp4}"
folder="${2:-$root/docs/images}"
for program in "$corvane" "$cli"; do
  [ -x "$program" ] || { echo "no $program: build first (scripts/run.sh)" >&2; exit 1; }
done
[ -f "$clip" ] || { echo "no such clip: $clip (scripts/make-media.sh makes it)" >&2; exit 1; }
mkdir -p "$folder"
folder="$(cd "$folder" && pwd)"
work="$(mktemp -d)"
player=""
trap '[ -n "$player" ] && kill "$player" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export CORVANE_AUDIO=none

# With its video renderer (headless), as an application playing the clip would.
CORVANE_PRESENTER=headless "$cli" run "$clip" --for 30 > "$work/run.log" 2>&1 &
player=$!
# It says "running" once its graph is built and running.
for _ in $(seq 300); do
  grep -q '^running' "$work/run.log" && break
  sleep 0.05
done
grep -q '^running' "$work/run.log" || { echo "corvane-cli did not start its run" >&2; cat "$work/run.log" >&2; exit 1; }

# Screen points: the "Graph" soft key; "Attach..."; the dialog's first line and
# its Attach button; then Graph > Exit.
cat > "$work/script" <<SCRIPT
wait 1500
tap 180 306
wait 300
tap 162 95
wait 1000
snapshot $folder/attach-dialog.png
tap 100 62
wait 300
tap 161 204
wait 3500
snapshot $folder/attach.png
tap 180 306
wait 300
tap 162 282
SCRIPT
# The time-out ends a viewer whose taps missed (a dialog left open).
CORVANE_PRESENTER=headless CORVANE_INPUT_SCRIPT="$work/script" timeout 60 "$corvane"
echo "$folder/attach-dialog.png"
echo "$folder/attach.png"
