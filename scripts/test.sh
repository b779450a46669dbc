#!/usr/bin/env bash
# Builds the launcher and runs every test: a normal build, an AddressSanitizer+UBSan build,
# and the threaded areas under ThreadSanitizer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
# Areas whose tests run threads of their own (downloader, resolver, workers, video, the
# dialog's reaper, the GL work queue).
threaded_areas='^(state|net|pack|events|auth|game|video|settings|images|ui|window|main)$'

# configure_and_build DIR [cmake options...] [-- targets...]: without targets, everything.
configure_and_build() {
  local dir=$1
  shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  [ "${1:-}" = "--" ] && shift
  targets=("$@")
  cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$jobs"
  fi
}

run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j "$jobs" "$@")
}

# Line tables only (-g1): failures and sanitizer reports still name files and lines, and the
# builds take a fifth less time than with full debug information.
line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

echo "== normal build =="
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}"
run_ctest build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DVANTORI_SANITIZE=address -DVANTORI_BENCH=OFF \
  "${line_tables[@]}"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build-asan

echo "== ThreadSanitizer build (threaded areas) =="
# Only the programs of the areas it runs (the real-window tests are the window area's too).
tsan_targets=(test_window_display)
for area in $(echo "$threaded_areas" | tr -d '^()$' | tr '|' ' '); do
  tsan_targets+=("test_$area")
done
configure_and_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DVANTORI_SANITIZE=thread -DVANTORI_BENCH=OFF \
  "${line_tables[@]}" -- "${tsan_targets[@]}"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build-tsan -L "$threaded_areas"

# Every fuzz target built with clang and run for 10 s on its seeds, so none can rot unseen; a
# crash fails the run.
echo "== fuzz targets =="
bash tools/fuzz.sh --ci

echo "All test builds passed."
