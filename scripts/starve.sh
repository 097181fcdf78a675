#!/usr/bin/env bash
# Runs the named CTest tests again and again on a starved machine: two processors (0 and 1), each
# shared with a busy loop pinned to it for the whole run, so the tests get about half of two
# slow cores. A test that waits a fixed time instead of for what it checks fails here first.
#
#   bash scripts/starve.sh NAME... [--runs N] [--build-dir DIR] [--cpus A,B]
#
# NAME is a CTest test name, matched exactly (`ctest -N` in the build folder lists them). Each run
# is one `ctest` call over all the names, one test at a time; its output is kept in
# DIR/starve-logs/<time>-<pid>/run-<n>.log. At the end the script prints, per test, how many of the runs failed,
# and fails when any did. Defaults: 10 runs, the build folder `build`, processors 0,1.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=10
BUILD_DIR=build
CPUS=0,1
NAMES=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=${2:?--runs needs a number}; shift 2 ;;
    --runs=*) RUNS=${1#--runs=}; shift ;;
    --build-dir) BUILD_DIR=${2:?--build-dir needs a folder}; shift 2 ;;
    --build-dir=*) BUILD_DIR=${1#--build-dir=}; shift ;;
    --cpus) CPUS=${2:?--cpus needs a list such as 0,1}; shift 2 ;;
    --cpus=*) CPUS=${1#--cpus=}; shift ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "starve.sh: unknown option $1" >&2; exit 2 ;;
    *) NAMES+=("$1"); shift ;;
  esac
done
if [ ${#NAMES[@]} -eq 0 ]; then
  echo "usage: starve.sh NAME... [--runs N] [--build-dir DIR] [--cpus A,B]" >&2
  exit 2
fi
case "$RUNS" in ''|*[!0-9]*|0) echo "starve.sh: --runs must be a positive number" >&2; exit 2 ;; esac
case "$CPUS" in ''|*[!0-9,]*) echo "starve.sh: --cpus must be a list of processor numbers" >&2; exit 2 ;; esac
if [ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]; then
  echo "starve.sh: $BUILD_DIR is not a configured build folder" >&2
  exit 2
fi
command -v taskset >/dev/null 2>&1 || { echo "starve.sh: taskset (util-linux) is missing" >&2; exit 2; }

# One exact-name pattern for all the names: regex characters in a name are taken literally.
regex_quote() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g'; }
pattern=""
for n in "${NAMES[@]}"; do
  pattern="${pattern:+$pattern|}$(regex_quote "$n")"
done
pattern="^($pattern)\$"

known=$(cd "$BUILD_DIR" && ctest -N -R "$pattern" | sed -n 's/^ *Test *#[0-9]*: //p')
for n in "${NAMES[@]}"; do
  if ! printf '%s\n' "$known" | grep -qxF -- "$n"; then
    echo "starve.sh: no test named $n in $BUILD_DIR (ctest -N lists them)" >&2
    exit 2
  fi
done

loops=()
stop_loops() {
  local p
  for p in "${loops[@]}"; do
    kill "$p" 2>/dev/null || true
  done
  for p in "${loops[@]}"; do
    wait "$p" 2>/dev/null || true
  done
  loops=()
}
trap stop_loops EXIT
trap 'exit 130' INT TERM
IFS=, read -r -a cpu_list <<<"$CPUS"
for c in "${cpu_list[@]}"; do
  taskset -c "$c" bash -c 'while :; do :; done' &
  loops+=($!)
done

# One folder per call, so that calls on other processors at the same time keep their own logs.
logs="$BUILD_DIR/starve-logs/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$logs"
declare -A failed
for n in "${NAMES[@]}"; do failed[$n]=0; done
for ((run = 1; run <= RUNS; run++)); do
  log="$logs/run-$run.log"
  start=$(date +%s)
  (cd "$BUILD_DIR" && taskset -c "$CPUS" ctest --output-on-failure -j 1 -R "$pattern") >"$log" 2>&1 || true
  # A test passed when ctest's line for it says so; failed, timed out or never run counts as failed.
  for n in "${NAMES[@]}"; do
    if ! grep -qE "Test +#[0-9]+: $(regex_quote "$n") \.+ +Passed" "$log"; then
      failed[$n]=$((failed[$n] + 1))
      echo "run $run/$RUNS: $n failed (log: $log)"
    fi
  done
  echo "run $run/$RUNS done in $(( $(date +%s) - start )) s"
done

status=0
echo "failures per test over $RUNS runs on processors $CPUS with a busy loop on each:"
for n in "${NAMES[@]}"; do
  printf '  %-60s %d of %d\n' "$n" "${failed[$n]}" "$RUNS"
  [ "${failed[$n]}" -eq 0 ] || status=1
done
exit $status
