#!/usr/bin/env bash
# Checks that the benchmark tools work, on a small log: not a timing. generate_log gives the
# same bytes for the same seed; scan_bench's two scans agree with each other (also over the last 7
# days) and with the total that korven writes; on_terminal runs korven on a pseudo-terminal and
# passes its exit code on.
#   bench/smoke_test.sh BUILD_FOLDER      (the tools built there: --target bench_tools korven)
set -euo pipefail
build=$(cd "${1:?usage: bench/smoke_test.sh BUILD_FOLDER}" && pwd)
tools=$build/bench
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korven-bench-smoke-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() { echo "bench smoke test FAILED: $*" >&2; exit 1; }

log=$scratch/CALLERS.LOG
"$tools/generate_log" --seed 7 --records 3000 --output "$log"
"$tools/generate_log" --seed 7 --records 3000 --output - >"$scratch/again.log"
cmp -s "$log" "$scratch/again.log" || fail "generate_log gave other bytes for the same seed"
"$tools/generate_log" --seed 8 --records 3000 --output "$scratch/other.log"
! cmp -s "$log" "$scratch/other.log" || fail "generate_log ignored the seed"
[ "$(grep -c 'CALLER #' "$log")" -eq 3000 ] || fail "generate_log wrote no 3000 records"
if "$tools/generate_log" --records 3 >/dev/null 2>&1; then fail "generate_log ran without --output"; fi

# "fast scan: 0.001 s, total N, from D to D", the 24 counts, then memory lines.
"$tools/scan_bench" scan "$log" >"$scratch/fast.out"
"$tools/scan_bench" scan "$log" by-lines >"$scratch/lines.out"
result() { sed -n '1s/^[a-z-]* scan: [0-9.]* s, //p; 2p' "$1"; }
[ -n "$(result "$scratch/fast.out")" ] || fail "scan_bench printed no result: $(cat "$scratch/fast.out")"
[ "$(result "$scratch/fast.out")" = "$(result "$scratch/lines.out")" ] ||
  fail "the two scans disagree: $(result "$scratch/fast.out") / $(result "$scratch/lines.out")"
SCAN_DAYS=7 "$tools/scan_bench" scan "$log" >"$scratch/fast-week.out"
SCAN_DAYS=7 "$tools/scan_bench" scan "$log" by-lines >"$scratch/lines-week.out"
[ "$(result "$scratch/fast-week.out")" = "$(result "$scratch/lines-week.out")" ] ||
  fail "the two scans of 7 days disagree: $(result "$scratch/fast-week.out") / $(result "$scratch/lines-week.out")"
[ "$(result "$scratch/fast-week.out")" != "$(result "$scratch/fast.out")" ] ||
  fail "SCAN_DAYS=7 counted the whole log"
total=$(sed -n '1s/.*, total \([0-9]*\),.*/\1/p' "$scratch/fast.out")
[ "${total:-0}" -gt 2500 ] || fail "scan_bench counted ${total:-no} callers of 3000 records"
grep -q '^VmHWM:' "$scratch/fast.out" || fail "scan_bench printed no peak memory"

# read_limit: the line ends of every thread's share, on one thread and on all of them, read and
# mapped.
lines=$(wc -l <"$log")
for pin in "taskset -c 0" ""; do
  for mode in "" --mmap; do
    # shellcheck disable=SC2086
    counted=$($pin "$tools/read_limit" $mode "$log" | sed -n 's/^\([0-9]*\) lines, .*/\1/p')
    [ "$counted" = "$lines" ] ||
      fail "read_limit $mode ${pin:+($pin) }counted ${counted:-no} line ends of $lines"
  done
done

printf '%s\r\n' "Smoke Board" "$log" T.ANS T.TXT T.RIP N >"$scratch/KORVEN.CFG"
(cd "$scratch" && "$build/korven" KORVEN.CFG >/dev/null 2>&1) || fail "korven failed on the log"
grep -q "$total Total Callers To Smoke Board" "$scratch/T.TXT" ||
  fail "korven's total is not scan_bench's $total"

status=0
(cd "$scratch" && "$tools/on_terminal" "$build/korven" KORVEN.CFG >/dev/null 2>"$scratch/shown") ||
  status=$?
[ "$status" -eq 0 ] || fail "on_terminal gave exit code $status for korven's 0"
[ "$(cat "$scratch/shown")" -gt 0 ] || fail "on_terminal saw nothing on the terminal"
status=0
"$tools/on_terminal" sh -c 'exit 3' 2>/dev/null || status=$?
[ "$status" -eq 3 ] || fail "on_terminal gave exit code $status for 3"
echo "bench smoke test passed: $total callers"
