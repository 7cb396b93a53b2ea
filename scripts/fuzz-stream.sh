#!/usr/bin/env bash
# Fuzzes the stream file reader of "Serial from file" for a bounded time.
#
#   scripts/fuzz-stream.sh [SECONDS]      (default 30)
#
# Builds the libFuzzer target with clang in build-fuzz (the target itself
# with AddressSanitizer and UBSan), writes a seed corpus of valid stream files, and runs the target
# on it. An input that crashes it is left in build-fuzz/fuzz/crashes/; copy it
# into serialize/tests/fuzz_regressions/ so that serialize_fuzz_regression_test
# replays it from then on.
set -euo pipefail

seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

# The rest of the tree is kept warning-free for g++; under clang its warnings
# stay warnings here, so that only the fuzz target's own health decides.
mkdir -p "$build"
cat >"$build/clang++-fuzz" <<'WRAPPER'
#!/usr/bin/env bash
args=()
for a in "$@"; do [[ $a == -Werror ]] || args+=("$a"); done
exec clang++ "${args[@]}"
WRAPPER
chmod +x "$build/clang++-fuzz"
CC=clang CXX="$build/clang++-fuzz" cmake -S "$root" -B "$build" -G Ninja -DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF \
  >/dev/null
ninja -C "$build" fuzz_stream_reader stream_fuzz_seeds

corpus=$build/fuzz/corpus
crashes=$build/fuzz/crashes
mkdir -p "$corpus" "$crashes"
"$build/fuzz/stream_fuzz_seeds" "$corpus"

status=0
"$build/fuzz/fuzz_stream_reader" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
  -artifact_prefix="$crashes/" "$corpus" || status=$?
if compgen -G "$crashes/*" >/dev/null; then
  echo "fuzz-stream: crashing inputs in $crashes; keep them in serialize/tests/fuzz_regressions/" >&2
  exit 1
fi
exit $status
