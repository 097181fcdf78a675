#!/usr/bin/env bash
# Builds the test suites (the non-UI ones and the user interface's, Xvfb runs included) with
# AddressSanitizer (leak checks included) and UndefinedBehaviorSanitizer into ./build-san and
# runs them. Uses clang when it is installed
# (its UndefinedBehaviorSanitizer also checks calls through function pointers of another
# type), else the default compiler. Leaks inside third-party libraries are suppressed by
# tests/lsan.supp; nothing of the project's own is. A target that fails to build (a test
# program that fails while its tests are listed) does not stop the others: everything that
# built is run, and the script fails when anything failed. The build type "Sanitize" adds no
# flags of its own: cmake/MireoSanitize.cmake sets them. MIREO_SANITIZE_STEP=build only builds,
# =test only runs the suite of what was built (scripts/test.sh runs the build beside the plain
# suite).
set -euo pipefail
cd "$(dirname "$0")/.."
SAN_DIR=${SAN_BUILD_DIR:-build-san}
STEP=${MIREO_SANITIZE_STEP:-all}
case "$STEP" in
  all|build|test) ;;
  *) echo "MIREO_SANITIZE_STEP must be all, build or test" >&2; exit 2 ;;
esac
GEN=()
KEEP_GOING=(-k)
if command -v ninja >/dev/null 2>&1; then
  GEN=(-G Ninja)
  KEEP_GOING=(-k 0)
fi
if [ "$STEP" != test ] && [ ! -f "$SAN_DIR/CMakeCache.txt" ]; then
  CC_ARGS=()
  if command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1; then
    CC_ARGS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fi
  cmake -S . -B "$SAN_DIR" "${GEN[@]}" "${CC_ARGS[@]}" -DCMAKE_BUILD_TYPE=Sanitize -DMIREO_SANITIZE=ON
fi
status=0
if [ "$STEP" != test ]; then
  cmake --build "$SAN_DIR" -j "$(( $(nproc) + 2 ))" -- "${KEEP_GOING[@]}" || status=1
fi
if [ "$STEP" != build ]; then
  jobs=$(bash scripts/test-jobs.sh sanitize)
  (cd "$SAN_DIR" && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1
fi
exit $status
