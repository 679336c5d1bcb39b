#!/usr/bin/env bash
# Memory errors, checked with valgrind memcheck: the end-to-end tests with every korven they
# start traced, then korven itself on a table of inputs of its own.
#   tests/valgrind_run.sh [BUILD_FOLDER | END_TO_END_TESTS]     (default build/test)
# Any error reported by memcheck fails the script.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target=${1:-$root/build/test}
if [ -d "$target" ]; then
  build=$(cd "$target" && pwd)
  end_to_end=$build/tests/end_to_end_tests
else
  build=$(cd "$(dirname "$target")/.." && pwd)
  end_to_end=$build/tests/$(basename "$target")
fi
korven=$build/korven
[ -x "$end_to_end" ] || { echo "no end-to-end tests at $end_to_end (build them first)" >&2; exit 1; }
[ -x "$korven" ] || { echo "no korven binary at $korven (build it first)" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korven-valgrind-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
[ -z "${KORVEN_VALGRIND_KEEP:-}" ] || trap 'echo "reports kept in $scratch"' EXIT
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite)
# Origins of uninitialised values make memcheck 2.5 times slower: only for the short runs below,
# or for the tests too with KORVEN_VALGRIND_ORIGINS=1.
origins=(--track-origins=yes)
e2e_origins=()
[ -z "${KORVEN_VALGRIND_ORIGINS:-}" ] || e2e_origins=(--track-origins=yes)
# A report's error count; a process that goes on as a program valgrind does not trace leaves a
# report without one.
has_errors() { grep -q 'ERROR SUMMARY: [1-9]' "$1"; }
failed=0

# Every process of the tests writes its own report; an error in any of them is a failure, also
# when the test that started it noticed nothing.
echo "== end-to-end tests under valgrind (korven traced)"
mkdir "$scratch/reports"
# Some tests run korven as another user (nobody). Its valgrind must be able to write a report
# of its own: the folder is open to all, the name has a sequence number (%n) beside the pid so
# that it is not the report root's forked child left under the same pid, and there is no vgdb
# (its shared-memory file would be root's too).
chmod 0755 "$scratch"
chmod 1777 "$scratch/reports"
# The tests are split into one shard per core (GoogleTest's sharding), each under its own
# memcheck, side by side: every test runs once, in a shard.
shards=$(nproc)
shard_pids=()
for ((shard = 0; shard < shards; shard++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard timeout 600 "${memcheck[@]}" \
    "${e2e_origins[@]}" --trace-children=yes --trace-children-skip='*/sh,*/bash,/usr/bin/*,/bin/*' \
    --vgdb=no --log-file="$scratch/reports/%p-%n.log" "$end_to_end" >"$scratch/e2e-$shard.out" 2>&1 &
  shard_pids+=($!)
done
status=0
for pid in "${shard_pids[@]}"; do wait "$pid" || status=$?; done
cat "$scratch"/e2e-*.out >"$scratch/e2e.out"
ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran.*/\1/p' "$scratch/e2e.out" |
      awk '{total += $1} END {print total + 0}')
korven_processes=0
reports_with_errors=()
for report in "$scratch/reports"/*.log; do
  [ -e "$report" ] || continue
  # The build's korven, or the copy the tests give another user (korven-binary-*/korven).
  grep -qE "Command: ($korven|/[^ ]*/korven-binary-[^/ ]*/korven)( |\$)" "$report" &&
    korven_processes=$((korven_processes + 1))
  if has_errors "$report"; then reports_with_errors+=("$report"); fi
done
if [ "$status" -ne 0 ] || [ "${#reports_with_errors[@]}" -gt 0 ]; then
  grep -E '^\[  (FAILED|PASSED) ' "$scratch/e2e.out" || tail -n 20 "$scratch/e2e.out"
  for report in "${reports_with_errors[@]}"; do
    echo "--- memcheck errors in: $(grep -m1 -o 'Command: .*' "$report")"
    grep -m1 'ERROR SUMMARY' "$report"
    head -n 40 "$report" | grep -v -E '^==[0-9]+== (Memcheck|Copyright|Using|Command|Parent PID|$)'
  done
  echo "FAILED: end-to-end tests under valgrind (exit $status; $korven_processes korven processes traced)"
  failed=1
else
  echo "passed: $ran tests in $shards shards and $korven_processes korven processes, no memcheck error"
fi

# korven directly, one case per line: name, expected exit code.
echo "== korven under valgrind"
case_folder() {  # a folder with the example's settings and colour file and the given log
  local folder=$scratch/case-$1
  mkdir -p "$folder"
  cp "$root/examples/KORVEN.CFG" "$root/examples/KORVEN.COL" "$folder/"
  echo "$folder"
}
run_case() {  # name, expected exit code, folder, arguments...
  local name=$1 expected=$2 folder=$3
  shift 3
  local code=0
  (cd "$folder" && "${memcheck[@]}" "${origins[@]}" --log-file="$scratch/$name.valgrind" "$korven" "$@" \
     >"$scratch/$name.out" 2>&1) || code=$?
  if [ "$code" -eq "$expected" ] && grep -q 'ERROR SUMMARY: 0 errors' "$scratch/$name.valgrind"; then
    printf '  %-28s exit %d, no memcheck error\n' "$name" "$code"
  else
    printf '  %-28s FAILED: exit %d (expected %d)\n' "$name" "$code" "$expected"
    cat "$scratch/$name.valgrind"
    failed=1
  fi
}

folder=$(case_folder example)
cp "$root/examples/CALLERS.LOG" "$folder/"
run_case example 0 "$folder" KORVEN.CFG

folder=$(case_folder empty-log)
: >"$folder/CALLERS.LOG"
run_case empty-log 0 "$folder" KORVEN.CFG

folder=$(case_folder garbage-log)
head -c 200000 /dev/urandom >"$folder/CALLERS.LOG"
printf 'CALLER #\0 1\r\n\0 called at \0\0 using Node \r\n' >>"$folder/CALLERS.LOG"
run_case garbage-log 0 "$folder" KORVEN.CFG

folder=$(case_folder no-colour-file)
cp "$root/examples/CALLERS.LOG" "$folder/"
rm "$folder/KORVEN.COL"
run_case no-colour-file 0 "$folder" KORVEN.CFG

folder=$(case_folder missing-settings)
run_case missing-settings 1 "$folder" NO-SUCH.CFG

folder=$(case_folder missing-log)
run_case missing-log 1 "$folder" KORVEN.CFG

folder=$(case_folder full-disk)
cp "$root/examples/CALLERS.LOG" "$folder/"
printf 'Full Disk\r\nCALLERS.LOG\r\n/dev/full\r\nNONE\r\nNONE\r\nN\r\n' >"$folder/FULL.CFG"
run_case full-disk 1 "$folder" FULL.CFG

if [ "$failed" -ne 0 ]; then
  echo "valgrind run FAILED"
  exit 1
fi
echo "valgrind run passed"
