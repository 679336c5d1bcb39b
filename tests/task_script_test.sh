#!/usr/bin/env bash
# The Windows task script (examples/windows/korven-task.cmd) under wine's cmd, on a DOSBox
# board's layout: a night's run and its log; a failed night; the script saved with a byte order
# mark; board folders of umlauts, of Cyrillic letters and of cmd's "&" and "()", given to the
# script as its argument (as the task installed for a board runs it) and in its UTF-8 side file
# (with and without a byte order mark; read in a console, as Task Scheduler gives one, here a
# pseudo-terminal); folders whose names hold %, refused; the folder line of a copy edited as
# UTF-8, misread by wine's cmd and told in the log; a log that cannot be opened, whose night goes to
# a dated log beside it; a bulletin held past korven's wait, tried again (also one whose long path
# breaks its waiting line on the screen); each copy's own log.
#   tests/task_script_test.sh WINE KORVEN_EXE SCRATCH_FOLDER
# WINEPREFIX is the caller's (a throwaway prefix). Exits 1 on a failure, naming each.
set -uo pipefail
wine=$1 exe=$2 scratch=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
script=$root/examples/windows/korven-task.cmd
failures=()
fail() { echo "FAIL: $*" >&2; failures+=("$*"); }
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
bulletins=(TIMES.ANS TIMES.TXT TIMES.RIP)

# A board as DOSBox gives it: C: is FOLDER/c, korven's files in C:\BBS\KORVEN.
make_board() {  # folder
  mkdir -p "$1/c/Bbs/Korven"
  cp "$root/examples/CALLERS.LOG" "$1/c/Bbs/callers.log"
  cp "$root/examples/KORVEN.COL" "$1/c/Bbs/Korven/korven.col"
  printf 'Example Board\r\nC:\\BBS\\CALLERS.LOG\r\nC:\\BBS\\TIMES.ANS\r\nC:\\BBS\\TIMES.TXT\r\nC:\\BBS\\TIMES.RIP\r\nN\r\n' \
    >"$1/c/Bbs/Korven/KORVEN.CFG"
}

same_bulletins() {  # board folder, what ran
  local name
  for name in "${bulletins[@]}"; do
    cmp -s "$reference/c/Bbs/$name" "$1/c/Bbs/$name" || { fail "$2: $name differs or is missing"; return 1; }
  done
}

# Runs the script (or a copy) under cmd, no console: the environment's settings, then its
# arguments. Its exit code is the function's.
night() {  # script, arguments...
  local run=$1
  shift
  (cd "$scratch" && LC_ALL=C.UTF-8 KORVEN_EXE="$(windows_path "$exe")" KORVEN_OPTIONS='--drive C:=..\..' \
     KORVEN_RETRY_WAIT=${KORVEN_RETRY_WAIT:-0} \
     "$wine" cmd /c "$(windows_path "$run")" "$@" </dev/null >/dev/null 2>&1)
}

# The same in a console (a pseudo-terminal), as Task Scheduler runs a task's cmd.
night_in_console() {  # script
  local command
  printf -v command '%q ' env LC_ALL=C.UTF-8 KORVEN_EXE="$(windows_path "$exe")" \
    KORVEN_OPTIONS='--drive C:=..\..' "$wine" cmd /c "$(windows_path "$1")"
  (cd "$scratch" && timeout 120 script -qec "$command" /dev/null </dev/null >/dev/null 2>&1)
}

rm -rf "$scratch" && mkdir -p "$scratch"
reference=$scratch/reference
make_board "$reference"
(cd "$reference/c/Bbs/Korven" && "$wine" "$exe" --drive 'C:=..\..' KORVEN.CFG </dev/null >/dev/null 2>&1) ||
  fail "korven.exe on the reference board"

echo "== the task script: a night and a failed night, the settings in the environment"
board=$scratch/board
make_board "$board"
log=$board/task.log
status=0
KORVEN_BOARD="$(windows_path "$board/c/Bbs/Korven")" KORVEN_LOG="$(windows_path "$log")" night "$script" ||
  status=$?
