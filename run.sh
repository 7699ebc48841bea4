#!/usr/bin/env bash
# Installs what is missing, builds, and starts the system on its embedded
# defaults below ./run (created on first use).
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x tools/start.sh ]; then
  exec ./tools/start.sh
fi
echo "Built. No servers to start yet."
