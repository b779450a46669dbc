#!/usr/bin/env bash
# Builds the launcher and starts it. Arguments are passed to the launcher (e.g. --autoplay).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vantori-launcher
exec ./build/vantori-launcher "$@"
