#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# A build folder made here carries no debug information: the tests need none,
# and it costs more than half of every compilation (the optimisation stays).
bash scripts/build.sh -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${QPOS_BUILD_DIR:-build}" --output-on-failure --timeout 300 \
  --parallel "${QPOS_JOBS:-$(nproc 2>/dev/null || echo 2)}"
