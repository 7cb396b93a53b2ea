#!/usr/bin/env bash
# The README's pictures of a running graph:  scripts/snapshot-watching.sh [CLIP] [FOLDER]
# Headless, Corvane renders the clip, runs it from Graph > State > Run, and
# writes the screen with the rates on the lines, then the Statistics dialog,
# to FOLDER/watching-rates.png and FOLDER/watching-statistics.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD:-$root/build}"
corvane="$build/bin/corvane"
# The 20 s clip, so that samples still flow when the pictures are taken.
clip="${1:-$build/media/bench640.mp4}"
folder="${2:-$root/docs/images}"
[ -x "$corvane" ] || { echo "no $corvane: build first (scripts/run.sh)" >&2; exit 1; }
[ -f "$clip" ] || { echo "no such clip: $clip (scripts/make-media.sh makes it)" >&2; exit 1; }
clip="$(cd "$(dirname "$clip")" && pwd)/$(basename "$clip")"
mkdir -p "$folder"
folder="$(cd "$folder" && pwd)"
script="$(mktemp)"
trap 'rm -f "$script"' EXIT
# Screen points: the "Graph" soft key; State, its Run and Stop; "Show Graph"
# on the video window; "Statistics..."; the dialog's Done button; Exit.
cat > "$script" <<SCRIPT
wait 1500
tap 180 306
wait 300
tap 170 182
wait 300
tap 100 182
wait 1000
tap 60 306
wait 3200
snapshot $folder/watching-rates.png
tap 180 306
wait 300
tap 162 242
wait 2300
snapshot $folder/watching-statistics.png
tap 218 13
wait 500
tap 180 306
wait 300
tap 170 182
wait 300
tap 100 222
wait 500
tap 180 306
wait 300
tap 162 282
SCRIPT
CORVANE_PRESENTER=headless CORVANE_AUDIO=none CORVANE_INPUT_SCRIPT="$script" "$corvane" "$clip"
echo "$folder/watching-rates.png"
echo "$folder/watching-statistics.png"
