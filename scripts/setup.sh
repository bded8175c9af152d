#!/usr/bin/env bash
# Installs everything the project needs on Debian 12. Safe to run again:
# packages already present are skipped without touching the network.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache lld pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev
  qt6-httpserver-dev qt6-websockets-dev
  qt6-svg-dev qt6-multimedia-dev qt6-connectivity-dev qt6-charts-dev
  qt6-tools-dev qt6-l10n-tools qt6-qpa-plugins qt6-image-formats-plugins
  libzint-dev qtkeychain-qt6-dev nlohmann-json3-dev libsodium-dev libsqlite3-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-inter fonts-materialdesignicons-webfont fonts-liberation
  poppler-utils qpdf zbar-tools
)
# The local host load benchmark drives the host with wrk; it is no build
# dependency, so only QPOS_BENCH_TOOLS=1 installs it.
if [ "${QPOS_BENCH_TOOLS:-0}" = "1" ]; then
  PACKAGES+=(wrk)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
