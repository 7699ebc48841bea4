#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and AddressSanitizer in build-fuzz/
# and runs each for a bounded time (FUZZ_SECONDS each, default 45; the
# fuzzing itself stays within 180 s, the whole run under four minutes).
# Exits non-zero when a target cannot be built or a fuzzer finds a crash;
# the crashing input is kept in build-fuzz/artifacts/ and belongs under
# fuzz/regressions/<target>/ once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-fuzz
SECONDS_EACH=${FUZZ_SECONDS:-45}
JOBS=$(nproc)

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool is missing (tools/deps.sh installs it)" >&2
    exit 1
  fi
done

mkdir -p "$BUILD"
# Configure only what the fuzzers need: no window programs.
if ! CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOBE_FUZZ=ON -DOBE_PARTIAL=ON -DOBE_WITH_QT=OFF >"$BUILD/fuzz-configure.log" 2>&1; then
  cat "$BUILD/fuzz-configure.log" >&2
  echo "fuzz: configure failed" >&2
  exit 1
fi
if ! cmake --build "$BUILD" --target fuzz_all -j "$JOBS" >"$BUILD/fuzz-build.log" 2>&1; then
  tail -50 "$BUILD/fuzz-build.log" >&2
  echo "fuzz: build failed" >&2
  exit 1
fi

read -r -a NAMES <"$BUILD/fuzz/fuzz-names.txt" || true
NAMES=(${NAMES[@]//;/ })
if [ ${#NAMES[@]} -eq 0 ]; then
  echo "fuzz: no targets" >&2
  exit 1
fi
# Keep the whole run under four minutes whatever the number of targets.
BUDGET=180
if [ $((SECONDS_EACH * ${#NAMES[@]})) -gt $BUDGET ]; then
  SECONDS_EACH=$((BUDGET / ${#NAMES[@]}))
fi

CORPUS=$BUILD/corpus
ARTIFACTS=$BUILD/artifacts
mkdir -p "$CORPUS" "$ARTIFACTS"
"$BUILD/fuzz/fuzz_seeds" "$BUILD/seeds"

# Stray artifacts of a fuzzer land in its working directory: keep them in the build tree.
cd "$BUILD"
status=0
for name in "${NAMES[@]}"; do
  mkdir -p "$CORPUS/$name"
  inputs=("$CORPUS/$name")
  for d in "$BUILD/seeds/$name" "$ROOT/fuzz/seeds/$name" "$ROOT/fuzz/regressions/$name"; do
    [ -d "$d" ] && inputs+=("$d")
  done
  echo "fuzz: $name for ${SECONDS_EACH}s"
  log=$BUILD/fuzz-$name.log
  # Leaks are reported by the sanitizer builds of the tests; here only crashes,
  # memory errors and hangs count.
  if ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:symbolize=1 \
      timeout -k 10 $((SECONDS_EACH + 60)) "$BUILD/fuzz/fuzz_$name" \
      -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=4096 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$name-" "${inputs[@]}" >"$log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$log" | sed "s/^/fuzz: $name /" || true
  else
    status=1
    echo "fuzz: $name FAILED; last lines of $log:" >&2
    tail -40 "$log" >&2
    ls "$ARTIFACTS" | grep "^$name-" | sed "s|^|fuzz: crash input $ARTIFACTS/|" >&2 || true
  fi
done
exit $status
