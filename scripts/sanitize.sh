#!/usr/bin/env bash
# Builds the non-UI test suites with AddressSanitizer (leak checks included) and
# UndefinedBehaviorSanitizer into ./build-san and runs them. Uses clang when it is installed
# (its UndefinedBehaviorSanitizer also checks calls through function pointers of another
# type), else the default compiler. Leaks inside third-party libraries are suppressed by
# tests/lsan.supp; nothing of the project's own is.
set -euo pipefail
cd "$(dirname "$0")/.."
SAN_DIR=${SAN_BUILD_DIR:-build-san}
GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
if [ ! -f "$SAN_DIR/CMakeCache.txt" ]; then
  CC_ARGS=()
  if command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1; then
    CC_ARGS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fi
  cmake -S . -B "$SAN_DIR" "${GEN[@]}" "${CC_ARGS[@]}" -DCMAKE_BUILD_TYPE=Debug -DMIREO_SANITIZE=ON
fi
cmake --build "$SAN_DIR" -j "$(nproc)"
cd "$SAN_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 600
