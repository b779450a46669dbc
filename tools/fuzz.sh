#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 16 (AddressSanitizer + UBSan) in build-fuzz/
# and runs each for the given number of seconds (default 60), as many at once as there are
# cores, seeded from fuzz/seeds and from the shared public fixtures when they are present.
# Usage: tools/fuzz.sh [seconds] [target...]
#        tools/fuzz.sh --ci     every target from a fixed random seed for a fixed number of runs
#                               (about 10 seconds each), as the test script runs them: the same
#                               inputs on every machine, so a result never depends on chance
# A crash leaves its input in build-fuzz/artifacts/ and makes the script exit non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=
if [ "${1:-}" = "--ci" ]; then
  seconds=10
  ci=1
  shift
else
  seconds=${1:-60}
  shift || true
fi
build="build-fuzz"
fixtures=../shared/fixtures
jobs=$(nproc)
[ -d "$fixtures" ] || echo "no $fixtures beside the checkout: seeds from fuzz/seeds and assets/ only"

if ! command -v clang++-16 >/dev/null; then
  bash scripts/install-deps.sh
fi
started=$SECONDS
CXX=clang++-16 cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
echo "fuzz targets built in $((SECONDS - started))s"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

# Seeds: real documents of each kind (copied into the build folder, never into the tree).
seed() {
  local target=$1 corpus=$2
  for f in fuzz/seeds/"$target"-*; do
    [ -e "$f" ] && cp "$f" "$corpus/"
  done
  case $target in
    # The start of the background video: parameter sets, an IDR picture, the first others.
    annexb_units_fuzz) head -c 16384 assets/background.h264 >"$corpus/seed-background" ;;
    # The first objects of a real asset index: the whole one is too long to mutate quickly.
    asset_index_fuzz)
      [ -d "$fixtures" ] && python3 -c 'import json, sys
objects = json.load(open(sys.argv[1]))["objects"]
print(json.dumps({"objects": dict(list(objects.items())[:40])}), end="")' \
        "$fixtures/assets/index-5.json" >"$corpus/seed-index-5" ;;
  esac
  {
    case $target in
      decode_image_fuzz) find assets -name '*.png' -size -64k ;;
    esac
    [ -d "$fixtures" ] || return 0
    case $target in
      pack_toml_fuzz) find "$fixtures/packs" -name pack.toml ;;
      index_toml_fuzz) find "$fixtures/packs" -name index.toml ;;
      meta_toml_fuzz) find "$fixtures/packs" -name '*.pw.toml' ;;
      event_answer_fuzz | auth_base64_fuzz) find "$fixtures/packs" -name '*.json' ;;
      *) ;; # our own samples above
    esac
  } | while read -r f; do
    name=${f#"$fixtures"/}
    cp "$f" "$corpus/seed-${name//\//_}"
  done
}

# Runs under --ci: about 10 s of each target on a loaded machine, from seed 1 and a fresh
# corpus. The time limit only bounds a machine far slower than that.
ci_runs() {
  case $1 in
    index_toml_fuzz) echo 1000 ;;
    decode_image_fuzz) echo 2500 ;;
    auth_base64_fuzz | event_answer_fuzz) echo 12000 ;;
    asset_index_fuzz | ads_json_fuzz | latest_json_fuzz) echo 20000 ;;
    http_answer_fuzz) echo 3000 ;;
    launch_documents_fuzz) echo 12000 ;;
    path_rules_fuzz) echo 25000 ;;
    launcher_json_fuzz) echo 50000 ;;
    text_fuzz) echo 60000 ;;
    annexb_units_fuzz | pack_toml_fuzz) echo 80000 ;;
    *) echo 100000 ;;
  esac
}

# Runs one target; its output goes to $build/<target>.log.
fuzz_one() {
  local target=$1 corpus=$build/corpus/$1 dict max_len limits
  if [ -n "$ci" ]; then
    rm -rf "$corpus"
    limits=(-seed=1 -runs="$(ci_runs "$target")" -max_total_time=120)
  else
    limits=(-max_total_time="$seconds")
  fi
  mkdir -p "$corpus"
  seed "$target" "$corpus"
  case $target in
    decode_image_fuzz | text_fuzz | path_rules_fuzz) dict= ;;
    annexb_units_fuzz) dict=fuzz/h264.dict ;;
    http_answer_fuzz) dict=fuzz/http.dict ;;
    *_toml_fuzz) dict=fuzz/toml.dict ;;
    *) dict=fuzz/json.dict ;;
  esac
  # Real index files are longer than the default limit; pictures too.
  case $target in
    index_toml_fuzz) max_len=262144 ;;
    decode_image_fuzz) max_len=131072 ;;
    *) max_len=65536 ;;
  esac
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/$target" "$corpus" ${dict:+-dict="$dict"} "${limits[@]}" \
    -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 >"$build/$target.log" 2>&1
}

report() {
  local target=$1 status=$2
  if [ "$status" -eq 0 ]; then
    echo "== $target: ${ci:+seed 1, }$(grep -Eo '^stat::number_of_executed_units: *[0-9]+' \
      "$build/$target.log" | grep -Eo '[0-9]+$' || echo '?') runs, no crash"
  else
    echo "== $target FAILED: see $build/$target.log and $build/artifacts/"
    grep -E 'ERROR|SUMMARY|deadly signal|Test unit written' "$build/$target.log" | head -5 || true
  fi
}

status=0
failed=0
mkdir -p "$build/artifacts"
started=$SECONDS
declare -A running=()  # pid -> target
for target in "${targets[@]}"; do
  if [ "${#running[@]}" -ge "$jobs" ]; then
    set +e
    wait -n -p done_pid "${!running[@]}"
    rc=$?
    set -e
    report "${running[$done_pid]}" "$rc"
    [ "$rc" -eq 0 ] || { status=1; failed=$((failed + 1)); }
    unset "running[$done_pid]"
  fi
  fuzz_one "$target" &
  running[$!]=$target
done
for pid in "${!running[@]}"; do
  set +e
  wait "$pid"
  rc=$?
  set -e
  report "${running[$pid]}" "$rc"
  [ "$rc" -eq 0 ] || { status=1; failed=$((failed + 1)); }
done
echo "${#targets[@]} fuzz targets ran in $((SECONDS - started))s, $jobs at once"
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
exit $status
