#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test three times: a plain
# build, one under AddressSanitizer and UndefinedBehaviorSanitizer, and one
# under ThreadSanitizer; then the fuzzers. Always the full tree: a missing
# part or dependency is a failure, never a skip. The ThreadSanitizer tree
# alone leaves the window programs out: Qt's libraries are not built for it,
# and their own threads would be reported as races of ours.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/deps.sh
JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen
export OBE_REQUIRE_ALL=1
# Tests that hold a thousand connections need the descriptors the machine allows.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBE_PARTIAL=OFF "$@" >/dev/null
}

configure build -DOBE_WITH_QT=ON
cmake --build build -j "$JOBS"
# The two sanitizer trees build side by side: each leaves cores idle while
# it configures and links its test programs one after another.
configure build-asan -DOBE_WITH_QT=ON -DOBE_SANITIZE=ON
configure build-tsan -DOBE_WITH_QT=OFF -DOBE_TSAN=ON
cmake --build build-tsan -j "$JOBS" >build-tsan/build.log 2>&1 &
tsan_build=$!
asan_built=0
cmake --build build-asan -j "$JOBS" || asan_built=$?
tsan_built=0
wait "$tsan_build" || tsan_built=$?
if [ "$tsan_built" -ne 0 ]; then
  tail -50 build-tsan/build.log >&2
  echo "the ThreadSanitizer build failed (build-tsan/build.log)" >&2
fi
if [ "$asan_built" -ne 0 ] || [ "$tsan_built" -ne 0 ]; then exit 1; fi

status=0
echo "== tests =="
ctest --test-dir build -j "$JOBS" --output-on-failure --timeout 300 || status=1
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$JOBS" --output-on-failure --timeout 600 || status=1
echo "== tests under ThreadSanitizer =="
# Reports go to files, so that those of the servers and peers a test starts
# (whose output the test reads, or nobody) are shown too, here.
reports=$PWD/build-tsan/reports
rm -rf "$reports"
mkdir -p "$reports"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/tsan" \
  ctest --test-dir build-tsan -j "$JOBS" --output-on-failure --timeout 600 || status=1
if compgen -G "$reports/tsan.*" >/dev/null; then
  cat "$reports"/tsan.*
  echo "ThreadSanitizer reported the above" >&2
  status=1
fi
echo "== fuzzing =="
bash tools/fuzz.sh || status=1
exit $status
