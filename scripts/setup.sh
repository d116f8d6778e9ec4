#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt (only when one is
# missing), then configures and builds. SANITIZE=1 builds with ASan and UBSan,
# UNITY=1 as a unity build (as CI does); each into a build folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages
use_ccache

choose_build
cmake -S . -B "$build_dir" -G Ninja "${cmake_options[@]}" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}"
