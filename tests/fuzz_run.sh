#!/usr/bin/env bash
# Builds the libFuzzer targets (clang++, ASan+UBSan) and runs each: first once over every kept
# regression input in fuzz/regressions/TARGET/ (a folder made with its first input; none is kept
# yet), then for a bounded time from its seed corpus in fuzz/corpus/TARGET/. Any crash, sanitizer
# report or failed check fails the script.
#   tests/fuzz_run.sh [SECONDS]      (per target, default 60; the targets run side by side)
# Build folder: $KORVEN_FUZZ_BUILD, default build/fuzz. A finding is kept in
# BUILD/findings/TARGET/; copy it into fuzz/regressions/TARGET/ once it is fixed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build=${KORVEN_FUZZ_BUILD:-$root/build/fuzz}
targets=(callers_log_fuzz settings_fuzz colour_file_fuzz pipeline_fuzz html_page_fuzz)

echo "== building the fuzz targets in $build"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVEN_FUZZ=ON -DKORVEN_TESTS=OFF -DKORVEN_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)" >/dev/null

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0

echo "== regression inputs"
for target in "${targets[@]}"; do
  inputs=()
  if [ -d "$root/fuzz/regressions/$target" ]; then
    while IFS= read -r -d '' file; do inputs+=("$file"); done \
      < <(find "$root/fuzz/regressions/$target" -type f -print0 | sort -z)
  fi
  if [ "${#inputs[@]}" -eq 0 ]; then
    echo "  $target: none kept"
    continue
  fi
  if "$build/fuzz/$target" "${inputs[@]}" >"$build/$target.regressions.log" 2>&1; then
    echo "  $target: ${#inputs[@]} inputs pass"
  else
    echo "  $target: FAILED on a kept input"
    tail -n 40 "$build/$target.regressions.log"
    failed=1
  fi
done

echo "== fuzzing ${seconds}s per target"
pids=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target   # new inputs go here; the seed corpus in the tree stays as it is
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$root/fuzz/corpus/$target" >"$build/$target.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" |
           grep -o '[0-9]*$' || echo "?")
    echo "  $target: clean, $runs inputs"
  else
    echo "  $target: FINDING (log $build/$target.log)"
    grep -E -m5 'ERROR|runtime error|fuzz check failed|deadly signal|Test unit written' \
      "$build/$target.log" || true
    find "$build/findings/$target" -mindepth 1 -maxdepth 1 -printf '    kept: %f\n'
    failed=1
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "fuzz run FAILED"
  exit 1
fi
echo "fuzz run passed"
