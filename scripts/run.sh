#!/usr/bin/env bash
# Installs what is missing, builds the ready-to-run tree (the target mireo_stage: the client, the
# adapters, the stand-ins and the stage files; no tests or benchmarks, which scripts/test.sh
# builds) and starts the client from it with the demo devices. Without a display it runs under
# Xvfb (or Qt's offscreen platform).
#   --fresh   start from the first-run settings file alone: the first-run setup runs
#             (deleting build/stage/Organization brings the demo stage back)
set -euo pipefail
cd "$(dirname "$0")/.."
FRESH=0
if [ "${1:-}" = "--fresh" ]; then
  FRESH=1
  shift
fi
bash scripts/install-deps.sh
bash scripts/build.sh mireo_stage
BUILD_DIR=${BUILD_DIR:-build}
if [ "$FRESH" = 1 ]; then
  rm -rf "$BUILD_DIR/stage/Organization"
  mkdir -p "$BUILD_DIR/stage/Organization"
  cp resources/FirstRun/Config.ini "$BUILD_DIR/stage/Organization/Config.ini"
fi
cd "$BUILD_DIR/stage/bin"
if [ -n "${DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec ./Mireo "$@"
elif command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./Mireo "$@"
else
  QT_QPA_PLATFORM=offscreen exec ./Mireo "$@"
fi
