#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds the suites
# (user interface included) with the sanitizers and runs them (scripts/sanitize.sh). Both runs
# always happen; the script fails when either does. MIREO_TEST_PART=plain or =sanitize runs one
# half only, so that two CI jobs can run the halves side by side (docs/ARCHITECTURE.md, "CI time").
set -euo pipefail
cd "$(dirname "$0")/.."
PART=${MIREO_TEST_PART:-all}
case "$PART" in
  all|plain|sanitize) ;;
  *) echo "MIREO_TEST_PART must be all, plain or sanitize" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
status=0
if [ "$PART" != sanitize ]; then
  bash scripts/build.sh
  BUILD_DIR=${BUILD_DIR:-build}
  (cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)" --timeout 300) || status=1
fi
if [ "$PART" != plain ]; then
  bash scripts/sanitize.sh || status=1
fi
exit $status
