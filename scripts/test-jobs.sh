#!/usr/bin/env bash
# Prints how many tests a suite runs at once: `plain` or `sanitize`. Most tests wait on timers,
# displays and simulated devices, so a suite keeps more of them going than there are processors;
# the sanitized programs use their processor and memory more, so that suite keeps fewer. The
# caps keep the memory of a large machine's run in bounds. MIREO_TEST_JOBS overrides both.
set -euo pipefail
if [ -n "${MIREO_TEST_JOBS:-}" ]; then
  echo "$MIREO_TEST_JOBS"
  exit 0
fi
n=$(nproc)
case "${1:-plain}" in
  plain) per=4; cap=16 ;;
  sanitize) per=4; cap=12 ;;
  *) echo "usage: test-jobs.sh plain|sanitize" >&2; exit 2 ;;
esac
jobs=$(( n * per ))
[ "$jobs" -gt "$cap" ] && jobs=$cap
echo "$jobs"
