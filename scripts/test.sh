#!/usr/bin/env bash
# Builds the launcher and runs every test: a normal build, an AddressSanitizer+UBSan build,
# and the threaded areas under ThreadSanitizer. Exits non-zero on any failure.
#
# The run is bounded: as a whole by VANTORI_RUN_LIMIT seconds (78 minutes), each stage by its
# budget below (or by what is left of the whole). A stage past its budget is ended, saying
# which stage and which tests CTest was running. Each stage's output is kept in build-logs/.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."

jobs=$(nproc)
# Areas whose tests run threads of their own (downloader, resolver, workers, video, the
# dialog's reaper, the GL work queue). The window tests that only take pictures of screens are
# labelled window_shots and stay out.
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

# Each test has its own limit (600 s unless it sets one); CTest ends every test still running
# at the stage's stop time, so the stage ends in its budget with those tests named as timed out.
run_ctest() {
  local dir=$1
  shift
  # The stage's tests, so that a report of a stage past its budget can name those that never
  # started.
  (cd "$dir" && ctest -N "$@") >"$VANTORI_STAGE_TESTS" 2>&1 || true
  (cd "$dir" && ctest --output-on-failure --timeout 600 --stop-time "$VANTORI_STAGE_STOP" \
    -j "$jobs" "$@")
}

# Line tables only (-g1): failures and sanitizer reports still name files and lines, and the
# builds take a fifth less time than with full debug information.
line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
asan_options=(-DCMAKE_BUILD_TYPE=Debug -DVANTORI_SANITIZE=address -DVANTORI_BENCH=OFF "${line_tables[@]}")
tsan_options=(-DCMAKE_BUILD_TYPE=Debug -DVANTORI_SANITIZE=thread -DVANTORI_BENCH=OFF "${line_tables[@]}")

# The stages, each run by this script itself (--stage NAME) so that a stage past its budget is
# ended as one process group.
stage_packages() { bash scripts/install-deps.sh; }
stage_normal_build() { configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}"; }
stage_normal_tests() { run_ctest build; }
stage_asan_build() { configure_and_build build-asan "${asan_options[@]}"; }
stage_asan_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest build-asan
}
stage_tsan_build() {
  # Only the programs of the areas it runs (the real-window tests are the window area's too).
  local targets=(test_window_display) area
  for area in $(echo "$threaded_areas" | tr -d '^()$' | tr '|' ' '); do
    targets+=("test_$area")
  done
  configure_and_build build-tsan "${tsan_options[@]}" -- "${targets[@]}"
}
stage_tsan_tests() {
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build-tsan -L "$threaded_areas"
}
# Every fuzz target built with clang and run from a fixed seed for a fixed number of runs, so
# none can rot unseen and the result never depends on chance; a crash fails the run.
stage_fuzz() { bash tools/fuzz.sh --ci; }

if [ "${1:-}" = --stage ]; then
  "stage_$2"
  exit
fi

# Budgets in seconds for two cores. Measured on a clean clone on two cores (taskset), while two
# or four of the machine's other cores ran the window tests again and again: packages 2 s,
# normal build 362 s, normal tests 380 s, ASan+UBSan build 407 s, ASan+UBSan tests 732 s, TSan
# build 255 s, TSan tests 791 s, fuzz 171 s, the whole run 52 minutes; so each stage keeps more
# than a third of its budget. Before the library was compiled in batches, on two cores while the
# other six ran other builds and tests, the normal build took 793 s and the ASan+UBSan build
# 996 s. The whole run's limit holds whatever the stages take. The packages' budget is apt's
# update and install limits (300 s and 900 s) with their kill times (30 s each) and 60 s for the
# rest, for a machine with none of them.
stages=(
  "packages:Debian packages:1320"
  "normal_build:normal build:1000"
  "normal_tests:normal tests:900"
  "asan_build:AddressSanitizer + UndefinedBehaviorSanitizer build:1100"
  "asan_tests:AddressSanitizer + UndefinedBehaviorSanitizer tests:1400"
  "tsan_build:ThreadSanitizer build (threaded areas):900"
  "tsan_tests:ThreadSanitizer tests (threaded areas):1300"
  "fuzz:fuzz targets:500"
)
run_limit=${VANTORI_RUN_LIMIT:-4680}
# Room at the end of a test stage for CTest to end the tests it ran and report them.
ctest_room=60

logs=build-logs
mkdir -p "$logs"

# overrun_report LOG LISTING: what a stage was doing when its time ran out.
source scripts/stage_report.sh

# run_stage KEY NAME BUDGET: runs one stage within its budget and what is left of the run.
run_stage() {
  local key=$1 name=$2 budget=$3 left log begun status pid
  left=$((run_limit - SECONDS))
  if [ "$budget" -gt "$left" ]; then
    budget=$left
  fi
  if [ "$budget" -le 0 ]; then
    echo "== $name: not started, the run's limit of $run_limit s is spent"
    return 1
  fi
  log=$logs/$key.log
  : >"$log"
  export VANTORI_STAGE_TESTS=$logs/$key.tests
  : >"$VANTORI_STAGE_TESTS"
  echo "== $name (at most $budget s) =="
  begun=$SECONDS
  local room=$ctest_room
  [ "$budget" -gt $((2 * room)) ] || room=$((budget / 2))
  export VANTORI_STAGE_STOP
  VANTORI_STAGE_STOP=$(date -d "@$((EPOCHSECONDS + budget - room))" +%H:%M:%S)
  # The output goes to a file shown as it grows: a process that outlives its stage and keeps the
  # output open holds up nothing.
  timeout -k 30 "$budget" bash "$self" --stage "$key" </dev/null >"$log" 2>&1 &
  pid=$!
  tail --pid="$pid" -s 0.5 -n +1 -f "$log" &
  set +e
  wait "$pid"
  status=$?
  wait $!
  set -e
  local took=$((SECONDS - begun))
  if [ "$status" = 0 ]; then
    echo "== $name: passed in $took s (budget $budget s)"
    return 0
  fi
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "== $name: FAILED, ended at its budget of $budget s; $(overrun_report "$log" "$VANTORI_STAGE_TESTS")"
  elif grep -q ' Start  *[0-9]*: ' "$log" && [ "$took" -ge $((budget - room)) ]; then
    echo "== $name: FAILED, out of its budget of $budget s (CTest ended its tests after $took s," \
      "leaving room to report them); $(overrun_report "$log" "$VANTORI_STAGE_TESTS")"
  else
    echo "== $name: FAILED (status $status) after $took s; its output: $log"
  fi
  return 1
}

for entry in "${stages[@]}"; do
  IFS=: read -r key name budget <<<"$entry"
  run_stage "$key" "$name" "$budget"
done

echo "All test builds passed in $SECONDS s."
