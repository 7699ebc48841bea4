#!/usr/bin/env bash
# The certification service benchmark, one command:
#   bench/run-bench.sh [--quick]
# Builds the service and the load tools Release (in build-bench/), prepares a
# demo root through tools/start-gatrion.sh with a SQLite account database of
# 100,000 accounts, starts the service on a free loopback port and measures,
# in this order:
#   1. the idle service: CPU over a quiet interval, no connection, then with
#      1,000 connected game servers that send nothing (worker A's own share);
#   2. the lookup ceiling: one thread looking accounts up through the
#      service's own account store on the same database; then the reference
#      server (the loopback limit, with the generator's own load beside it)
#      and the service, each under the same closed-loop load of 100
#      connections; the road's ratio to the lookup ceiling is the figure to
#      watch; then the service's cost with and without its database lookup;
#   3. the service paced at half the rate it reached: latency percentiles;
#   4. a storm of 1,000 connects started at once, each sending a login, and
#      how long until every one is answered; then 1,000 connections under
#      load, with the resident memory;
#   5. the fault phase: 50 game servers paced at 20,000 requests/s, first
#      alone (the baseline), then (a) beside 8 game servers that never read
#      their replies and connect again after each drop, for 20 s, then (b)
#      beside 8 that pipeline logins of their own 64 accounts as fast as
#      their sockets take them; the others' login latency and rate against
#      the baseline, how soon each non-reader was dropped, PASS or FAIL per
#      target;
#   6. 1,000,000 sessions held through re-sync batches, with the resident
#      memory, then a short load with the user list full.
# All traffic goes to 127.0.0.0/8 and every phase is bounded in time. The
# figures are printed at the end; BENCH_KEEP=1 keeps the work directory.
# Environment: BENCH_SECONDS (measured seconds per phase, default 10),
# BENCH_BUILD (build directory, default build-bench), BENCH_THREADS
# (generator threads, default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
SECS=${BENCH_SECONDS:-10}
THREADS=${BENCH_THREADS:-4}
ACCOUNTS=100000
CONNS=100
FILL=1000000
if [ "${1:-}" = "--quick" ]; then
  SECS=3
fi

echo "== building in $BUILD =="
mkdir -p "$BUILD"
# Release, and only the service's part of the tree: the figures are those of
# the program as it ships.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOBE_PARTIAL=ON -DOBE_WITH_QT=OFF \
  >"$BUILD/bench-cmake.log" 2>&1 || { cat "$BUILD/bench-cmake.log" >&2; exit 1; }
cmake --build "$BUILD" --target gatrion gatrion_load gatrion_refserver gatrion_lookups -j "$(nproc)" >/dev/null
GATRION=$BUILD/gatrion/service/gatrion
LOAD=$BUILD/bench/gatrion_load
REF=$BUILD/bench/gatrion_refserver
LOOKUPS=$BUILD/bench/gatrion_lookups

