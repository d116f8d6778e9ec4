#!/usr/bin/env bash
# Coverage-guided fuzzing with clang's libFuzzer, for developers; CI never
# runs it. Builds the fuzz targets with ASan and UBSan into build-fuzz/, then
# runs each for the given time, starting from its own seeds and the corpus
# kept from earlier runs in ~/.cache/vellomar-fuzz/<target>/. An input that
# crashes, hangs, leaks or upsets a sanitizer is kept in
# ~/.cache/vellomar-fuzz/findings/<target>/; the log of each run in
# ~/.cache/vellomar-fuzz/logs/.
#
#   scripts/fuzz.sh [target[,target...]|all] [seconds per target]
#
# FUZZ_WORKERS=n fuzzes each target with n processes that share its corpus
# (default 1; each worker's log is ~/.cache/vellomar-fuzz/logs/<target>/
# fuzz-<i>.log); FUZZ_PARALLEL=n runs n targets at a time (default 1), so a
# campaign takes FUZZ_WORKERS x FUZZ_PARALLEL cores. JOBS=n builds with n
# jobs. Replay one input: build-fuzz/<folder>/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

# The whole script is one function, read before it runs: campaigns last
# long, and bash would otherwise read on from a file edited meanwhile.
main() {
  install_test_packages clang libclang-rt-14-dev
  use_ccache
  build_dir=build-fuzz
  CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DMIROVA_LIBFUZZER=ON -DMIROVA_BUILD_BENCH=OFF >/dev/null

  # Every fuzz target the build makes, as the build lists it: name, build
  # folder, longest input worth trying, seconds one input may take
  # (mirova_add_fuzzer's MAX_LEN and TIMEOUT).
  mapfile -t targets <"$build_dir/fuzz_targets.txt"

  wanted="${1:-all}"
  seconds="${2:-300}"
  selected=()
  for entry in "${targets[@]}"; do
    [ -n "$entry" ] || continue
    name="${entry%% *}"
    if [ "$wanted" = all ] || [[ ",$wanted," == *",$name,"* ]]; then selected+=("$entry"); fi
  done
  if [ ${#selected[@]} -eq 0 ]; then
    echo "unknown target '$wanted'; all or some of: ${targets[*]%% *}" >&2
    exit 2
  fi

  names=()
  for entry in "${selected[@]}"; do names+=("${entry%% *}"); done
  cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target "${names[@]}"

  root="$HOME/.cache/vellomar-fuzz"
  mkdir -p "$root/logs"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan.supp}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}"

  workers="${FUZZ_WORKERS:-1}"
  if ! [[ "$workers" =~ ^[1-9][0-9]*$ ]]; then
    echo "FUZZ_WORKERS must be a whole number of at least 1, not '$workers'" >&2
    exit 2
  fi

  # run_one <target> <folder> <max_len> <timeout>: one campaign; its summary on stdout.
  run_one() {
    local name="$1" exe="$PWD/$build_dir/$2/$1" max_len="$3" timeout="$4"
    local corpus="$root/$name" findings="$root/findings/$name/" log="$root/logs/$name.log"
    local worker_logs="$root/logs/$name"
    mkdir -p "$corpus" "$findings"
    MIROVA_FUZZ_SEED_DIR="$corpus" "$exe" >/dev/null
    # More than one worker: libFuzzer runs that many copies, each for the
    # whole time, sharing the corpus folder (each reloads what the others
    # add); it names their logs fuzz-<i>.log in the folder it runs in.
    local parallel=()
    if [ "$workers" -gt 1 ]; then
      parallel=(-jobs="$workers" -workers="$workers")
      rm -rf "$worker_logs"
      mkdir -p "$worker_logs"
    fi
    local status=0
    (cd "$root/logs" && { [ "$workers" -le 1 ] || cd "$worker_logs"; } &&
      "$exe" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=2048 -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$findings" "${parallel[@]}" "$corpus") >"$log" 2>&1 || status=$?
    local logs=("$log")
    [ "$workers" -le 1 ] || logs=("$worker_logs"/fuzz-*.log)
    local runs=0 coverage="" one
    for one in "${logs[@]}"; do
      local n
      n=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$one" | grep -Eo '[0-9]+$' | tail -n 1 || true)
      runs=$((runs + ${n:-0}))
      coverage+="${coverage:+; }$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$one" | tail -n 1 || true)"
    done
    local how="in ${seconds}s"
    [ "$workers" -le 1 ] || how="in ${seconds}s on $workers workers"
    if [ "$status" -eq 0 ]; then
      echo "$name: $runs runs $how, $coverage, corpus $(ls "$corpus" | wc -l) inputs, no finding"
    else
      echo "$name: FINDING (exit $status) after $runs runs, see ${logs[*]} and $findings"
    fi
    return "$status"
  }

  failed=0
  running=0
  for entry in "${selected[@]}"; do
    read -r name folder max_len timeout <<<"$entry"
    if [ "${FUZZ_PARALLEL:-1}" -le 1 ]; then
      run_one "$name" "$folder" "$max_len" "$timeout" || failed=1
      continue
    fi
    run_one "$name" "$folder" "$max_len" "$timeout" &
    running=$((running + 1))
    if [ "$running" -ge "$FUZZ_PARALLEL" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  exit "$failed"
}
main "$@"
