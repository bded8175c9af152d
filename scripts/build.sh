#!/usr/bin/env bash
# Configures (once) and builds into build/. Used by run.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QPOS_BUILD_DIR:-build}"
JOBS="${QPOS_JOBS:-$(nproc 2>/dev/null || echo 2)}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${QPOS_BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
cmake --build "$BUILD_DIR" --parallel "$JOBS"
