#!/usr/bin/env bash
# Prints how many tests a suite (`plain` or `sanitize`) runs at once. Most tests wait on timers,
# displays and simulated devices, so a suite keeps more of them going than there are processors:
# four per processor, at most eight. At 16 plain and 12 sanitized tests on eight processors, tests
# that decode video (live streams skip pictures on a starved machine) ran out of their time.
# MIREO_TEST_JOBS overrides it.
set -euo pipefail
case "${1:-plain}" in
  plain|sanitize) ;;
  *) echo "usage: test-jobs.sh plain|sanitize" >&2; exit 2 ;;
esac
if [ -n "${MIREO_TEST_JOBS:-}" ]; then
  echo "$MIREO_TEST_JOBS"
  exit 0
fi
jobs=$(( $(nproc) * 4 ))
[ "$jobs" -gt 8 ] && jobs=8
echo "$jobs"
