#!/usr/bin/env bash
# Times korven on a large generated callers log against grep and wc, and with --days 7 against
# itself, and measures its peak memory on that log and on a 1 KB one. Then times the four
# builds of the scan's byte classification (KORVEN_VECTOR native, portable, portable-baseline,
# off) on one core, two, four and all of them, in the same runs as the limits they are judged
# by, pinned to the same cores: wc -l, read_limit (a thread per core that only preads its share
# in 1 MiB pieces and counts line ends with the machine's widest compares; on one core the bare
# limit of a thread) and read_limit --mmap (the same counts over the file mapped).
#
#   bench/run_bench.sh [--runs N] [--records N] [--seed N] [--pty] [--cpus ONE,TWO,THREE,FOUR]
#
#   --runs N      timed runs of each command, interleaved (default 5, at least 5 for the targets)
#   --records N   records in the generated log (default 6000000, about 1 GB)
#   --seed N      generator seed (default 1)
#   --pty         also time korven on an 80 x 25 pseudo-terminal
#   --cpus LIST   the processors of the four-core runs; the one-core run takes the first, the
#                 two-core run the first two (default the last four)
#
# The Release builds go to $KORVEN_BENCH_BUILD (default build/bench in the repository, which git
# ignores; the other builds beside it, in ...-portable, ...-portable-baseline and ...-off); the
# log is generated once into ${XDG_CACHE_HOME:-$HOME/.cache}/korven-bench and reused while the
# generator is unchanged. The machine's load average is printed at the start and the end: the
# timings of a loaded machine are not a quiet one's. Exits 1 when a target is missed:
#   korven's median time <= 0.75 x grep's and <= 1.0 x wc -l's, with --days 7 <= 1.2 x without
#   the option, with --html <= 1.1 x without it, and its peak memory on the
#   large log within 1 MiB of that on a log a tenth its size (both scanned in parallel ranges),
#   on one core (one thread) within 1 MiB of that on the 1 KB log (one thread), and under 8 MiB;
#   on one core korven (native) <= 1.5 x wc -l on that core (aim: the bare limit, 0.7), on two
#   <= 0.9 x (aim 0.6), on all <= 1.5 x the read limit on them (aim 1.1); portable <= 1.3 x
#   native on one core.
set -euo pipefail

runs=5
records=6000000
seed=1
pty=0
cpus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cpus) cpus=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --records) records=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --pty) pty=1; shift ;;
    *) echo "usage: $0 [--runs N] [--records N] [--seed N] [--pty] [--cpus A,B,C,D]" >&2; exit 2 ;;
  esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
# GNU time (package time) measures the peak memory.
bash "$repo/scripts/install_missing.sh" --check bench/run_bench.sh cmake make g++ time
build=${KORVEN_BENCH_BUILD:-$repo/build/bench}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/korven-bench
export LC_ALL=C  # grep's fastest locale: the strictest comparison

echo "== building Release binary in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS=OFF -DKORVEN_VECTOR=native >/dev/null
cmake --build "$build" --target korven generate_log on_terminal read_limit -j"$(nproc)" >/dev/null
korven=$build/korven
for form in portable portable-baseline off; do
  cmake -S "$repo" -B "$build-$form" -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS=OFF \
        -DKORVEN_VECTOR=$form >/dev/null
  cmake --build "$build-$form" --target korven -j"$(nproc)" >/dev/null
done
declare -A korven_of=([native]=$korven [portable]=$build-portable/korven
                      [portable-baseline]=$build-portable-baseline/korven [off]=$build-off/korven)

mkdir -p "$cache"
stamp=$(sha1sum "$repo/bench/generate_log.cc" | cut -c1-12)
log=$cache/callers-$records-$seed-$stamp.log
if [ ! -f "$log" ]; then
  echo "== generating $log"
  "$build/bench/generate_log" --seed "$seed" --records "$records" --output "$log.part"
  mv "$log.part" "$log"
fi
small=$cache/callers-small-$stamp.log
"$build/bench/generate_log" --seed "$seed" --records 6 --output "$small"
tenth=$cache/callers-$((records / 10))-$seed-$stamp.log
if [ ! -f "$tenth" ]; then
  "$build/bench/generate_log" --seed "$seed" --records $((records / 10)) --output "$tenth.part"
  mv "$tenth.part" "$tenth"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korven-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A settings file with all three bulletins, in a folder of its own; local logons left out.