if [ "$status" -ne 0 ] || ! same_bulletins "$board" "a night"; then
  cat "$log" >&2 2>/dev/null
  fail "a night ended with $status"
fi
if ! grep -q 'Processing Caller #1777' "$log" 2>/dev/null || [ "$(tail -1 "$log")" != $'==== exit code 0\r' ]; then
  fail "the log holds no screen or exit code 0 of the night"
fi
status=0
KORVEN_BOARD="$(windows_path "$board/c/Bbs/Missing")" KORVEN_LOG="$(windows_path "$log")" night "$script" ||
  status=$?
if [ "$status" -ne 1 ] || [ "$(tail -1 "$log")" != $'==== exit code 1\r' ] ||
   [ "$(grep -c '^==== exit code' "$log")" -ne 2 ] || grep -q 'held open' "$log"; then
  cat "$log" >&2 2>/dev/null
  fail "a failed night gave $status and not one exit code 1 in the log, or was tried again"
fi

# Saved by Notepad as "UTF-8 with BOM": the mark spoils the first line only.
board=$scratch/marked-script
make_board "$board"
{ printf '\xEF\xBB\xBF'; cat "$script"; } >"$board/marked.cmd"
status=0
KORVEN_BOARD="$(windows_path "$board/c/Bbs/Korven")" night "$board/marked.cmd" || status=$?
if [ "$status" -ne 0 ] || ! same_bulletins "$board" "the script with a byte order mark" ||
   [ "$(tail -1 "$board/marked.log" 2>/dev/null)" != $'==== exit code 0\r' ]; then
  fail "the script saved with a byte order mark: exit $status, no marked.log ending in exit code 0"
fi

echo "== board folders of umlauts, of Cyrillic letters, of cmd's own signs"
for name in "Nordlicht Börse" "Северное сияние" "Tom & Jerry (BBS)"; do
  # As the argument, as the task of "install NAME BOARD" runs the script.
  board=$scratch/$name
  make_board "$board"
  status=0
  KORVEN_LOG="$(windows_path "$board/task.log")" night "$script" "$(windows_path "$board/c/Bbs/Korven")" ||
    status=$?
  if [ "$status" -ne 0 ] || ! same_bulletins "$board" "$name, the folder as the argument"; then
    fail "$name as the script's argument: exit $status"
  fi
  # In the side file of a copy named for the board, with its own log beside it.
  for mark in "" $'\xEF\xBB\xBF'; do
    copy=$scratch/side$([ -n "$mark" ] && echo -bom)
    board=$copy/$name
    make_board "$board"
    cp "$script" "$copy/nordlicht.cmd"
    printf '%s%s\r\n' "$mark" "$(windows_path "$board/c/Bbs/Korven")" >"$copy/nordlicht-board.txt"
    status=0
    night_in_console "$copy/nordlicht.cmd" || status=$?
    if [ "$status" -ne 0 ] || ! same_bulletins "$board" "$name in the side file${mark:+ with a mark}" ||
       [ "$(tail -1 "$copy/nordlicht.log" 2>/dev/null)" != $'==== exit code 0\r' ]; then
      cat "$copy/nordlicht.log" >&2 2>/dev/null
      fail "$name in the side file${mark:+ with a byte order mark}: exit $status, no nordlicht.log ending in exit code 0"
    fi
  done
done

