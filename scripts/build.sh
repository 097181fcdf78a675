#!/usr/bin/env bash
# Configures and builds into ./build (stage tree: build/stage): every target, or only the targets
# named on the command line (e.g. `scripts/build.sh mireo_stage`: the ready-to-run tree alone).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
TARGETS=()
for t in "$@"; do
  TARGETS+=(--target "$t")
done
cmake --build "$BUILD_DIR" -j "$(nproc)" "${TARGETS[@]}"
