#!/usr/bin/env bash
# Runs a program on a virtual X display of its own (1280x1024, 24 bits) and ends the display
# with it. Xvfb chooses a free display number itself and reports it once it accepts clients
# (-displayfd), so any number of these run side by side without racing for a number.
# Usage: xvfb-run-display.sh [--start-within SECONDS] PROGRAM [ARGS...]; the program's exit
# status is returned.
# The display's start has a time of its own (default 120 s): once the display accepts clients the
# script says so on a line of its own ("xvfb-run-display: display :N ready after S s"), on which
# CTest starts the test's own time (cmake/MireoStage.cmake). A display that did not start in its
# time, or whose server ended first, is said so ("xvfb-run-display: the display did not start")
# and ends the script with status 99, apart from anything the program returns.
set -u
start_within=120
if [ "${1:-}" = --start-within ]; then
  start_within=${2:-}
  shift 2 || true
fi
case "$start_within" in
  ''|*[!0-9]*) echo "xvfb-run-display: --start-within needs a number of seconds" >&2; exit 2 ;;
esac
if [ $# -eq 0 ]; then
  echo "usage: xvfb-run-display.sh [--start-within SECONDS] PROGRAM [ARGS...]" >&2
  exit 2
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/mireo-xvfb.XXXXXX") || exit 1
xpid=""
# True once the server has ended (a child that ended but was not yet waited for counts as ended).
server_gone() {
  [ ! -e "/proc/$xpid" ] || [ "$(cut -d' ' -f3 "/proc/$xpid/stat" 2>/dev/null)" = Z ]
}
# A server busy at the moment the end is asked for can miss the ask and sleep on: the ask is
# repeated each second, and a server still there after 10 s is ended by force, and said so.
finish() {
  if [ -n "$xpid" ]; then
    kill "$xpid" 2>/dev/null
    local tick=0
    while ! server_gone && [ $tick -lt 200 ]; do
      sleep 0.05
      tick=$((tick + 1))
      [ $((tick % 20)) -eq 0 ] && kill "$xpid" 2>/dev/null
    done
    if ! server_gone; then
      echo "xvfb-run-display: the display server did not end within 10 s of the program; ended by force" >&2
      kill -9 "$xpid" 2>/dev/null
    fi
    wait "$xpid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP
started=$SECONDS
# The server's own output goes to its log, never to the program's: a server left behind must not
# hold the test's output open.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xpid=$!
display=""
# On a starved machine Xvfb can take a minute or more to find a free display number while other
# servers start beside it. The check starts no programs of its own but the pause, so the wait
# takes little of the time it waits for.
deadline=$((started + start_within))
why="not ready within $start_within s"
while [ "$SECONDS" -lt "$deadline" ]; do
  # A complete report is one line of digits ending in a newline (read fails without the newline).
  if IFS= read -r line 2>/dev/null <"$tmp/display" && [[ $line =~ ^[0-9]+$ ]]; then
    display=$line
    break
  fi
  if ! kill -0 "$xpid" 2>/dev/null; then
    why="its server ended after $((SECONDS - started)) s"
    break
  fi
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "xvfb-run-display: the display did not start ($why); the program did not run" >&2
  cat "$tmp/xvfb.log" >&2
  exit 99
fi
echo "xvfb-run-display: display :$display ready after $((SECONDS - started)) s"
DISPLAY=":$display" "$@"
rc=$?
exit $rc
