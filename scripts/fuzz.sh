#!/usr/bin/env bash
# Fuzzes the project's readers of outside bytes with clang's libFuzzer, each
# target for a bounded time, all targets at once:
#
#   scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]      (default 30 s, every target)
#
# Targets: stream (the stream file reader of "Serial from file"), media_type
# (the media type text), dialog_template (dialog templates as resources, made
# into dialogs headless), menu_bar (menu-bar records and menu resources through
# SHCreateMenuBar), registry_values (the registry's value readers over rows a
# damaged hive could hold), log (the monitor log reader of corvane-cli log),
# input_script (the viewer's input-script reader, its drags walked as they are
# played).
#
# Configures build-fuzz once with clang, the whole tree under AddressSanitizer
# and UBSan with libFuzzer's coverage, builds the targets and their seed
# makers, writes seed corpora from real data (the viewer's resources, the
# types the stock filters produce for the generated clips, a seeded hive, the
# scripts in platform/screen/fuzz/seeds) and
# runs the targets. Prints per target the executions, the time and the
# coverage (libFuzzer's cov: and ft:). Fails when a target finds a crash, a
# leak or a hang: the input is left in build-fuzz/fuzz/crashes/<target>/ (the
# folder is emptied when the target runs again). Keep it in the target's
# fuzz_regressions folder (printed) so that its regression test replays it.
# CORVANE_FUZZ_JOBS caps the build's parallel jobs (default: every core).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=${1:-30}
shift || true
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: SECONDS-PER-TARGET must be a positive whole number, not '$seconds'" >&2
  exit 2
fi

all=(stream media_type dialog_template menu_bar registry_values log input_script)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  if ! [[ " ${all[*]} " == *" $t "* ]]; then
    echo "fuzz.sh: no target '$t' (targets: ${all[*]})" >&2
    exit 2
  fi
done

binary() { [[ $1 == stream ]] && echo fuzz_stream_reader || echo "fuzz_$1"; }
regressions() {
  case $1 in
    stream) echo "$root/serialize/tests/fuzz_regressions" ;;
    media_type) echo "$root/mediatype/tests/fuzz_regressions" ;;
    dialog_template | menu_bar) echo "$root/platform/ui/tests/fuzz_regressions/$1" ;;
    registry_values) echo "$root/platform/registry/tests/fuzz_regressions" ;;
    log) echo "$root/cli/log/tests/fuzz_regressions" ;;
    input_script) echo "$root/platform/screen/tests/fuzz_regressions" ;;
  esac
}
max_len() { [[ $1 == stream ]] && echo 8192 || echo 4096; }

"$root/scripts/setup.sh"

# The sanitizer runtime is shared, so that libplatform.so and the modules it
# loads are checked and measured for coverage as well as the target itself.
runtime=$(clang++ -print-runtime-dir)
compile="-fsanitize=fuzzer-no-link -shared-libsan"
link="-shared-libsan -Wl,-rpath,$runtime"
if [[ -f $build/CMakeCache.txt ]] && ! grep -q "^CMAKE_CXX_COMPILER:FILEPATH=.*clang++$" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"   # configured with another compiler
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF \
  -DCORVANE_SANITIZE=address -DCMAKE_C_FLAGS="$compile" -DCMAKE_CXX_FLAGS="$compile" \
  -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link" \
  >/dev/null

build_targets=()
for t in "${targets[@]}"; do
  build_targets+=("$(binary "$t")")
  case $t in
    stream) build_targets+=(stream_fuzz_seeds) ;;
    media_type) build_targets+=(media_type_fuzz_seeds stockfilters) ;;
    dialog_template | menu_bar) build_targets+=(ui_fuzz_seeds) ;;
    registry_values) build_targets+=(registry_fuzz_seeds stockfilters) ;;
    log) build_targets+=(log_fuzz_seeds) ;;
  esac
done
mkdir -p "$build/fuzz/logs"
if ! ninja -C "$build" -j "${CORVANE_FUZZ_JOBS:-$(nproc)}" "${build_targets[@]}" >"$build/fuzz/logs/build.log" 2>&1; then
  tail -40 "$build/fuzz/logs/build.log" >&2
  exit 1
