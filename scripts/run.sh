#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the client from the stage tree with
# the demo devices. Without a display it runs under Xvfb (or Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
cd "$BUILD_DIR/stage/bin"
if [ -n "${DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec ./Mireo "$@"
elif command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./Mireo "$@"
else
  QT_QPA_PLATFORM=offscreen exec ./Mireo "$@"
fi
