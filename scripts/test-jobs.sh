#!/usr/bin/env bash
# Prints how many tests a suite runs at once: `plain` or `sanitize`. Most tests wait on timers,
# displays and simulated devices, so a suite keeps more of them going than there are processors.
# At most eight at once: at 16 plain and 12 sanitized tests on eight processors, tests that decode
# video (live streams skip pictures on a starved machine) ran out of their time. MIREO_TEST_JOBS
# overrides both.
set -euo pipefail
if [ -n "${MIREO_TEST_JOBS:-}" ]; then
  echo "$MIREO_TEST_JOBS"
  exit 0
fi
n=$(nproc)
case "${1:-plain}" in
  plain) per=4; cap=8 ;;
  sanitize) per=4; cap=8 ;;
  *) echo "usage: test-jobs.sh plain|sanitize" >&2; exit 2 ;;
esac
jobs=$(( n * per ))
[ "$jobs" -gt "$cap" ] && jobs=$cap
echo "$jobs"
