#!/usr/bin/env bash
# Installs the benchmarks' own packages (scripts/bench-packages.txt) besides
# the program's and the tests' (a benchmark build is a test build), builds, and
# runs one benchmark with the arguments given:
#   scripts/bench.sh ModelScaleBench --faces=10000,100000
# Run it on a quiet machine; JOBS limits the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
mapfile -t bench_packages < <(package_list scripts/bench-packages.txt)
install_test_packages "${bench_packages[@]}"
use_ccache
name="${1:?usage: scripts/bench.sh BENCHMARK [arguments...]}"
shift
cmake -S . -B build -G Ninja -DMIROVA_BUILD_BENCH=ON >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target "$name"
exec "build/bench/$name" "$@"
