#!/usr/bin/env bash
# Runs a program on a virtual X display of its own (1280x1024, 24 bits) and ends the display
# with it. Xvfb chooses a free display number itself and reports it once it accepts clients
# (-displayfd), so any number of these run side by side without racing for a number.
# Usage: xvfb-run-display.sh PROGRAM [ARGS...]; the program's exit status is returned.
set -u
tmp=$(mktemp -d "${TMPDIR:-/tmp}/mireo-xvfb.XXXXXX") || exit 1
xpid=""
finish() {
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; fi
  rm -rf "$tmp"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xpid=$!
display=""
# Waited for as long as Xvfb lives, up to five minutes: on a starved machine it can take a minute
# or more to find a free display number while other servers start beside it. The check starts no
# programs of its own but the pause, so the wait takes little of the time it waits for.
deadline=$((SECONDS + 300))
while [ "$SECONDS" -lt "$deadline" ]; do
  # A complete report is one line of digits ending in a newline (read fails without the newline).
  if IFS= read -r line 2>/dev/null <"$tmp/display" && [[ $line =~ ^[0-9]+$ ]]; then
    display=$line
    break
  fi
  if ! kill -0 "$xpid" 2>/dev/null; then break; fi
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "xvfb-run-display: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
rc=$?
exit $rc