settings() {  # settings FILE LOG OUTPUT_FOLDER
  mkdir -p "$3"
  printf '%s\r\n' "Benchmark Board" "$2" "$3/TIMES.ANS" "$3/TIMES.TXT" "$3/TIMES.RIP" "N" >"$1"
}
settings "$work/large.cfg" "$log" "$work/large"
settings "$work/small.cfg" "$small" "$work/small"
settings "$work/tenth.cfg" "$tenth" "$work/tenth"
settings "$work/week.cfg" "$log" "$work/week"
if [ -f "$repo/examples/KORVEN.COL" ]; then cp "$repo/examples/KORVEN.COL" "$work/"; fi

run_korven() { (cd "$work" && "$korven" "$@" >/dev/null 2>&1); }
run_korven_week() { run_korven --days 7 "$work/week.cfg"; }
# shellcheck disable=SC2317  # called through timed, with --pty
run_korven_on_terminal() { (cd "$work" && "$build/bench/on_terminal" "$korven" "$1" 2>"$work/shown" >/dev/null); }
# Into a file, not /dev/null: grep stops at the first match when its output is /dev/null.
run_grep() { grep -c 'CALLER #' "$log" >"$work/grep.out"; }
run_wc() { wc -l "$log" >"$work/wc.out"; }

# Seconds taken by a command, to the nanosecond.
timed() {
  local start end
  start=$(date +%s%N)
  "$@" || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(( end - start ))
}
median_s() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; printf "%.3f", m/1e9}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }

echo "== load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "== log: $log ($(stat -c %s "$log") bytes, $records records)"
cat "$log" >/dev/null  # warm the page cache
run_korven "$work/large.cfg" || { echo "korven failed on the large log" >&2; exit 1; }
run_grep
run_wc

# The run must be a real one: every non-local record counted, three bulletins written.
locals=$(grep -c 'LOCAL LOG ON' "$log" || true)
expected=$(( records - locals ))
for bulletin in TIMES.ANS TIMES.TXT TIMES.RIP; do
  [ -s "$work/large/$bulletin" ] || { echo "korven wrote no $bulletin" >&2; exit 1; }
done
grep -q "$expected Total Callers To Benchmark Board" "$work/large/TIMES.TXT" ||
  { echo "korven's total is not $expected" >&2; exit 1; }

