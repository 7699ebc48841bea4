#!/usr/bin/env bash
# Prepares a local demo root for the certification service in the directory
# given as $1 and starts the service there as a plain process on port 9999.
#
# The root gets: gameserver/ServerList.ini admitting 127.0.0.1, an ODBC data
# source "vardune" on the SQLite file accounts.db with a few demo accounts
# (configured in odbc/odbcinst.ini and odbc/odbc.ini and handed to the
# service through ODBCSYSINI and ODBCINI, so nothing of the machine's own
# ODBC configuration is used or changed), the settings file gatrion.ini and
# the registration (registry.txt). Files that exist already are kept, so the
# operator's changes survive a second start.
#
# Environment: GATRION_BIN the program (default: build/gatrion/service/gatrion
# of this tree), GATRION_PORT the port written into a new gatrion.ini
# (default 9999).
set -euo pipefail

if [ $# -lt 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DIRECTORY" >&2
  exit 64
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${GATRION_BIN:-$here/build/gatrion/service/gatrion}"
port="${GATRION_PORT:-9999}"
if [ ! -x "$bin" ]; then
  echo "$0: $bin is not built" >&2
  exit 1
fi
mkdir -p "$1"
root="$(cd "$1" && pwd)"

# The SQLite ODBC driver: as the machine's driver list names it, else as the
# package installed it, else from the usual driver directories.
find_driver() {
  local lib=libsqlite3odbc.so d
  d="$(odbcinst -q -d -n SQLite3 2>/dev/null | sed -n 's/^Driver=//p' | head -n1 || true)"
  if [ -n "$d" ] && [ "${d#/}" != "$d" ] && [ -f "$d" ]; then echo "$d"; return; fi
  d="$(dpkg -L libsqliteodbc 2>/dev/null | grep "/$lib\$" | head -n1 || true)"
  if [ -n "$d" ] && [ -f "$d" ]; then echo "$d"; return; fi
  for d in /usr/lib/*/odbc/$lib /usr/lib/odbc/$lib /usr/lib64/odbc/$lib /usr/local/lib/odbc/$lib; do
    if [ -f "$d" ]; then echo "$d"; return; fi
  done
}
driver="$(find_driver)"
if [ -z "$driver" ]; then
  echo "$0: the SQLite ODBC driver (package libsqliteodbc) is not installed" >&2
  exit 1
fi

mkdir -p "$root/gameserver" "$root/odbc"
if [ ! -f "$root/gameserver/ServerList.ini" ]; then
  printf '[Local]\r\nServerCount=1\r\nIP1=127.0.0.1\r\nSubnetMask1=255.255.255.255\r\n' >"$root/gameserver/ServerList.ini"
fi
# Rewritten every time: the driver's place may differ after an upgrade.
printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\n' "$driver" >"$root/odbc/odbcinst.ini"
printf '[vardune]\nDescription=Gatrion demo accounts\nDriver=SQLite3\nDatabase=%s\nTimeout=2000\n' \
  "$root/accounts.db" >"$root/odbc/odbc.ini"

if [ ! -f "$root/accounts.db" ]; then
  if ! command -v sqlite3 >/dev/null; then
    echo "$0: sqlite3 (package sqlite3) is needed to create the demo database" >&2
    exit 1
  fi
  {
    cat "$here/gatrion/sql/sqlite.sql"
    echo "INSERT OR IGNORE INTO DB_Battle_Event (id, passwd) VALUES"
    echo "  ('demo', 'demo'), ('player1', 'pass1'), ('player2', 'pass2'), ('tester', 'test1234');"
  } | sqlite3 "$root/accounts.db" >/dev/null
fi

if [ ! -f "$root/gatrion.ini" ]; then
  (
    umask 077
    cat >"$root/gatrion.ini" <<EOF
; Settings of the certification service (see README).
[Database]
ConnectionString=dsn=vardune;
User=vardune
Password=kfx3851
[Service]
Port=$port
; The demo never touches the machine's systemd units: "-Service" and
; "-UnregServer" work on this directory instead.
UnitDirectory=$root/units
EOF
  )
fi

export GATRION_ROOT="$root"
export ODBCSYSINI="$root/odbc"
export ODBCINI="$root/odbc/odbc.ini"
"$bin" -RegServer

cat <<EOF
Gatrion certification service, demo root: $root
  admitted peers   $root/gameserver/ServerList.ini
  billing domains  $root/gameserver/koreaserver.ini (optional)
  block file       $root/BlockList.dat
  settings         $root/gatrion.ini
  registry store   $root/registry.txt
  accounts         $root/accounts.db (SQLite, data source "vardune" in $root/odbc/odbc.ini)
  demo accounts    demo/demo, player1/pass1, player2/pass2, tester/test1234
Log lines follow on this terminal. Stop with Ctrl-C, or: kill -TERM $$
EOF
exec "$bin"
