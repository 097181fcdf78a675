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
# Two compiles more than processors (ninja's own choice on more than two): a compile waiting on the disk
# leaves its processor to another, and on a machine shared with other work the build keeps its share.
cmake --build "$BUILD_DIR" -j "$(( $(nproc) + 2 ))" "${TARGETS[@]}"
