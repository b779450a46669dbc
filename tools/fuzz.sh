#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 16 (AddressSanitizer + UBSan) in build-fuzz/
# and runs each for the given number of seconds (default 60), seeded from the shared public
# fixtures when they are present. Usage: tools/fuzz.sh [seconds] [target...]
# A crash leaves its input in build-fuzz/artifacts/ and makes the script exit non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=build-fuzz
fixtures=../shared/fixtures

if ! command -v clang++-16 >/dev/null; then
  bash scripts/install-deps.sh
fi
CXX=clang++-16 cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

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
  [ -d "$fixtures" ] || return 0
  case $target in
    pack_toml_fuzz) find "$fixtures/packs" -name pack.toml ;;
    index_toml_fuzz) find "$fixtures/packs" -name index.toml ;;
    meta_toml_fuzz) find "$fixtures/packs" -name '*.pw.toml' ;;
    pack_state_fuzz) ;;  # our own samples above
    launcher_json_fuzz) ;;  # our own samples above
    decode_image_fuzz) find assets -name '*.png' -size -64k ;;
    *) find "$fixtures/packs" -name '*.json' ;;
  esac | while read -r f; do cp "$f" "$corpus/seed-$(sha1sum "$f" | cut -c1-16)"; done
}

status=0
mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  seed "$target" "$corpus"
  case $target in
    pack_state_fuzz | event_answer_fuzz | auth_base64_fuzz | launcher_json_fuzz) dict=fuzz/json.dict ;;
    decode_image_fuzz) dict= ;;
    *) dict=fuzz/toml.dict ;;
  esac
  # Real index files are longer than the default limit; pictures too.
  case $target in
    index_toml_fuzz) max_len=262144 ;;
    decode_image_fuzz) max_len=131072 ;;
    *) max_len=65536 ;;
  esac
  echo "== $target: ${seconds}s =="
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/$target" "$corpus" ${dict:+-dict="$dict"} -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/$target-" \
    -print_final_stats=1 2>"$build/$target.log"; then
    echo "$target FAILED: see $build/$target.log and $build/artifacts/"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target.log" || true
  grep -E "^Done" "$build/$target.log" || true
done
exit $status