WORK=$(mktemp -d /tmp/gatrion-bench.XXXXXX)
DEMO=$WORK/root
SERVICE_PID=""
REF_PID=""
cleanup() {
  # Only the processes this script started, by their ids.
  [ -n "$REF_PID" ] && kill "$REF_PID" 2>/dev/null || true
  if [ -n "$SERVICE_PID" ] && kill -0 "$SERVICE_PID" 2>/dev/null; then
    kill -TERM "$SERVICE_PID" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$SERVICE_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$SERVICE_PID" 2>/dev/null || true
  fi
  if [ "${BENCH_KEEP:-0}" = 1 ]; then echo "work directory kept: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

echo "== preparing the demo root with $ACCOUNTS accounts =="
mkdir -p "$DEMO/gameserver"
# The bench's game servers connect from 127.0.x.y: admit the loopback network.
printf '[Bench]\r\nServerCount=1\r\nIP1=127.0.0.0\r\nSubnetMask1=255.0.0.0\r\n' >"$DEMO/gameserver/ServerList.ini"
# Billing domains for every source address the phases use, as a production
# map lists its game servers (logoffs of sessions the billing worker does not
# hold are otherwise reported one debug line each).
{
  n=0
  for third in 0 1 2 4 5 6 7 8; do
    for last in $(seq 2 251); do echo "Server$n=127.0.$third.$last"; n=$((n + 1)); done
  done >"$WORK/servers.txt"
  printf '[Domain0]\r\nCount=%d\r\n' "$n"
  cat "$WORK/servers.txt"
} >"$DEMO/gameserver/koreaserver.ini"
{
  cat gatrion/sql/sqlite.sql
  echo "INSERT INTO DB_Battle_Event (id, passwd)"
  echo "  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $((ACCOUNTS - 1)))"
  echo "  SELECT printf('user%06d', i), printf('pass%06d', i) FROM n;"
} | sqlite3 "$DEMO/accounts.db"

GATRION_BIN=$GATRION GATRION_PORT=0 tools/start-gatrion.sh "$DEMO" >"$WORK/service.out" 2>"$WORK/service.log" &
SERVICE_PID=$!  # the script ends by exec'ing the service: this is the service's id
PORT=""
for _ in $(seq 1 200); do
  PORT=$(sed -n 's/^Listening on TCP port \([0-9]*\).*/\1/p' "$WORK/service.log" | head -n1)
  [ -n "$PORT" ] && break
  kill -0 "$SERVICE_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$PORT" ]; then
  echo "the service did not start:" >&2
  cat "$WORK/service.out" "$WORK/service.log" >&2
  exit 1
fi
echo "service pid $SERVICE_PID on 127.0.0.1:$PORT"

cpu_seconds() {  # user + system seconds of a process, fields 14 and 15 of its stat
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / hz }' "/proc/$1/stat"
}
rss_mib() {
  awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"
}
value() {  # value FILE KEY
  sed -n "s/^result\.$2=//p" "$1" | head -n1
}
# On a virtual machine the host may run other guests on our processors: the
# time it took from this one ("steal", the eighth field of /proc/stat's cpu
# line) stalls the service and the generator alike and moves every figure.
# It is given as a share of the time our processors were busy or stolen.
cpu_line() { head -n1 /proc/stat; }
steal_percent() {  # steal_percent "BEFORE" "AFTER": steal as a share of the time the processors wanted to run
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " "); t = 0;
    for (i = 2; i <= 9; i++) if (i != 5 && i != 6) t += y[i] - x[i];  # all but idle and iowait
    if (t > 0) printf "%.1f", 100 * (y[9] - x[9]) / t; else print "n/a" }'
}
run_load() {  # run_load NAME ARGS...: the figures go to $WORK/NAME.txt, the steal over it to $WORK/NAME.steal
  local name=$1; shift
  echo "-- $name"
  local before
  before=$(cpu_line)
  "$LOAD" --threads "$THREADS" "$@" >"$WORK/$name.txt" 2>"$WORK/$name.err" || true
  steal_percent "$before" "$(cpu_line)" >"$WORK/$name.steal"
  grep -v '^result\.' "$WORK/$name.txt" | grep -v '^  thread' || true
  cat "$WORK/$name.err" | grep -v '^connected' || true
  echo "processor time taken by the host: $(cat "$WORK/$name.steal") %"
}
steal() { cat "$WORK/$1.steal" 2>/dev/null || echo "n/a"; }

# Other work on the machine moves every figure, latencies most: say how much there was.
LOAD_START=$(cut -d' ' -f1-3 /proc/loadavg)
CPU_START=$(cpu_line)
echo "== 1. idle =="
sleep 1
c0=$(cpu_seconds "$SERVICE_PID")
sleep "$SECS"
c1=$(cpu_seconds "$SERVICE_PID")
IDLE=$(awk -v a="$c0" -v b="$c1" -v s="$SECS" 'BEGIN { printf "%.2f", 100 * (b - a) / s }')
IDLE_RSS=$(rss_mib "$SERVICE_PID")
echo "idle, no connection: $IDLE % of one core over ${SECS} s, resident $IDLE_RSS MiB"
run_load idle --port "$PORT" --connections 1000 --mix 0,0,0,0,0 --duration "$SECS" --warmup 1 \
  --source-third 20 --pid "$SERVICE_PID"
