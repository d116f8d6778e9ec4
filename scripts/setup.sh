#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt and
# scripts/test-packages.txt (only when one is missing), then configures and
# builds everything: the program, the tests and the benchmarks. SANITIZE=1
# builds with ASan and UBSan, SANITIZE=thread with ThreadSanitizer, UNITY=0
# one file a unit (see choose_build in scripts/packages.sh); each into a
# build folder of its own. Names after the script are the only targets
# built: scripts/setup.sh vellomar-viewer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_test_packages
use_ccache

choose_build
cmake -S . -B "$build_dir" -G Ninja "${cmake_options[@]}" -DMIROVA_BUILD_TESTS=ON -DMIROVA_BUILD_BENCH=ON >/dev/null
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" "${targets[@]}"
