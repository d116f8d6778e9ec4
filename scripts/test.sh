#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs every test through CTest.
# Tests that need a display get one from a private Xvfb started here.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/setup.sh
choose_build

# scripts/fuzz.sh builds with the clang it installs, which CI never otherwise
# runs: CI (UNITY=1) builds one small fuzz target with libFuzzer as fuzz.sh
# does, the foundation library's chain only (about two minutes on two cores
# from nothing), so that the fuzz build cannot break unnoticed. FUZZ_CHECK=0
# or 1 says otherwise.
if [ "${FUZZ_CHECK:-${UNITY:-0}}" = "1" ]; then
  install_packages clang libclang-rt-14-dev
  use_ccache
  CC=clang CXX=clang++ cmake -S . -B build-fuzzcheck -G Ninja -DMIROVA_LIBFUZZER=ON -DMIROVA_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzzcheck -j "${JOBS:-$(nproc)}" --target PathUtilsFuzz
  build-fuzzcheck/common/utils/PathUtilsFuzz -runs=1000 >/dev/null 2>&1 ||
    { echo "the libFuzzer build of PathUtilsFuzz does not run" >&2; exit 1; }
fi

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if command -v Xvfb >/dev/null 2>&1; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
fi

# System libraries are built without frame pointers: the slow unwinder gives
# whole allocation stacks, so the suppressions can match their libraries.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:suppressions=$PWD/scripts/ubsan.supp}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}"
ctest --test-dir "$build_dir" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300