echo "== board folders whose names hold %"
# cmd may take %NAME% in a folder for a variable, and wine's cmd drops a lone % of an argument:
# such a night is refused (or, where cmd changed the argument, finds no folder), says so in its
# log and fails; no bulletin is written.
for name in "100% Sicher" "Board %OS% x"; do
  for how in argument side-file; do
    copy=$scratch/percent-$how
    board=$copy/$name
    rm -rf "$copy" && make_board "$board"
    cp "$script" "$copy/board.cmd"
    status=0
    if [ "$how" = argument ]; then
      night "$copy/board.cmd" "$(windows_path "$board/c/Bbs/Korven")" || status=$?
    else
      printf '%s\r\n' "$(windows_path "$board/c/Bbs/Korven")" >"$copy/board-board.txt"
      night "$copy/board.cmd" || status=$?
    fi
    log=$copy/board.log
    if [ "$status" -ne 1 ] || ls "$board"/c/Bbs/TIMES.* >/dev/null 2>&1 ||
       [ "$(tail -1 "$log" 2>/dev/null)" != $'==== exit code 1\r' ]; then
      cat "$log" >&2 2>/dev/null
      fail "$name in the $how: exit $status, bulletins written or no exit code 1 in the log"
    elif [ "$how" = side-file ] &&
         { ! grep -q "not run. The board folder's name holds %" "$log" ||
           ! grep -qF "KORVEN_BOARD=$(windows_path "$board/c/Bbs/Korven")" "$log"; }; then
      cat "$log" >&2
      fail "$name in the side file: the log does not say the folder's % refused it, naming it"
    elif ! grep -q "not run. The board folder's name holds %\|^==== no folder " "$log"; then
      cat "$log" >&2
      fail "$name as the argument: the log says neither that % refused it nor that no folder is there"
    fi
  done
done

echo "== the script's folder line edited in a UTF-8 Notepad copy"
# Windows' cmd reads the rest of the script as UTF-8 after its chcp 65001; wine's cmd does not,
# and reads the folder garbled. Either the night runs, or the log says that no folder of the
# name it read is there and how to name the folder instead, and the night fails.
copy=$scratch/utf8-line
board="$copy/Nordlicht Börse"
make_board "$board"
folder_line=$(windows_path "$board/c/Bbs/Korven")
sed "s|^if not defined KORVEN_BOARD set \"KORVEN_BOARD=.*|if not defined KORVEN_BOARD set \"KORVEN_BOARD=${folder_line//\\/\\\\}\"\r|" \
  "$script" >"$copy/nordlicht.cmd"
grep -qF "set \"KORVEN_BOARD=$folder_line\"" "$copy/nordlicht.cmd" || fail "the UTF-8 copy's folder line was not edited"
status=0
night_in_console "$copy/nordlicht.cmd" || status=$?
log=$copy/nordlicht.log
if [ "$status" -eq 0 ]; then
  same_bulletins "$board" "the UTF-8 copy's folder line" || true
elif [ "$status" -ne 1 ] || ! grep -q '^==== no folder "' "$log" 2>/dev/null ||
     ! grep -q 'nordlicht-board.txt instead' "$log" ||
     [ "$(tail -1 "$log")" != $'==== exit code 1\r' ]; then
  cat "$log" >&2 2>/dev/null
  fail "the UTF-8 copy's folder line misread: exit $status without the log's line on the folder"
else
  echo "the UTF-8 copy's folder line was misread by this cmd (as wine's is): the log says so"
fi

echo "== a log that cannot be opened"
board=$scratch/held-log
make_board "$board"
printf 'last night\r\n' >"$board/task.log"
# A viewer that holds the log, sharing it for reading only: cmd's redirection of its input.
(LC_ALL=C.UTF-8 "$wine" cmd /c "ping -n 21 127.0.0.1 >nul 2>nul <$(windows_path "$board/task.log")" \
   </dev/null >/dev/null 2>&1 &)
sleep 3
status=0
KORVEN_BOARD="$(windows_path "$board/c/Bbs/Korven")" KORVEN_LOG="$(windows_path "$board/task.log")" night "$script" ||
  status=$?
fallback=$(find "$board" -maxdepth 1 -name 'task-*.log' | head -1)
if [ "$status" -ne 0 ] || ! same_bulletins "$board" "a night beside a held log"; then
  fail "a night with its log held ended with $status"
