#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${QPOS_BUILD_DIR:-build}" --output-on-failure --timeout 300 \
  --parallel "${QPOS_JOBS:-$(nproc 2>/dev/null || echo 2)}"
