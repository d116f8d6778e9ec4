#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt (only when one is
# missing), then configures and builds. SANITIZE=1 builds with ASan and UBSan
# into a build folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages
use_ccache

build_dir=build
sanitize=OFF
if [ "${SANITIZE:-0}" = "1" ]; then
  build_dir=build-sanitize
  sanitize=ON
fi
cmake -S . -B "$build_dir" -G Ninja -DSANITIZE="$sanitize" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}"
