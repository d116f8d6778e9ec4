#!/usr/bin/env bash
# Installs the program's packages, builds the program and what it loads (and
# nothing else: no tests, no benchmarks), then starts the viewer on the given
# arguments, or on the sample model the build writes beside it.
#
# The target vellomar-viewer brings in everything the running program needs:
# the program it starts (vellomar-viewer-program), libfrontkit.so and the
# preferences library beside it, the web helper module (webextensions/), the
# data files and the sample models. A new build folder is configured without
# tests and benchmarks, so their packages are not needed; scripts/test.sh
# later turns them on in the same folder and compiles only what they add.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages
use_ccache

choose_build
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja "${cmake_options[@]}" -DMIROVA_BUILD_TESTS=OFF -DMIROVA_BUILD_BENCH=OFF >/dev/null
fi
# An existing folder keeps its own options; ninja configures it again when a
# CMakeLists.txt changed.
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target vellomar-viewer
if [ $# -eq 0 ]; then
  set -- "$build_dir/viewer/sample.qdx"
fi
exec "$build_dir/viewer/vellomar-viewer" "$@"
