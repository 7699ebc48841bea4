#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: a plain build,
# and one under AddressSanitizer and UndefinedBehaviorSanitizer; then the
# fuzzers. Always the full tree: a missing part or dependency is a failure,
# never a skip.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/deps.sh
JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen
export OBE_REQUIRE_ALL=1
# Tests that hold a thousand connections need the descriptors the machine allows.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBE_PARTIAL=OFF -DOBE_WITH_QT=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

build build
build build-asan -DOBE_SANITIZE=ON

status=0
echo "== tests =="
ctest --test-dir build -j "$JOBS" --output-on-failure --timeout 300 || status=1
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$JOBS" --output-on-failure --timeout 600 || status=1
echo "== fuzzing =="
bash tools/fuzz.sh || status=1
exit $status
