#!/usr/bin/env bash
# The demo start script end to end: prepares a root in a temporary
# directory, starts the service on a free port, logs the demo account in
# over TCP, stops it with SIGTERM, and starts it again over the same root.
# Usage: start-gatrion-test.sh PROGRAM START_SCRIPT
set -euo pipefail
program=$1
script=$2
tmp="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- output:" >&2
  cat "$tmp/out" >&2 || true
  exit 1
}

start() {
  : >"$tmp/out"
  GATRION_BIN="$program" GATRION_PORT=0 "$script" "$tmp/root" >"$tmp/out" 2>&1 &
  pid=$!
  port=""
  for _ in $(seq 600); do
    port="$(sed -n 's/^Listening on TCP port \([0-9]*\)$/\1/p' "$tmp/out" | head -n1)"
    [ -n "$port" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the service ended during its start"
    sleep 0.1
  done
  fail "the service did not start"
}

field() {  # a 15-byte NUL-padded field
  printf '%s' "$1"
  head -c $((15 - ${#1})) /dev/zero
}

login() {  # account password -> the reply's code
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  { printf '\001'; field "$1"; printf '\007\000\000\000'; field "$2"; head -c 4 /dev/zero; } >&3
  timeout 30 head -c 21 <&3 | od -An -tu1 -w21 | awk '{print $21}'
  exec 3<&-
}

stop() {
  kill -TERM "$pid"
  local rc=0
  wait "$pid" || rc=$?
  pid=""
  [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM"
}

start
grep -q "demo root: $tmp/root" "$tmp/out" || fail "the root is not named"
grep -q "kill -TERM" "$tmp/out" || fail "how to stop is not said"
[ "$(login demo demo)" = 0 ] || fail "demo/demo was not accepted"
[ "$(login player1 wrong)" = 1 ] || fail "a wrong password was not refused"
stop
grep -q "LocalService" "$tmp/root/registry.txt" && fail "registered as a service instead of a plain server"
grep -q "Gatrion.EXE" "$tmp/root/registry.txt" || fail "not registered"
[ "$(stat -c %a "$tmp/root/gatrion.ini")" = 600 ] || fail "the settings file is readable by others"

start  # over the prepared root: nothing is overwritten, the accounts are still there
[ "$(login player2 pass2)" = 0 ] || fail "player2 was not accepted after a restart"
stop
echo "start-gatrion.sh: ok"
