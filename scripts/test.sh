#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds the suites
# (user interface included) with the sanitizers and runs them (scripts/sanitize.sh). Both runs
# always happen; the script fails when either does. The sanitizer build runs at the lowest
# priority while the plain suite runs (the suite spends much of its time waiting on timers and
# displays, which the build fills), and at normal priority once the suite is over; its output is
# kept in build-san/build.log and shown after.
# Each suite runs more tests at once than there are processors (scripts/test-jobs.sh): most tests
# spend their time waiting on timers, displays and simulated devices.
# MIREO_TEST_PART=plain or =sanitize runs one half only, so that two CI jobs can run the halves
# side by side (docs/ARCHITECTURE.md, "CI time"). Each step's wall time is printed ("[time]").
set -euo pipefail
cd "$(dirname "$0")/.."
PART=${MIREO_TEST_PART:-all}
case "$PART" in
  all|plain|sanitize) ;;
  *) echo "MIREO_TEST_PART must be all, plain or sanitize" >&2; exit 2 ;;
esac
t0=$(date +%s)
mark() { echo "[time] $1: $(( $(date +%s) - t0 )) s since start"; }
bash scripts/install-deps.sh
mark "install"
status=0
SAN_DIR=${SAN_BUILD_DIR:-build-san}
san_pid=""
if [ "$PART" != sanitize ]; then
  bash scripts/build.sh
  mark "plain build"
  if [ "$PART" = all ]; then
    mkdir -p "$SAN_DIR"
    # A process group of its own (setsid), so that the whole build (ninja and its compilers) can
    # be raised back to normal priority, or stopped, at once.
    MIREO_SANITIZE_STEP=build setsid nice -n 19 bash scripts/sanitize.sh >"$SAN_DIR/build.log" 2>&1 &
    san_pid=$!
    trap 'kill -TERM -- "-$san_pid" 2>/dev/null || true' EXIT
  fi
  BUILD_DIR=${BUILD_DIR:-build}
  jobs=$(bash scripts/test-jobs.sh plain)
  (cd "$BUILD_DIR" && ctest --output-on-failure -j "$jobs" --timeout 300) || status=1
  mark "plain suite"
fi
if [ "$PART" != plain ]; then
  if [ -n "$san_pid" ]; then
    # The rest of the build must not stay at the lowest priority: beside any other busy process
    # it would get almost no processor time. Raising the priority needs root; otherwise the build
    # is stopped and run again at normal priority (ninja keeps what it finished).
    # (Twice: a compiler started while the first pass ran could have kept the old priority.)
    if renice --priority 0 -g "$san_pid" >/dev/null 2>&1; then
      renice --priority 0 -g "$san_pid" >/dev/null 2>&1 || true
      wait "$san_pid" || status=1
    elif kill -0 "$san_pid" 2>/dev/null; then
      kill -TERM -- "-$san_pid" 2>/dev/null || true
      wait "$san_pid" || true
      echo "(build stopped to go on at normal priority)" >>"$SAN_DIR/build.log"
      # Stopped before its configure step was done: configure again.
      [ -f "$SAN_DIR/build.ninja" ] || [ -f "$SAN_DIR/Makefile" ] || rm -f "$SAN_DIR/CMakeCache.txt"
      MIREO_SANITIZE_STEP=build bash scripts/sanitize.sh >>"$SAN_DIR/build.log" 2>&1 || status=1
    else
      wait "$san_pid" || status=1
    fi
    trap - EXIT
    cat "$SAN_DIR/build.log"
  else
    MIREO_SANITIZE_STEP=build bash scripts/sanitize.sh || status=1
  fi
  mark "sanitizer build"
  MIREO_SANITIZE_STEP=test bash scripts/sanitize.sh || status=1
  mark "sanitizer suite"
fi
exit $status
