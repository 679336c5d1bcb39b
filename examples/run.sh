#!/usr/bin/env bash
# Builds korven and runs it on the bundled example in a folder of its own (build/example), then
# shows where the three bulletins, the web page and the week bulletins went and what the ANSI
# bulletin looks like.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/install_missing.sh" --check examples/run.sh cmake make g++
build="$root/build/release"
work="$root/build/example"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korven >/dev/null

rm -rf "$work"
mkdir -p "$work"
cp "$root/examples/KORVEN.CFG" "$root/examples/KORVEN.COL" "$root/examples/CALLERS.LOG" "$work/"
status=0
(cd "$work" && "$build/korven" --html TIMES.HTM --week-ansi WEEK.ANS --week-text WEEK.TXT \
  KORVEN.CFG) || status=$?
echo
if [ "$status" -ne 0 ]; then
  echo "korven ended with exit code $status" >&2
  exit "$status"
fi
echo "The three bulletins, the web page and the week bulletins of the example:"
for bulletin in TIMES.ANS TIMES.TXT TIMES.RIP TIMES.HTM WEEK.ANS WEEK.TXT; do
  printf '  %s (%s bytes)\n' "$work/$bulletin" "$(wc -c <"$work/$bulletin")"
done
echo
echo "TIMES.ANS as a terminal shows it (code page 437 turned into UTF-8 for this terminal):"
iconv -f CP437 -t UTF-8 "$work/TIMES.ANS" | tr -d '\r'
