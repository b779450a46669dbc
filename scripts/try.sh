#!/usr/bin/env bash
# Tries the launcher with no network: builds and starts the local test world (every server the
# launcher talks to, on 127.0.0.1) and a launcher built against it, then opens the launcher.
# Sign in offline, press "Jugar" and the whole road runs: pack, game files, a real (small)
# Java runtime, and the game's stand-in, whose record lands in last-launch.log.
# The launcher keeps its settings and installation under build-world/home, never in your own
# home folder. Arguments go to the launcher (e.g. --autoplay). VANTORI_WORLD_PORT picks the
# port (default 47850).
set -euo pipefail
cd "$(dirname "$0")/.."

port="${VANTORI_WORLD_PORT:-47850}"
jobs="${VANTORI_JOBS:-$(nproc)}"

bash scripts/install-deps.sh
# The test world lives in the test tree of the normal build; the launcher gets a build of its
# own whose server settings point at the world.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target vantori-test-world
cmake -S . -B build-world -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTORI_TEST_WORLD="$port" -DBUILD_TESTING=OFF -DVANTORI_BENCH=OFF >/dev/null
cmake --build build-world -j "$jobs" --target vantori-launcher

mkdir -p build-world/home
./build/tests/world/vantori-test-world --port "$port" >build-world/world.log 2>&1 &
world=$!
trap 'kill "$world" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  if grep -q "^http://" build-world/world.log 2>/dev/null; then break; fi
  if ! kill -0 "$world" 2>/dev/null; then
    cat build-world/world.log >&2
    exit 1
  fi
  sleep 0.1
done
echo "Test world at $(head -n 1 build-world/world.log)"
sed -n '2,$p' build-world/world.log

HOME="$PWD/build-world/home" ./build-world/vantori-launcher "$@"
echo "The game's stand-in wrote: build-world/home/Library/Application Support/VantoriLauncher/last-launch.log"
