#!/usr/bin/env bash
# Installs what is missing, builds and starts Quorvel POS.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "${QPOS_BUILD_DIR:-build}/bin/quorvel-pos" "$@"
