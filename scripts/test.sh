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
# The sanitizer build beside the plain suite runs as a session of its own (setsid, $san_pid its
# leader). Its processes: ninja starts each job in a process group of its own, so the build's
# process group alone would miss the compilers already running.
san_procs() {
  local f s fields
  for f in /proc/[0-9]*/stat; do
    { read -r s <"$f"; } 2>/dev/null || continue # (no process started per entry: fast)
    read -r -a fields <<<"${s##*) }" # state ppid pgrp session ...
    [ "${fields[3]:-}" = "$san_pid" ] && [ "${fields[0]}" != Z ] && echo "${f//[^0-9]/}"
  done
  return 0
}
# Where the scheduler groups processes by session (autogroup), a process's nice value weighs only
# against the others of its session, and the sessions share the processors by their groups' own
# nice values: the build's session is given its priority there too, or at nice 19 it would still
# take as much as the suite. Set once the leader is in a group of its own (setsid makes it a moment
# after the new session), never on test.sh's group.
san_group_nice() {
  local i g="" mine=""
  { read -r mine <"/proc/$$/autogroup"; } 2>/dev/null || return 0
  for i in $(seq 1 250); do
    { read -r g <"/proc/$san_pid/autogroup"; } 2>/dev/null || return 0
    [ "${g% nice *}" != "${mine% nice *}" ] && break
    sleep 0.02
  done
  [ "${g% nice *}" != "${mine% nice *}" ] || return 0
  echo "$1" >"/proc/$san_pid/autogroup" 2>/dev/null || true
}
# Stops every process of the build (ninja keeps what was finished) and waits until none is left.
stop_san_build() {
  local i pids
  for i in $(seq 1 300); do
    pids=$(san_procs)
    [ -n "$pids" ] || return 0
    kill -TERM $pids 2>/dev/null || true
    sleep 0.1
  done
}
if [ "$PART" != sanitize ]; then
  bash scripts/build.sh
  mark "plain build"
  if [ "$PART" = all ]; then
    mkdir -p "$SAN_DIR"
    # A session of its own (setsid), so that every process of the build (ninja and its compilers)
    # can be found, raised back to normal priority or stopped.
    MIREO_SANITIZE_STEP=build setsid nice -n 19 bash scripts/sanitize.sh >"$SAN_DIR/build.log" 2>&1 &
    san_pid=$!
    trap 'stop_san_build' EXIT
    san_group_nice 19
  fi
  BUILD_DIR=${BUILD_DIR:-build}
  jobs=$(bash scripts/test-jobs.sh plain)
  (cd "$BUILD_DIR" && ctest --output-on-failure -j "$jobs" --timeout 300) || status=1
  mark "plain suite"
fi
if [ "$PART" != plain ]; then
  if [ -n "$san_pid" ]; then
    # The rest of the build goes on at normal priority in this script's own session (ninja keeps
    # what it finished). Left in a session of its own it would weigh as one group against all the
    # other work of the machine, where the scheduler shares the processors by session, and beside
    # any other busy process it would get almost no processor time at nice 19.
    stop_san_build
    wait "$san_pid" || true
    echo "(build stopped to go on at normal priority)" >>"$SAN_DIR/build.log"
    # Stopped before its configure step was done: configure again.
    [ -f "$SAN_DIR/build.ninja" ] || [ -f "$SAN_DIR/Makefile" ] || rm -f "$SAN_DIR/CMakeCache.txt"
    MIREO_SANITIZE_STEP=build bash scripts/sanitize.sh >>"$SAN_DIR/build.log" 2>&1 || status=1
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
