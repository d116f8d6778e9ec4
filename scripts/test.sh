#!/usr/bin/env bash
# Installs the program's and the tests' packages, builds everything
# (scripts/setup.sh), then runs every test through CTest. Tests that need a
# display get one from a private Xvfb started here.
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

# The test display: Xvfb picks a display number no other server holds and
# writes it to the descriptor -displayfd names once it accepts connections,
# so the tests never land on someone else's display. -noreset keeps the
# server as it is when the last program of one test closes, so that the next
# test's program never connects while it resets.
xvfb_pid=""
xvfb_files=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_files" ]; then rm -rf "$xvfb_files"; fi
}
trap cleanup EXIT
start_test_display() {
  xvfb_files=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$xvfb_files/display" >"$xvfb_files/log" 2>&1 &
  xvfb_pid=$!
  local display=""
  # The number is whole once its line ends; 30 s for a busy machine.
  for _ in $(seq 300); do
    if [[ "$(cat "$xvfb_files/display")" =~ ^[0-9]+$ ]] && [ -z "$(tail -c 1 "$xvfb_files/display")" ]; then
      display=$(cat "$xvfb_files/display")
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    echo "test.sh: the test display did not start (Xvfb -displayfd reported no display):" >&2
    sed 's/^/  /' "$xvfb_files/log" >&2
    exit 1
  fi
  export DISPLAY=":$display"
  echo "Test display: $DISPLAY"
}
start_test_display

# System libraries are built without frame pointers: the slow unwinder gives
# whole allocation stacks, so the suppressions can match their libraries.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:suppressions=$PWD/scripts/ubsan.supp}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}"
ctest --test-dir "$build_dir" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300
