#!/usr/bin/env bash
# Installs the benchmarks' own packages (scripts/bench-packages.txt) besides
# the program's and the tests' (a benchmark build is a test build), builds, and
# runs one benchmark with the arguments given:
#   scripts/bench.sh ModelScaleBench --faces=10000,100000
# Run it on a quiet machine; JOBS limits the build's parallel jobs.
# The build folder, build-bench, is the benchmarks' own: every function keeps
# its frame pointer there, so that `perf record -g` on a benchmark (or on the
# program built beside it) names the project's call chains, while the
# developer's build and CI's keep the register free.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
mapfile -t bench_packages < <(package_list scripts/bench-packages.txt)
install_test_packages "${bench_packages[@]}"
use_ccache
name="${1:?usage: scripts/bench.sh BENCHMARK [arguments...]}"
shift
cmake -S . -B build-bench -G Ninja -DMIROVA_BUILD_BENCH=ON -DMIROVA_FRAME_POINTERS=ON >/dev/null
cmake --build build-bench -j "${JOBS:-$(nproc)}" --target "$name"
exec "build-bench/bench/$name" "$@"