IDLE_CONN=$(value "$WORK/idle.txt" service_cpu_percent)
IDLE_A=$(value "$WORK/idle.txt" thread_percent.gatrion-login)
sleep 2  # the service closes the quiet connections before the next phase needs the table

echo "== 2. lookup ceiling, reference server and service, $CONNS connections, closed loop =="
echo "-- lookups"
# Each lookup on its own, as a plain program reads the table; then in passes
# of 64 that share one read transaction, as worker A reads it.
GATRION_ROOT=$DEMO ODBCSYSINI=$DEMO/odbc ODBCINI=$DEMO/odbc/odbc.ini \
  "$LOOKUPS" --seconds "$SECS" --accounts $ACCOUNTS --pass 1 >"$WORK/lookups1.txt" 2>&1 || true
grep -v '^result\.' "$WORK/lookups1.txt" || true
CEILING=$(value "$WORK/lookups1.txt" lookups_per_s)
GATRION_ROOT=$DEMO ODBCSYSINI=$DEMO/odbc ODBCINI=$DEMO/odbc/odbc.ini \
  "$LOOKUPS" --seconds "$SECS" --accounts $ACCOUNTS --pass 64 >"$WORK/lookups64.txt" 2>&1 || true
grep -v '^result\.' "$WORK/lookups64.txt" || true
CEILING_PASS=$(value "$WORK/lookups64.txt" lookups_per_s)

"$REF" --port 0 --seconds $((SECS * 3 + 30)) >"$WORK/ref.out" 2>&1 &
REF_PID=$!
REF_PORT=""
for _ in $(seq 1 50); do
  REF_PORT=$(sed -n 's/^port=//p' "$WORK/ref.out")
  [ -n "$REF_PORT" ] && break
  sleep 0.1
done
run_load reference --port "$REF_PORT" --connections $CONNS --duration "$SECS" --accounts $ACCOUNTS --lenient \
  --pid "$REF_PID"
kill "$REF_PID" 2>/dev/null || true
wait "$REF_PID" 2>/dev/null || true
REF_PID=""
run_load service --port "$PORT" --connections $CONNS --duration "$SECS" --accounts $ACCOUNTS --pid "$SERVICE_PID"
# Where worker A's time goes: logins with a wrong password cost one database
# lookup and a reply; names with an apostrophe are refused before any lookup.
run_load lookups --port "$PORT" --connections $CONNS --duration "$SECS" --accounts $ACCOUNTS --mix 0,100,0,0,0 \
  --source-third 16 --pid "$SERVICE_PID"
run_load nolookup --port "$PORT" --connections $CONNS --duration "$SECS" --accounts $ACCOUNTS --mix 0,100,0,0,0 \
  --account-format "q'%06d" --lenient --source-third 17 --pid "$SERVICE_PID"
