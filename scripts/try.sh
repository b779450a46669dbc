#!/usr/bin/env bash
# Tries the launcher with no network: builds and starts the local test world (every server the
# launcher talks to, on 127.0.0.1) and a launcher built against it, then opens the launcher.
# Sign in offline, press "Jugar" and the whole road runs: pack, game files, a real (small)
# Java runtime, and the game's stand-in, whose record lands in last-launch.log.
# The launcher keeps its settings and installation under build-world/home, never in your own
# home folder. Arguments go to the launcher (e.g. --autoplay). VANTORI_WORLD_PORT picks the
# port (default 47850), VANTORI_JOBS the build's parallel jobs (default: the number of cores).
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

settings="build-world/home/Library/Application Support/VantoriLauncher"
status=0
HOME="$PWD/build-world/home" ./build-world/vantori-launcher "$@" || status=$?

# The record lies in the install folder: the folder chosen in the dialog of the first "Jugar"
# (with "Vantori" joined to it unless it is already named so), else the settings folder.
install=$(python3 -c 'import json, sys
try:
    folder = json.load(open(sys.argv[1] + "/launcher.json")).get("install_dir")
except (OSError, ValueError, AttributeError):
    folder = None
if not isinstance(folder, str):
    folder = sys.argv[1]
print(folder or ".")' "$settings")
if [ -e "$install/last-launch.log" ]; then
  echo "The game's stand-in wrote: $install/last-launch.log"
else
  echo "No game launched yet; the stand-in's record will be $install/last-launch.log" \
    "(the install folder; a folder chosen at the first \"Jugar\" gets \"Vantori\" joined to it)"
fi
exit "$status"