# The last 7 days: the log has records on every day in date order, so they are those of its last 7
# dates, taken from its tail (weeks of records) with a usable called-at line, local logons left
# out.
run_korven_week || { echo "korven --days 7 failed on the large log" >&2; exit 1; }
week=$(tail -c $((16 << 20)) "$log" | tr -d '\r' | awk '
  /CALLER #/ { record = 1; next }
  record { record = 0
    at = index($0, " called at ")
    if (at == 0 || index($0, " using Node ") == 0) next
    date = substr($0, at + 23, 8)
    if (!(date in seen)) { seen[date] = 1; dates[++n] = date }
    if (index($0, " LOCAL LOG ON") == 0) count[date]++ }
  END { for (i = n - 6; i <= n; i++) total += count[dates[i]]
        print total, dates[n - 6], dates[n] }')
read -r week_total week_from week_to <<<"$week"
if ! grep -q "Time Usage From $week_from to $week_to" "$work/week/TIMES.TXT" ||
   ! grep -q "$week_total Total Callers To Benchmark Board" "$work/week/TIMES.TXT"; then
  echo "korven --days 7 did not count $week_total callers from $week_from to $week_to" >&2
  exit 1
fi

korven_ns=() week_ns=() grep_ns=() wc_ns=() pty_ns=()
for ((i = 1; i <= runs; i++)); do
  korven_ns+=("$(timed run_korven "$work/large.cfg")")
  week_ns+=("$(timed run_korven_week)")
  grep_ns+=("$(timed run_grep)")
  wc_ns+=("$(timed run_wc)")
  if [ "$pty" = 1 ]; then pty_ns+=("$(timed run_korven_on_terminal "$work/large.cfg")"); fi
  echo "   run $i: korven $(median_s "${korven_ns[-1]}") s, --days 7 $(median_s "${week_ns[-1]}") s, grep $(median_s "${grep_ns[-1]}") s, wc $(median_s "${wc_ns[-1]}") s"
done

korven_median=$(median_s "${korven_ns[@]}")
week_median=$(median_s "${week_ns[@]}")
grep_median=$(median_s "${grep_ns[@]}")
wc_median=$(median_s "${wc_ns[@]}")
peak_kib() { (cd "$work" && /usr/bin/time -f %M "$korven" "$1" 2>&1 >/dev/null | tail -n 1); }
rss_large=$(peak_kib "$work/large.cfg")
# One thread on both: the 1 KB log is scanned by one, and each range thread has its own buffers.
one_cpu=${cpus%%,*}
[ -n "$one_cpu" ] || one_cpu=$(( $(nproc) - 1 ))
rss_large_one=$(cd "$work" && taskset -c "$one_cpu" /usr/bin/time -f %M \
                "$korven" "$work/large.cfg" 2>&1 >/dev/null | tail -n 1)
rss_small=$(peak_kib "$work/small.cfg")
rss_tenth=$(peak_kib "$work/tenth.cfg")
rss_week=$(cd "$work" && /usr/bin/time -f %M "$korven" --days 7 "$work/week.cfg" 2>&1 >/dev/null | tail -n 1)
# The scanner's own rule: a regular log of 32 MiB or more in ranges of at least 8 MiB, one per
# usable core, at most 16.
size=$(stat -c %s "$log")
cores=$(nproc)
ranges=$(( size / (8 << 20) ))
[ "$ranges" -gt "$cores" ] && ranges=$cores
[ "$ranges" -gt 16 ] && ranges=16
{ [ "$size" -lt $((32 << 20)) ] || [ "$ranges" -lt 2 ]; } && ranges=1

echo
echo "medians of $runs runs (stdout not a terminal, three bulletins; $cores cores, the log in $ranges threads):"
echo "  korven                $korven_median s"
echo "  korven --days 7       $week_median s ($week_total callers from $week_from to $week_to)"
echo "  grep -c 'CALLER #'    $grep_median s"
echo "  wc -l                 $wc_median s"
echo "  korven / grep         $(ratio "$korven_median" "$grep_median")   (target <= 0.75)"
echo "  korven / wc           $(ratio "$korven_median" "$wc_median")   (target <= 1.0, aim 0.5)"
echo "  --days 7 / korven     $(ratio "$week_median" "$korven_median")   (target <= 1.2)"
if [ "$pty" = 1 ]; then
  echo "  korven on a terminal  $(median_s "${pty_ns[@]}") s ($(cat "$work/shown") bytes shown)"
fi
echo "korven peak resident memory:"
echo "  large log             $rss_large KiB"
echo "  a tenth of it         $rss_tenth KiB ($(stat -c %s "$tenth") bytes)"
echo "  difference            $(( rss_large - rss_tenth )) KiB   (target <= 1024)"
echo "  large log, --days 7   $rss_week KiB"
echo "  large log, one thread $rss_large_one KiB"
echo "  1 KB log              $rss_small KiB ($(stat -c %s "$small") bytes, one thread)"
echo "  difference            $(( rss_large_one - rss_small )) KiB   (target <= 1024)"

# The four builds on one core, two, four and all, interleaved with wc -l and the two read
# limits pinned to the same processors.
last=$(( $(nproc) - 1 ))
if [ -z "$cpus" ]; then
  for ((c = last > 3 ? last - 3 : 0; c <= last; c++)); do cpus+="${cpus:+,}$c"; done
fi
IFS=, read -r -a cpu_list <<<"$cpus"
one=${cpu_list[0]}
two=$one${cpu_list[1]:+,${cpu_list[1]}}
four=$(IFS=,; echo "${cpu_list[*]:0:4}")
declare -A pin_of=([one]="taskset -c $one" [two]="taskset -c $two" [four]="taskset -c $four"
                   [all]="")
# Fewer than four processors given: the four-core run takes those there are, and says so.
declare -A label_of=([one]="1 (cpu $one)" [two]="2 (cpus $two)"
                     [four]="$(tr ',' '\n' <<<"$four" | wc -l) (cpus $four)" [all]="all $(nproc)")
core_sets=(one two four all)
forms=(native portable portable-baseline off)
for form in "${forms[@]}"; do  # each build's bulletins are the native build's, byte for byte
  mkdir -p "$work/$form"
  settings "$work/$form.cfg" "$log" "$work/$form"
  (cd "$work" && "${korven_of[$form]}" "$work/$form.cfg" >/dev/null 2>&1) ||
    { echo "the $form build failed on the large log" >&2; exit 1; }
  for bulletin in TIMES.ANS TIMES.TXT TIMES.RIP; do
    cmp -s "$work/large/$bulletin" "$work/$form/$bulletin" ||
      { echo "the $form build's $bulletin differs from the native build's" >&2; exit 1; }
  done
done
lines=$(wc -l <"$log")
for limit in "" --mmap; do  # the limits count what wc counts
  # shellcheck disable=SC2086
  counted=$("$build/bench/read_limit" $limit "$log" | sed -n 's/^\([0-9]*\) lines, .*/\1/p')
  [ "$counted" = "$lines" ] || { echo "read_limit $limit counted $counted lines of $lines" >&2; exit 1; }
done
# shellcheck disable=SC2317  # run through timed
quietly() { (cd "$work" && "$@" >/dev/null 2>&1); }
declare -A matrix_ns=()
for ((i = 1; i <= runs; i++)); do
  for set in "${core_sets[@]}"; do
    pin=${pin_of[$set]}
    for form in "${forms[@]}"; do
      # shellcheck disable=SC2086
      matrix_ns[$set,$form]+=" $(timed quietly $pin "${korven_of[$form]}" "$work/$form.cfg")"
    done
    # shellcheck disable=SC2086
    matrix_ns[$set,wc]+=" $(timed quietly $pin wc -l "$log")"
    # shellcheck disable=SC2086
    matrix_ns[$set,read]+=" $(timed quietly $pin "$build/bench/read_limit" "$log")"
    # shellcheck disable=SC2086
    matrix_ns[$set,mmap]+=" $(timed quietly $pin "$build/bench/read_limit" --mmap "$log")"
  done
  echo "   matrix run $i of $runs done"
done

# shellcheck disable=SC2086
matrix_median() { median_s ${matrix_ns[$1]}; }
declare -A rss_of=()
for form in "${forms[@]}"; do
  rss_of[$form]=$(cd "$work" && /usr/bin/time -f %M "${korven_of[$form]}" "$work/$form.cfg" 2>&1 >/dev/null | tail -n 1)
done
echo
echo "the scan by build and cores against the limits on the same cores, medians of $runs runs:"
printf '  %-22s %-17s %8s %8s %9s %9s %9s\n' cores command seconds "/ wc -l" "/ read l." "/ native" "peak KiB"
for set in "${core_sets[@]}"; do
  wc_s=$(matrix_median "$set,wc")
  read_s=$(matrix_median "$set,read")
  native_s=$(matrix_median "$set,native")
  for form in "${forms[@]}"; do
    k_s=$(matrix_median "$set,$form")
    peak=""
    [ "$set" = all ] && peak=${rss_of[$form]}
    printf '  %-22s %-17s %8s %8s %9s %9s %9s\n' "${label_of[$set]}" "$form" "$k_s" \
           "$(ratio "$k_s" "$wc_s")" "$(ratio "$k_s" "$read_s")" "$(ratio "$k_s" "$native_s")" "$peak"
  done
  for limit in read mmap; do
    l_s=$(matrix_median "$set,$limit")
    printf '  %-22s %-17s %8s %8s %9s\n' "${label_of[$set]}" "$limit" "$l_s" \
           "$(ratio "$l_s" "$wc_s")" "$(ratio "$l_s" "$read_s")"
  done
  printf '  %-22s %-17s %8s\n' "${label_of[$set]}" "wc -l" "$wc_s"
done
one_ratio=$(ratio "$(matrix_median one,native)" "$(matrix_median one,wc)")
two_ratio=$(ratio "$(matrix_median two,native)" "$(matrix_median two,wc)")
all_ratio=$(ratio "$(matrix_median all,native)" "$(matrix_median all,read)")
portable_ratio=$(ratio "$(matrix_median one,portable)" "$(matrix_median one,native)")
baseline_ratio=$(ratio "$(matrix_median one,portable-baseline)" "$(matrix_median one,native)")
echo "  one core, native / wc -l        $one_ratio   (target <= 1.5, aim the bare limit's)"
echo "  two cores, native / wc -l       $two_ratio   (target <= 0.9, aim 0.6)"
echo "  all cores, native / read limit  $all_ratio   (target <= 1.5, aim 1.1)"
echo "  one core, portable / native     $portable_ratio   (target <= 1.3)"
echo "  one core, portable-baseline / native  $baseline_ratio   (reported: the baseline's 16 bytes)"

# The web page: a run that also writes it (--html), timed against one without, interleaved.
run_korven_html() { run_korven --html "$work/large/TIMES.HTM" "$work/large.cfg"; }
run_korven_html || { echo "korven --html failed on the large log" >&2; exit 1; }
grep -q "$expected Total Callers To Benchmark Board" "$work/large/TIMES.HTM" ||
  { echo "korven --html wrote no page of $expected callers" >&2; exit 1; }
plain_ns=() html_ns=()
for ((i = 1; i <= runs; i++)); do
  plain_ns+=("$(timed run_korven "$work/large.cfg")")
  html_ns+=("$(timed run_korven_html)")
done
plain_median=$(median_s "${plain_ns[@]}")
html_median=$(median_s "${html_ns[@]}")
echo "medians of $runs runs, interleaved, with and without the web page:"
echo "  korven                $plain_median s"
echo "  korven --html         $html_median s ($(stat -c %s "$work/large/TIMES.HTM") bytes)"
echo "  --html / korven       $(ratio "$html_median" "$plain_median")   (target <= 1.1)"
html_status=0
awk -v h="$html_median" -v k="$plain_median" 'BEGIN {exit !(h <= 1.1 * k)}' ||
  { echo "MISSED: korven --html is slower than 1.1 x korven"; html_status=1; }

# The details: the fitted scale, the week bulletins and the page in one run, timed against the
# default run, interleaved.
run_korven_details() {
  run_korven --scale auto --week-ansi "$work/large/WEEK.ANS" --week-text "$work/large/WEEK.TXT" \
             --html "$work/large/TIMES.HTM" "$work/large.cfg"
}
run_korven_details || { echo "korven with the week bulletins failed on the large log" >&2; exit 1; }
grep -q "$expected Total Callers To Benchmark Board" "$work/large/WEEK.TXT" ||
  { echo "korven wrote no week bulletin of $expected callers" >&2; exit 1; }
default_ns=() details_ns=()
for ((i = 1; i <= runs; i++)); do
  default_ns+=("$(timed run_korven "$work/large.cfg")")
  details_ns+=("$(timed run_korven_details)")
done
default_median=$(median_s "${default_ns[@]}")
details_median=$(median_s "${details_ns[@]}")
echo "medians of $runs runs, interleaved, the default run and one with the details:"
echo "  korven                $default_median s"
echo "  korven --scale auto --week-ansi --week-text --html   $details_median s"
echo "  details / korven      $(ratio "$details_median" "$default_median")   (target <= 1.1)"
details_status=0
awk -v d="$details_median" -v k="$default_median" 'BEGIN {exit !(d <= 1.1 * k)}' ||
  { echo "MISSED: korven with the week bulletins and the page is slower than 1.1 x korven"
    details_status=1; }

status=$html_status
[ "$details_status" = 0 ] || status=1
awk -v k="$korven_median" -v g="$grep_median" 'BEGIN {exit !(k <= 0.75 * g)}' ||
  { echo "MISSED: korven is slower than 0.75 x grep"; status=1; }
awk -v k="$korven_median" -v w="$wc_median" 'BEGIN {exit !(k <= 1.0 * w)}' ||
  { echo "MISSED: korven is slower than wc -l"; status=1; }
awk -v d="$week_median" -v k="$korven_median" 'BEGIN {exit !(d <= 1.2 * k)}' ||
  { echo "MISSED: korven --days 7 is slower than 1.2 x korven"; status=1; }
if [ $(( rss_large - rss_tenth )) -gt 1024 ] || [ $(( rss_large_one - rss_small )) -gt 1024 ]; then
  echo "MISSED: peak memory grows with the log"; status=1
fi
[ "$rss_large" -lt 8192 ] || { echo "MISSED: peak memory is 8 MiB or more"; status=1; }
awk -v r="$one_ratio" 'BEGIN {exit !(r <= 1.5)}' ||
  { echo "MISSED: on one core korven is slower than 1.5 x wc -l"; status=1; }
awk -v r="$two_ratio" 'BEGIN {exit !(r <= 0.9)}' ||
  { echo "MISSED: on two cores korven is slower than 0.9 x wc -l"; status=1; }
awk -v r="$all_ratio" 'BEGIN {exit !(r <= 1.5)}' ||
  { echo "MISSED: on all cores korven is slower than 1.5 x the read limit"; status=1; }
awk -v r="$portable_ratio" 'BEGIN {exit !(r <= 1.3)}' ||
  { echo "MISSED: on one core the portable build is slower than 1.3 x native"; status=1; }
echo "== load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$status" = 0 ] && echo "targets met"
exit "$status"
