#!/usr/bin/env bash
# Starts the system on its embedded defaults, each program in its own folder
# below ./run (kept between runs, so accounts and settings made there stay):
#   run/gatrion   the certification service on port 9999 (SQLite accounts)
#   run/pellory   the operators' server on port 5000, with its window
#   run/gameserver a stand-in game server (demo world) that also reaches the operators' server
#   run/mendrel   the operator tool's installation; the tool itself starts when a display is present
# Output of each goes to run/<name>.log. Ctrl-C stops them all.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
run="$here/run"
mkdir -p "$run/gatrion" "$run/pellory" "$run/gameserver"
pids=()
toolpid=""
stop() {
  trap - INT TERM EXIT
  echo
  echo "Stopping..."
  for p in "${pids[@]}" ${toolpid:-}; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  echo "Stopped."
}
trap stop INT TERM EXIT

port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# --- certification service
if port_busy 9999; then
  echo "Port 9999 is taken already: is the certification service running? Not starting another." >&2
else
  GATRION_BIN="$build/gatrion/service/gatrion" "$here/tools/start-gatrion.sh" "$run/gatrion" >"$run/gatrion.log" 2>&1 &
  pids+=($!)
fi

# --- operators' server
cd "$run/pellory"
if [ ! -f ServerInfo.ini ]; then
  printf '[ServerInfo]\r\nName:Pellory\r\nCount:1\r\nPort:5000\r\n[NameList]\r\nName:127.0.0.1\r\nData:Demo_Game_Server\r\n' >ServerInfo.ini
fi
if [ ! -f Pellory.ini ]; then
  (umask 077; word=$(head -c 64 /dev/urandom | tr -dc 'A-Z0-9' | head -c 12)
   printf '[Pellory]\r\nREBOOT_WORD=%s\r\n' "$word" >Pellory.ini)
fi
if [ ! -f UserTable.dat ]; then
  password=$(head -c 64 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c 12)
  echo "$password" | "$build/pellory/tools/pellory-operator" --account director --level 4 --name Director >/dev/null
  echo "Operators' server: a Director account was made. Write this down, it is shown only once:"
  echo "  account: director   password: $password"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: the operators' server runs without showing its window."
fi
"$build/pellory/window/pellory" >"$run/pellory.log" 2>&1 &
pids+=($!)
cd "$here"

# --- stand-in game server with its demo world
standin="$build/testpeers/standin/standin-game"
if [ -x "$standin" ]; then
  # The operator account its remote-control side admits (the server
  # manager's Account and Password fields).
  if [ ! -f "$run/gameserver/RemoteAccounts.txt" ]; then
    (umask 077; rpass=$(head -c 64 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c 12)
     printf 'gm01:%s\n' "$rpass" >"$run/gameserver/RemoteAccounts.txt"
     echo "Stand-in game server: its remote control admits this account. Write it down, it is shown only once:"
     echo "  account: gm01   password: $rpass")
  fi
  (cd "$run/gameserver" && exec "$standin" --ops-port 5000 --remote-accounts-file RemoteAccounts.txt \
     </dev/null >"$run/gameserver.log" 2>&1) &
  pids+=($!)
fi

# --- stand-in web site for the operator tool's block requests
standinweb="$build/testpeers/webserver/standin-web"
webport=8080
if [ -x "$standinweb" ]; then
  if port_busy "$webport"; then
    echo "Port $webport is taken already: the stand-in web site is not started." >&2
  else
    "$standinweb" --port "$webport" </dev/null >"$run/web.log" 2>&1 &
    pids+=($!)
  fi
fi

# --- the operator tool's installation: its settings name these servers
# (the web site on the stand-in's port; a real installation leaves WebPort at
# 80), and a small demo set of game tables and colour strings made by our
# own code
mkdir -p "$run/mendrel"
installer="$build/mendrel/tools/mendrel-install"
if [ ! -f "$run/mendrel/Option.ini" ]; then
  "$installer" "$run/mendrel" --options --web-port "$webport"
fi
if [ ! -f "$run/mendrel/Exp.tbl" ]; then
  "$installer" "$run/mendrel" --tables
fi

sleep 1

# --- the operator tool, when there is a display to show it on
tool="$build/mendrel/window/mendrel"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  unset QT_QPA_PLATFORM
  (cd "$run/mendrel" && exec "$tool") </dev/null >"$run/mendrel.log" 2>&1 &
  toolpid=$!
fi

cat <<EOF

Running (logs in $run):
  certification service  127.0.0.1:9999   files in $run/gatrion    log $run/gatrion.log
  operators' server      127.0.0.1:5000   files in $run/pellory    log $run/pellory.log
EOF
[ -x "$standin" ] && \
  echo "  stand-in game server   127.0.0.1:6100 (game data), 127.0.0.1:6101 (backup), 127.0.0.1:6110 (remote control), 127.0.0.1:5559 (debug output)   log $run/gameserver.log"
[ -x "$standinweb" ] && \
  echo "  stand-in web site      127.0.0.1:$webport (block requests)   log $run/web.log"
if [ -n "$toolpid" ]; then
  echo "  operator tool          started (files in $run/mendrel, log $run/mendrel.log)"
else
  echo "  operator tool          not started: no display. Start it on one with"
  echo "                           (cd $run/mendrel && $tool)"
  echo "                         or on a virtual one with"
  echo "                           (cd $run/mendrel && xvfb-run -a $tool)"
fi
echo "  Log in to the tool as director with the password printed when run/pellory was first made."
if [ -f "$run/gatrion.log" ]; then
  echo
  # The certification service's own account of its files and demo accounts.
  sed -n '1,/^Log lines follow/p' "$run/gatrion.log" | grep -v '^Log lines follow'
fi
echo
echo "Stop everything with Ctrl-C."
# Ends when any server ends (closing the tool leaves them running); the trap
# then stops the others.
wait -n "${pids[@]}" 2>/dev/null || true