REF_RATE=$(value "$WORK/reference.txt" logins_per_s)
REF_GEN=$(value "$WORK/reference.txt" generator_cpu_percent)
REF_NOTE=$(awk -v g="$REF_GEN" 'BEGIN { if (g + 0 >= 90) print " (limited by the generator: its threads were " int(g) " % busy)"; else print " (generator threads " int(g) " % busy: not the limit)" }')
SVC_RATE=$(value "$WORK/service.txt" logins_per_s)
RATIO=$(awk -v a="$SVC_RATE" -v b="$REF_RATE" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }')
ROAD_RATIO=$(awk -v a="$(value "$WORK/service.txt" replies_per_s)" -v b="$CEILING" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
ROAD_RATIO_PASS=$(awk -v a="$(value "$WORK/service.txt" replies_per_s)" -v b="$CEILING_PASS" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')

echo "== 3. service paced at half its rate =="
# The rate of the pacer counts every request; logins are a share of them.
ALL_RATE=$(value "$WORK/service.txt" replies_per_s)
HALF=$(awk -v r="$ALL_RATE" 'BEGIN { printf "%d", r / 2 }')
run_load paced --port "$PORT" --connections $CONNS --duration "$SECS" --accounts $ACCOUNTS --rate "$HALF" \
  --window 256 --source-third 1 --pid "$SERVICE_PID"
# The same with the generator's threads polling for replies instead of
# sleeping: on loopback every reply that wakes a sleeping reader costs the
# service the wake-up, which a game server on its own machine pays itself.
run_load paced-polling --port "$PORT" --connections $CONNS --duration "$SECS" --accounts $ACCOUNTS --rate "$HALF" \
  --window 256 --source-third 2 --spin --pid "$SERVICE_PID"

echo "== 4. 1,000 connections =="
# A storm: 1,000 connects started together, as 1,000 game servers reconnect
# after a restart of the service, each sending a login once connected.
echo "-- storm"
"$LOAD" --storm --port "$PORT" --connections 1000 --duration 30 --accounts $ACCOUNTS \
  --source-third 12 >"$WORK/storm.txt" 2>"$WORK/storm.err" || true
grep -v '^result\.' "$WORK/storm.txt" || true
sleep 2  # the service closes the storm's connections before the table is needed again
run_load thousand --port "$PORT" --connections 1000 --window 4 --duration "$SECS" --accounts $ACCOUNTS \
  --source-third 4 --pid "$SERVICE_PID"

echo "== 5. fault phase: 50 paced game servers beside hostile ones =="
# The well-behaved game servers use accounts below 90,000; the hostile ones
# have accounts of their own above, so nothing they do ends a session of
# the others. Every phase's generator connects afresh from the same
# addresses (127.0.5.x); the hostile ones come from 127.0.6.x and 127.0.7.x.
FAULT_SECS=$SECS
FAULT_A_SECS=$((SECS * 2))
FAULT_ARGS=(--port "$PORT" --connections 50 --rate 20000 --window 256 --accounts 90000 --source-third 5)
sleep 2  # the last phase's connections are closed and their sessions ended
run_load fault-base "${FAULT_ARGS[@]}" --duration "$FAULT_SECS" --pid "$SERVICE_PID"
# (a) Non-readers: a receive buffer of 1,024 bytes, 100,000 logins/s among
# them (their replies fill the service's socket buffers within a second or
# two, at a fifth of what the service answers), not one reply read, a new
# connection at once after each drop. They run from before the others
# connect until after their drain.
"$LOAD" --attack nonread --port "$PORT" --connections 8 --rate 100000 --recv-buffer 1024 \
  --duration $((FAULT_A_SECS + 6)) --account-base 95000 --source-third 6 \
  >"$WORK/fault-a-attack.txt" 2>"$WORK/fault-a-attack.err" &
ATTACK_PID=$!
sleep 1
run_load fault-a "${FAULT_ARGS[@]}" --duration "$FAULT_A_SECS" --pid "$SERVICE_PID"
wait "$ATTACK_PID" || true
grep -v '^result\.' "$WORK/fault-a-attack.txt" || true
sleep 1
# (b) Flooders: logins of their own 64 accounts each, as fast as their
# sockets take them, every reply read.
"$LOAD" --attack flood --port "$PORT" --connections 8 --duration $((FAULT_SECS + 6)) --account-base 90000 \
  --source-third 7 >"$WORK/fault-b-attack.txt" 2>"$WORK/fault-b-attack.err" &
ATTACK_PID=$!
sleep 1
run_load fault-b "${FAULT_ARGS[@]}" --duration "$FAULT_SECS" --pid "$SERVICE_PID"
wait "$ATTACK_PID" || true
grep -v '^result\.' "$WORK/fault-b-attack.txt" || true
sleep 2  # the flooders' sessions are ended before the next phase

echo "== 6. $FILL sessions held through re-syncs =="
# The user list holds 1,000,000 entries: with every one taken, logins are
# refused; password checks and mail queries still answer.
run_load million --port "$PORT" --connections $CONNS --fill $FILL --duration "$SECS" --accounts $ACCOUNTS \
  --mix 10,0,0,60,30 --source-third 8 --pid "$SERVICE_PID"
sleep 1
AFTER_RSS=$(rss_mib "$SERVICE_PID")

f() { value "$WORK/$1.txt" "$2"; }
# The fault phase's targets: the others' login p99 within max(2 x baseline,
# baseline + 5 ms) and none of their requests left unanswered; each
# non-reader dropped within 5.5 s of the moment its socket stopped taking
# bytes (also those still open at the end, by how long they had been
# stopped); with flooders, the others' logins/s within 10 % of the baseline.
BASE_P99=$(f fault-base login_p99_us)
FAULT_BOUND=$(awk -v b="$BASE_P99" 'BEGIN { x = 2 * b; y = b + 5000; printf "%.0f", (x > y ? x : y) }')
within_bound() {  # within_bound PHASE: its login p99 within the bound, nothing unanswered
  awk -v base="$BASE_P99" -v p="$(f "$1" login_p99_us)" -v u="$(f "$1" unanswered)" -v bound="$FAULT_BOUND" \
    'BEGIN { print ((base + 0 > 0 && p != "" && p + 0 <= bound && u != "" && u + 0 == 0) ? "PASS" : "FAIL") }'
}
A_WORST=$(awk -v d="$(value "$WORK/fault-a-attack.txt" attack_worst_drop_s)" -v o="$(value "$WORK/fault-a-attack.txt" attack_worst_open_s)" \
  'BEGIN { printf "%.2f", (d + 0 > o + 0 ? d : o) }')
A_DROPS=$(value "$WORK/fault-a-attack.txt" attack_drops)
FAULT_A_P99=$(within_bound fault-a)
FAULT_A_DROP=$(awk -v n="$A_DROPS" -v w="$A_WORST" 'BEGIN { print ((n + 0 > 0 && w + 0 <= 5.5) ? "PASS" : "FAIL") }')
FAULT_B_P99=$(within_bound fault-b)
FAULT_B_RATE=$(awk -v b="$(f fault-base logins_per_s)" -v r="$(f fault-b logins_per_s)" \
  'BEGIN { print ((b + 0 > 0 && r + 0 >= 0.9 * b) ? "PASS" : "FAIL") }')
mib() { awk -v k="$1" 'BEGIN { if (k == "") print "n/a"; else printf "%.1f", k / 1024 }'; }
echo
echo "== figures =="
STORM_ALL=$(f storm storm_all_answered_s)
cat <<EOF
$(date -u '+%Y-%m-%d %H:%M UTC'); machine: $(nproc) cores (nproc), $(uname -r), load average $LOAD_START at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end; generator threads $THREADS; ${SECS} s measured per phase; Release build
processor time taken by the host (steal): $(steal_percent "$CPU_START" "$(cpu_line)") % of the busy time over the run; service $(steal service) %, paced $(steal paced) %, paced-polling $(steal paced-polling) % (above a few per cent, latencies are the host's)
idle service, no connection:          $IDLE % of one core, resident $IDLE_RSS MiB
idle service, 1,000 quiet connections: $IDLE_CONN % of one core, worker A $IDLE_A % (target < 1 %)
lookup ceiling, one thread:           $(printf '%.0f' "$CEILING") lookups/s through the service's account store, each on its own; $(printf '%.0f' "$CEILING_PASS") lookups/s in passes of 64
reference server (loopback limit):    $(printf '%.0f' "$REF_RATE") logins/s$REF_NOTE
service, $CONNS connections:            $(printf '%.0f' "$SVC_RATE") logins/s ($(printf '%.0f' "$ALL_RATE") replies/s), $ROAD_RATIO of the lookup ceiling (target 0.7), $ROAD_RATIO_PASS of the ceiling in passes, $RATIO of the reference
  closed-loop login latency:          p50 $(f service login_p50_us) us, p99 $(f service login_p99_us) us, p999 $(f service login_p999_us) us
  service CPU under load:             $(f service service_cpu_percent) % of one core, worker A $(f service thread_percent.gatrion-login) %, worker B $(f service thread_percent.gatrion-billing) %, sends $(f service thread_percent.gatrion-send) %
  one lookup and a reply per request: $(printf '%.0f' "$(f lookups replies_per_s)") replies/s (wrong passwords only)
  a reply without lookup:             $(printf '%.0f' "$(f nolookup replies_per_s)") replies/s (names with an apostrophe)
paced at $HALF requests/s:           $(printf '%.0f' "$(f paced logins_per_s)") logins/s, login p50 $(f paced login_p50_us) us, p99 $(f paced login_p99_us) us, p999 $(f paced login_p999_us) us (target p99 < 5000 us), worker A $(f paced thread_percent.gatrion-login) %, sends $(f paced thread_percent.gatrion-send) %
  the generator's own delay:          requests put out late by p99 $(f paced late_p99_us) us; logins from being put out to their reply p99 $(f paced login_from_issue_p99_us) us
  the generator polling:              $(printf '%.0f' "$(f paced-polling logins_per_s)") logins/s, login p50 $(f paced-polling login_p50_us) us, p99 $(f paced-polling login_p99_us) us, p999 $(f paced-polling login_p999_us) us, worker A $(f paced-polling thread_percent.gatrion-login) %
storm of 1,000 connects at once:      $(f storm storm_answered) of 1,000 logins answered, all within ${STORM_ALL:-?} s (0: not all; target 2 s); the last connect established after $(f storm storm_last_connect_s) s
1,000 connections:                    connected $(f thousand connected) in $(f thousand connect_s) s, $(printf '%.0f' "$(f thousand logins_per_s)") logins/s, login p99 $(f thousand login_p99_us) us, resident $(mib "$(f thousand service_rss_kib)") MiB
fault phase, 50 game servers paced at 20,000 requests/s (login target: p99 <= $FAULT_BOUND us, nothing unanswered):
  alone (baseline):                   $(printf '%.0f' "$(f fault-base logins_per_s)") logins/s, login p50 $(f fault-base login_p50_us) us, p99 $(f fault-base login_p99_us) us, unanswered $(f fault-base unanswered)
  (a) beside 8 non-readers, ${FAULT_A_SECS} s:     $(printf '%.0f' "$(f fault-a logins_per_s)") logins/s, login p50 $(f fault-a login_p50_us) us, p99 $(f fault-a login_p99_us) us, unanswered $(f fault-a unanswered): $FAULT_A_P99
      non-readers dropped:            $A_DROPS times ($(value "$WORK/fault-a-attack.txt" attack_connects) connects), the worst $A_WORST s after its socket stopped taking bytes (target 5.5 s): $FAULT_A_DROP
  (b) beside 8 flooders:              $(printf '%.0f' "$(f fault-b logins_per_s)") logins/s, login p50 $(f fault-b login_p50_us) us, p99 $(f fault-b login_p99_us) us, unanswered $(f fault-b unanswered): $FAULT_B_P99; logins/s within 10 % of the baseline: $FAULT_B_RATE
      the flooders:                   $(printf '%.0f' "$(value "$WORK/fault-b-attack.txt" attack_logins_per_s)") logins/s sent
$FILL sessions (re-sync fill):      filled in $(f million fill_seconds) s, resident $(mib "$(f million rss_after_fill_kib)") MiB after the fill, $AFTER_RSS MiB at the end
  with the list full:                 $(printf '%.0f' "$(f million replies_per_s)") replies/s, check p99 $(f million all_p99_us) us
EOF
