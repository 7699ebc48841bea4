#!/usr/bin/env bash
# Starts the system as ./run.sh does, on a virtual display, with the operator
# tool on it, and takes a screenshot of the display once the tool's login
# dialog shows. Everything it started stays up until Ctrl-C (or until the
# script gets TERM), so the tool can be driven by hand with xdotool:
#   DISPLAY=:77 xdotool search --name Login
#   DISPLAY=:77 import -window root shot.png
# Needs a build (./run.sh or cmake --build build) and the packages xvfb,
# xdotool and imagemagick.
#   tools/try-tool-under-xvfb.sh [DISPLAY_NUMBER] [SCREENSHOT]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
num="${1:-77}"
shot="${2:-${TMPDIR:-/tmp}/mendrel-login.png}"
for t in Xvfb xdotool import; do
  command -v "$t" >/dev/null || { echo "$t is missing: apt-get install -y xvfb xdotool imagemagick" >&2; exit 1; }
done
[ -x "$here/build/mendrel/window/mendrel" ] || { echo "No build: run cmake --build build first." >&2; exit 1; }

Xvfb ":$num" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
startpid=""
stop() {
  trap - INT TERM EXIT
  [ -n "$startpid" ] && kill -TERM "$startpid" 2>/dev/null && wait "$startpid" 2>/dev/null || true
  kill -TERM "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
}
trap stop INT TERM EXIT
export DISPLAY=":$num"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$here/run"
"$here/tools/start.sh" >"$here/run/start.out" 2>&1 &
startpid=$!
echo "System starting; its output is in run/start.out (the Director's password is there on the first start)."

# The login dialog opens shortly after the main window.
for _ in $(seq 150); do
  if xdotool search --name 'Login' >/dev/null 2>&1; then break; fi
  sleep 0.2
done
sleep 0.5
import -window root "$shot"
echo "Screenshot of display :$num in $shot. Ctrl-C stops everything."
wait "$startpid" || true
