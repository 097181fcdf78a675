#!/usr/bin/env bash
# Runs a sanitized test program. When LeakSanitizer's own tracer (the thread that stops the
# program for the leak check at exit) died ("Tracer caught signal ..."), which the sanitizer
# runtime does now and then on a busy machine and which says nothing about the program, the
# program runs once more. Every other outcome, a leak report included, stands as it is.
# Usage: rerun-on-lsan-tracer-crash.sh PROGRAM [ARGS...]
set -u
log=$(mktemp "${TMPDIR:-/tmp}/mireo-lsan.XXXXXX") || exit 1
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ] && grep -q '^Tracer caught signal' "$log" \
    && grep -q 'LeakSanitizer has encountered a fatal error' "$log"; then
  echo "rerun-on-lsan-tracer-crash: LeakSanitizer's tracer died at exit; the program runs once more" >&2
  "$@"
  rc=$?
fi
exit "$rc"