elif [ -z "$fallback" ] || ! grep -q 'Processing Caller #1777' "$fallback" ||
     ! grep -q 'task.log could not be opened' "$fallback" ||
     [ "$(tail -1 "$fallback")" != $'==== exit code 0\r' ]; then
  ls "$board" >&2
  fail "a night with its log held left no dated log beside it with its screen and exit code"
fi
[ "$(cat "$board/task.log")" = $'last night\r' ] || fail "the log that could not be opened was written"

echo "== a bulletin held past korven's wait is tried again"
board=$scratch/held-bulletin
make_board "$board"
printf 'old\r\n' >"$board/c/Bbs/TIMES.TXT"
# A program that holds TIMES.TXT open for 40 s without sharing its deletion: cmd's redirection
# of its input.
(LC_ALL=C.UTF-8 "$wine" cmd /c "ping -n 41 127.0.0.1 >nul 2>nul <$(windows_path "$board/c/Bbs/TIMES.TXT")" \
   </dev/null >/dev/null 2>&1 &)
sleep 3
status=0
KORVEN_RETRY_WAIT=15 KORVEN_BOARD="$(windows_path "$board/c/Bbs/Korven")" \
  KORVEN_LOG="$(windows_path "$board/task.log")" night "$script" || status=$?
if [ "$status" -ne 0 ] || ! same_bulletins "$board" "a night tried again" ||
   ! grep -q 'Waiting for C:\\BBS\\TIMES.TXT, which another program has open' "$board/task.log" ||
   ! grep -q '==== a bulletin was held open: try 1 of 3 again in 15 s' "$board/task.log" ||
   [ "$(grep -c '^==== exit code' "$board/task.log")" -ne 1 ]; then
  cat "$board/task.log" >&2 2>/dev/null
  fail "a night held up by a bulletin was not tried again to success (exit $status)"
fi

echo "== a held bulletin of a long path, whose waiting line the screen breaks, is tried again"
board=$scratch/held-long-bulletin
make_board "$board"
long=c/Bbs/Bulletin/Nightly/Callers  # C:\BBS\BULLETIN\NIGHTLY\CALLERS\TIMES.TXT: 41 characters
mkdir -p "$board/$long"
printf 'old\r\n' >"$board/$long/TIMES.TXT"
sed -i 's/^C:\\BBS\\TIMES\.TXT\r$/C:\\BBS\\BULLETIN\\NIGHTLY\\CALLERS\\TIMES.TXT\r/' \
  "$board/c/Bbs/Korven/KORVEN.CFG"
(LC_ALL=C.UTF-8 "$wine" cmd /c "ping -n 41 127.0.0.1 >nul 2>nul <$(windows_path "$board/$long/TIMES.TXT")" \
   </dev/null >/dev/null 2>&1 &)
sleep 3
status=0
KORVEN_RETRY_WAIT=15 KORVEN_BOARD="$(windows_path "$board/c/Bbs/Korven")" \
  KORVEN_LOG="$(windows_path "$board/task.log")" night "$script" || status=$?
if [ "$status" -ne 0 ] || ! cmp -s "$reference/c/Bbs/TIMES.TXT" "$board/$long/TIMES.TXT" ||
   ! grep -q '^ *which another program has open' "$board/task.log" ||
   ! grep -q '==== a bulletin was held open: try 1 of 3 again in 15 s' "$board/task.log"; then
  cat "$board/task.log" >&2 2>/dev/null
  fail "a night held up by a bulletin of a long path was not tried again to success (exit $status)"
fi

echo "== install takes the task's name"
grep -q '^schtasks /create /sc daily /st %KORVEN_AT% /tn "%KORVEN_TASK%" /ru .* /np /tr "%KORVEN_ACTION%" /f' "$script" ||
  fail "the script does not create a nightly task of the given name that runs when no one is logged on"

if [ "${#failures[@]}" -gt 0 ]; then
  printf 'task script test FAILED:\n' >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "task script: nights logged, folders of any letters (of % refused), a misread folder told, a held log and a held bulletin survived"