fi

fuzz=$build/fuzz
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1
# The leaks outside our code that cmake/lsan.supp lists (fontconfig reads its
# configuration once) and the runtime misreading dynamic TLS blocks at exit
# (see cmake/Corvane.cmake).
export LSAN_OPTIONS=suppressions=$root/cmake/lsan.supp:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export CORVANE_PRESENTER=headless CORVANE_AUDIO=none CORVANE_LIBRARY_PATH=$build/bin

# Seeds, made afresh each run; the corpus each target grows is kept.
seeds_env() {
  local work=$fuzz/work/seeds
  rm -rf "$work" && mkdir -p "$work/run"
  CORVANE_REGISTRY=$work/registry.db XDG_RUNTIME_DIR=$work/run "$@"
}
for t in "${targets[@]}"; do
  rm -rf "$fuzz/seeds/$t" && mkdir -p "$fuzz/seeds/$t" "$fuzz/corpus/$t"
done
ui_seeded=
for t in "${targets[@]}"; do
  case $t in
    stream) seeds_env "$fuzz/stream_fuzz_seeds" "$fuzz/seeds/stream" ;;
    media_type)
      "$root/scripts/make-media.sh" "$build/media"
      CORVANE_MEDIA=$build/media seeds_env "$fuzz/media_type_fuzz_seeds" "$fuzz/seeds/media_type" ;;
    dialog_template | menu_bar)
      [[ -n $ui_seeded ]] && continue
      ui_seeded=1
      mkdir -p "$fuzz/seeds/dialog_template" "$fuzz/seeds/menu_bar"
      seeds_env "$fuzz/ui_fuzz_seeds" "$fuzz/seeds/dialog_template" "$fuzz/seeds/menu_bar" ;;
    registry_values) seeds_env "$fuzz/registry_fuzz_seeds" "$fuzz/seeds/registry_values" ;;
    log) "$fuzz/log_fuzz_seeds" "$fuzz/seeds/log" ;;
    input_script) cp "$root/platform/screen/fuzz/seeds/"* "$fuzz/seeds/input_script/" ;;
  esac
done

# Every target at once, each in a hive and runtime folder of its own, in
# memory where there is a tmpfs (the registry target writes its hive on every
# input).
hives=$fuzz/work
if [[ -d /dev/shm && -w /dev/shm ]]; then
  hives=$(mktemp -d /dev/shm/corvane-fuzz.XXXXXX)
  trap 'rm -rf "$hives"' EXIT
fi
pids=()
for t in "${targets[@]}"; do
  work=$hives/$t
  rm -rf "$work" "$fuzz/crashes/$t" && mkdir -p "$work/run" "$fuzz/crashes/$t" "$fuzz/logs"
  CORVANE_REGISTRY=$work/registry.db CORVANE_DEVICE_IMAGE=off XDG_RUNTIME_DIR=$work/run \
    "$fuzz/$(binary "$t")" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$fuzz/crashes/$t/" \
    "$fuzz/corpus/$t" "$fuzz/seeds/$t" "$(regressions "$t")" >"$fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  log=$fuzz/logs/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corpus=$(find "$fuzz/corpus/$t" -type f | wc -l)
  found=$(find "$fuzz/crashes/$t" -type f | wc -l)
  printf 'fuzz %-16s %10s executions in %4s s  cov: %-6s ft: %-6s corpus: %-5s crashes: %s\n' \
    "$t" "${runs:-?}" "${took:-?}" "${cov:-?}" "${ft:-?}" "$corpus" "$found"
  if [[ $found -gt 0 || $rc -ne 0 ]]; then
    status=1
    grep -A12 -m1 -E '^==[0-9]+==|ERROR: libFuzzer|runtime error' "$log" >&2 || tail -20 "$log" >&2
    echo "fuzz $t: failed (exit $rc); log $log; inputs in $fuzz/crashes/$t/;" \
      "keep each in $(regressions "$t")/ and fix the fault" >&2
  fi
done
exit $status
