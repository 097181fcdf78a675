#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds the suites
# (user interface included) with the sanitizers and runs them (scripts/sanitize.sh). Both runs always happen;
# the script fails when either does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)" --timeout 300) || status=1
bash scripts/sanitize.sh || status=1
exit $status
