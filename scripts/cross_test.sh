#!/usr/bin/env bash
# Installs whatever the cross builds need and is missing (Debian packages), then builds korven and
# its tests for other systems and runs them there:
#   aarch64, armhf and s390x Linux: the unit tests, the bundled example and a generated benchmark
#     log large enough to be scanned in parallel, under qemu-user, the bulletins and screen
#     compared byte for byte with a native build's; the arm64 and armhf Debian packages, which
#     lintian must pass; the scan's classification function disassembled, to hold the
#     target's vector instructions;
#   64-bit Windows (mingw-w64): korven.exe and the tests under wine in a throwaway prefix (the
#     test files that need POSIX are not built there and are named loudly), the example twice
#     (the second run replaces), a settings file with a drive letter and backslash paths, DOS
#     paths mapped by --drive and by --dosbox, and a generated benchmark log large enough to be
#     scanned in parallel, each byte for byte as the native build (the screen in CR LF); the
#     ZIP; then what a sysop meets: -h and /?, a Unicode command line, a settings file saved by
#     Notepad, the task script under wine's cmd, and the ZIP built as README says, without
#     GoogleTest.
#   scripts/cross_test.sh [BUILD_FOLDER]     (default build/cross)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/cross}
jobs=$(nproc)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

packages=(cmake make pkg-config googletest dpkg-dev file binutils-mingw-w64-x86-64
          g++-mingw-w64-x86-64-posix wine wine64 qemu-user-static g++-aarch64-linux-gnu
          g++-s390x-linux-gnu libc6-dev-arm64-cross libc6-dev-s390x-cross
          g++-arm-linux-gnueabihf libc6-dev-armhf-cross lintian)
bash "$root/scripts/install_missing.sh" "${packages[@]}"

# The tests link libvterm (the terminal screen of tests/support). For each Linux target its
# Debian package is unpacked into the build folder, not installed: installing a foreign
# architecture's packages would pull in that architecture's libc6 beside the system's.
target_packages() {  # Debian architecture
  local arch=$1 folder=$out/target-packages/$1
  [ -f "$folder/.unpacked" ] && return
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
    $sudo apt-get update -qq
  fi
  rm -rf "$folder" && mkdir -p "$folder/debs"
  local download=(apt-get download -qq)
  [ "$(id -u)" -ne 0 ] || download+=(-o APT::Sandbox::User=root)  # into a folder of root's
  (cd "$folder/debs" && "${download[@]}" "libvterm-dev:$arch") ||
    { $sudo apt-get update -qq && (cd "$folder/debs" && "${download[@]}" "libvterm-dev:$arch"); }
  for deb in "$folder"/debs/*.deb; do dpkg -x "$deb" "$folder"; done
  touch "$folder/.unpacked"
}

failures=()
gaps=()
fail() { echo "cross test FAILED: $*" >&2; failures+=("$*"); }
gap() {
  printf '\n!!!! KNOWN GAP, NOT TESTED: %s\n' "$1" >&2
  [ $# -lt 2 ] || printf '%s\n' "$2" | sed 's/^/!!!!   /' >&2
  gaps+=("$1")
}

# Builds quietly (static glibc's linker warnings about getaddrinfo in GoogleTest are expected);
# the log is shown when the build fails.
build_quietly() {  # build folder, targets...
  local build=$1 log
  shift
  log=$scratch/build-$(basename "$build").log
  cmake --build "$build" -j"$jobs" --target "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korven-cross-XXXXXX")
cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Runs a korven (with its emulator, if any: the command's words) in folder on a settings file;
# screen.txt there gets everything it wrote to standard output and standard error.
run_in() {  # folder, settings file, command...
  local folder=$1 settings=$2 status=0
  shift 2
  (cd "$folder" && "$@" "$settings" >screen.txt 2>&1 </dev/null) || status=$?
  [ "$status" -eq 0 ] || { cat "$folder/screen.txt" >&2; return "$status"; }
}

# The same on a fresh copy of the example; the folder then holds its bulletins and screen.txt.
run_example() {  # folder, command...
  local folder=$1
  shift
  rm -rf "$folder" && mkdir -p "$folder"
  cp "$root"/examples/KORVEN.CFG "$root"/examples/KORVEN.COL "$root"/examples/CALLERS.LOG "$folder/"
  run_in "$folder" KORVEN.CFG "$@"
}
# A native run's file as a target's run shows it: on Windows the screen's lines end in CR LF.
as_on() {  # target, file of a native run
  if [[ $1 == windows* && $2 == */screen.txt ]]; then sed 's/$/\r/' "$2"; else cat "$2"; fi
}
same_as_native() {  # folder of a run_example, what ran
  local file
  for file in TIMES.ANS TIMES.TXT TIMES.RIP screen.txt; do
    cmp <(as_on "$2" "$out/native-example/$file") "$1/$file" ||
      { fail "$2: $file differs from the native build's"; return 1; }
  done
  echo "$2: bulletins and screen byte for byte as the native build's"
}

echo "== native build (the reference for the example runs)"
cmake -S "$root" -B "$out/native" -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS=OFF >/dev/null
build_quietly "$out/native" korven
run_example "$out/native-example" "$out/native/korven"

# A generated log above the size from which korven scans a log in parallel ranges (32 MiB), so
# that the positioned reads of several threads run on each target; made once, with the native
# build's bulletins and screen on it as the reference.
bench=$scratch/bench
benchmark_log() {
  [ -f "$bench/native/screen.txt" ] && return
  build_quietly "$out/native" generate_log
  rm -rf "$bench" && mkdir -p "$bench/native"
  "$out/native/bench/generate_log" --seed 7 --records 270000 --output "$bench/CALLERS.LOG"
  [ "$(stat -c %s "$bench/CALLERS.LOG")" -ge $((36 << 20)) ] ||
    fail "the benchmark log is below 36 MiB: it may be scanned in one range only"
  run_on_benchmark native "$out/native/korven" || fail "native korven on the benchmark log"
}
# The same in $bench/NAME on the example's settings and colours and the benchmark log.
run_on_benchmark() {  # name, command...
  local folder=$bench/$1
  shift
  rm -rf "$folder" && mkdir -p "$folder"
  cp "$root"/examples/KORVEN.CFG "$root"/examples/KORVEN.COL "$folder/"
  ln "$bench/CALLERS.LOG" "$folder/CALLERS.LOG"
  run_in "$folder" KORVEN.CFG "$@"
}
# The same for a target's korven, its bulletins and screen compared with the native build's.
benchmark_as_native() {  # target, command...
  local target=$1 started=$SECONDS file
  benchmark_log
  run_on_benchmark "$@" || { fail "$target: korven failed on the benchmark log"; return; }
  for file in TIMES.ANS TIMES.TXT TIMES.RIP screen.txt; do
    cmp <(as_on "$target" "$bench/native/$file") "$bench/$target/$file" ||
      { fail "$target: $file of the benchmark log differs from the native build's"; return; }
  done
  echo "$target: the $(du -h "$bench/CALLERS.LOG" | cut -f1) benchmark log's bulletins and screen byte for byte as the native build's ($((SECONDS - started)) s)"
}

linux_target() {  # processor (aarch64, s390x), Debian architecture, package it (0/1)[, triple]
  local cpu=$1 arch=$2 package=$3 build=$out/$1 triple=${4:-$1-linux-gnu}
  local toolchain=$root/cmake/toolchain-$triple.cmake qemu=qemu-$cpu-static
  echo "== $cpu: build"
  target_packages "$arch"
  PKG_CONFIG_SYSROOT_DIR=$out/target-packages/$arch \
  PKG_CONFIG_LIBDIR=$out/target-packages/$arch/usr/lib/$triple/pkgconfig \
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
  local unit_tests
  unit_tests=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(.*_tests\)$/\1/p' |
               grep -vx end_to_end_tests)
  # shellcheck disable=SC2086
  build_quietly "$build" korven $unit_tests
  file "$build/korven" | grep -q "statically linked" || fail "$cpu: korven is not statically linked"

  # The end-to-end tests start korven by fork and exec, which qemu-user does not follow into a
  # program of another architecture (that needs binfmt_misc); the example run stands for them.
  echo "== $cpu: unit tests under $qemu ($(echo $unit_tests))"
  rm -f "$build/tests/end_to_end_tests"
  ctest --test-dir "$build" -j"$jobs" --timeout 300 --output-on-failure \
        -E '^end_to_end_tests_NOT_BUILT$' || fail "$cpu: unit tests under $qemu"

  local korven=$build/korven
  if [ "$package" -eq 1 ]; then
    echo "== $cpu: Debian package"
    rm -f "$build"/korven_*.deb
    (cd "$build" && cpack -G DEB >/dev/null) || fail "$cpu: cpack -G DEB"
    deb=$(ls "$build"/korven_*_"$arch".deb 2>/dev/null | head -1)
    if [ -z "$deb" ]; then
      fail "$cpu: cpack made no korven_*_$arch.deb"
    else
      [ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] ||
        fail "$cpu: $deb says Architecture: $(dpkg-deb --field "$deb" Architecture)"
      [ "$(dpkg-deb --field "$deb" Package)" = korven ] || fail "$cpu: Package is not korven"
      dpkg -x "$deb" "$scratch/$arch-root"
      for file in usr/share/man/man1/korven.1.gz usr/share/doc/korven/copyright \
                  usr/share/doc/korven/changelog.gz usr/share/doc/korven/examples/KORVEN.CFG \
                  usr/share/doc/korven/examples/KORVEN.COL usr/share/doc/korven/examples/CALLERS.LOG; do
        [ -s "$scratch/$arch-root/$file" ] || fail "$cpu: no $file in $deb"
      done
      korven=$scratch/$arch-root/usr/bin/korven
      file "$korven" | grep -q "$(file -b "$build/korven" | cut -d, -f2)" ||
        fail "$cpu: usr/bin/korven in $deb is not an $cpu program"
      lintian --tag-display-limit 0 --fail-on error,warning "$deb" 2>/dev/null ||
        fail "$cpu: lintian finds fault with $(basename "$deb")"
      echo "$(basename "$deb"): Architecture $arch, lintian passes, the packaged korven runs below"
    fi
  fi

  echo "== $cpu: the example under $qemu"
  if run_example "$scratch/$cpu-example" "$qemu" "$korven"; then
    same_as_native "$scratch/$cpu-example" "$cpu" || true
  else
    fail "$cpu: korven failed on the example"
  fi

  echo "== $cpu: the benchmark log under $qemu"
  benchmark_as_native "$cpu" "$qemu" "$korven"
}

# ctest names of tests that cannot run under wine, as a regex. The tests that need a
# pseudo-terminal, a terminal screen (libvterm) or POSIX calls to set up their files are not
# built for Windows at all; the configure step names them (shown below).
windows_not_under_wine='^$'

wine_prefix() {  # a clean prefix for this run, made when the first program is to run
  [ -n "${WINEPREFIX:-}" ] && return
  export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  local started=$SECONDS
  "$wine" wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  echo "wine prefix $WINEPREFIX ready in $((SECONDS - started)) s"
}

same_bulletins() {  # reference folder, folder, what ran
  local file
  for file in TIMES.ANS TIMES.TXT TIMES.RIP; do
    cmp "$1/$file" "$2/$file" || { fail "$3: $file differs from the native build's"; return 1; }
  done
}

windows_target() {
  local build=$out/windows
  wine=$(command -v /usr/lib/wine/wine64 wine64 wine | head -1)
  echo "== windows: build"
  if ! cmake -S "$root" -B "$build" -G "Unix Makefiles" \
         -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" \
         -DKORVEN_TESTS=ON -DKORVEN_WERROR=ON >"$scratch/windows-configure.log" 2>&1; then
    cat "$scratch/windows-configure.log" >&2
    fail "windows: cmake configure"
    return
  fi
  local left_out
  left_out=$(sed -n 's/^-- Tests not built for Windows: //p' "$scratch/windows-configure.log")
  [ -z "$left_out" ] ||
    gap "windows: test files not built (POSIX set-up, pseudo-terminal or libvterm)" \
        "$(tr ' ' '\n' <<<"$left_out")"
  if ! build_quietly "$build" all; then
    fail "windows: the build"
    return
  fi
  echo "korven.exe and every Windows test program build"

  wine_prefix
  echo "== windows: tests under wine"
  ctest --test-dir "$build" -j"$jobs" --timeout 300 --output-on-failure \
        -E "$windows_not_under_wine" >"$scratch/windows-ctest.log" 2>&1 ||
    { cat "$scratch/windows-ctest.log" >&2; fail "windows: tests under wine"; }
  grep 'tests passed' "$scratch/windows-ctest.log" || true
  local skipped
  skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$scratch/windows-ctest.log")
  [ -z "$skipped" ] || gap "windows: tests that skipped themselves under wine" "$skipped"

  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$build/korven.exe" | sed -n 's/^\s*DLL Name: //p')
  if grep -viqE '^(kernel32|msvcrt|advapi32|user32|shell32|ws2_32|bcrypt|ntdll)\.dll$' <<<"$dlls"; then
    fail "windows: korven.exe needs DLLs beyond the system's: $(echo $dlls)"
  fi
  echo "== windows: the example under wine, twice (the second run replaces the bulletins)"
  local example=$scratch/windows-example
  if run_example "$example" "$wine" "$build/korven.exe" && same_as_native "$example" windows; then
    run_in "$example" KORVEN.CFG "$wine" "$build/korven.exe" || fail "windows: the second run on the example"
    same_as_native "$example" "windows, second run" || true
    local leftovers
    leftovers=$(cd "$example" && ls -A | grep -vxE 'KORVEN\.(CFG|COL)|CALLERS\.LOG|TIMES\.(ANS|TXT|RIP)|screen\.txt' || true)
    [ -z "$leftovers" ] || fail "windows: files left beside the bulletins: $leftovers"
  else
    fail "windows: korven.exe on the example"
  fi

  echo "== windows: a settings file with a drive letter and backslash paths"
  # wine shows the build machine's / as drive Z:.
  local board=$scratch/windows-board dos_board
  rm -rf "$board" && mkdir -p "$board/BBS" "$board/run"
  cp "$root"/examples/CALLERS.LOG "$board/BBS/"
  cp "$root"/examples/KORVEN.COL "$board/run/"
  dos_board="Z:${board//\//\\}\\BBS"
  printf 'Example Board\r\n%s\\CALLERS.LOG\r\n%s\\TIMES.ANS\r\n%s\\times.txt\r\n%s\\Times.Rip\r\nN\r\n' \
         "$dos_board" "$dos_board" "$dos_board" "$dos_board" >"$board/run/KORVEN.CFG"
  if run_in "$board/run" KORVEN.CFG "$wine" "$build/korven.exe"; then
    (cd "$board/BBS" && for name in times.txt Times.Rip; do [ ! -f "$name" ] || mv "$name" "${name^^}"; done)
    same_bulletins "$out/native-example" "$board/BBS" "windows, backslash paths" &&
      echo "windows, backslash paths: $dos_board\\TIMES.* byte for byte as the native build's"
  else
    fail "windows: korven.exe on a settings file with backslash paths"
  fi

  echo "== windows: DOS paths through --drive and --dosbox, with -C"
  # The settings file names C:\BBS\... in capitals; the host folder has the names in other
  # cases, and the bulletins are new on the first run and replaced on the second.
  local dos=$scratch/windows-dos dos_host dos_board
  rm -rf "$dos" && mkdir -p "$dos/c/Bbs/Korven"
  cp "$root"/examples/CALLERS.LOG "$dos/c/Bbs/callers.log"
  cp "$root"/examples/KORVEN.COL "$dos/c/Bbs/Korven/korven.col"
  printf 'Example Board\r\nC:\\BBS\\CALLERS.LOG\r\nc:\\bbs\\TIMES.ANS\r\nC:\\Bbs\\times.txt\r\nC:\\BBS\\Times.Rip\r\nN\r\n' \
         >"$dos/c/Bbs/Korven/KORVEN.CFG"
  dos_host="Z:${dos//\//\\}\\c"
  dos_board="$dos_host\\Bbs\\Korven"
  printf '[sdl]\r\nfullscreen=false\r\n[autoexec]\r\nmount c %s\r\nc:\r\n' "$dos_host" >"$dos/dosbox.conf"
  local how status
  for how in "--drive C:=$dos_host" "--dosbox Z:${dos//\//\\}\\dosbox.conf"; do
    status=0
    # shellcheck disable=SC2086
    (cd "$dos" && "$wine" "$build/korven.exe" -C "$dos_board" $how KORVEN.CFG \
       >"$dos/screen.txt" 2>&1 </dev/null) || status=$?
    if [ "$status" -ne 0 ]; then
      cat "$dos/screen.txt" >&2
      fail "windows: korven.exe $how"
      continue
    fi
    local name found all_same=1
    for name in TIMES.ANS TIMES.TXT TIMES.RIP; do
      found=$(find "$dos/c/Bbs" -maxdepth 1 -iname "$name")
      if [ "$(wc -l <<<"$found")" -ne 1 ] || [ -z "$found" ]; then
        fail "windows, $how: not one file $name in C:\\BBS, but: $(echo $found)"
        all_same=0
      elif ! cmp "$out/native-example/$name" "$found"; then
        fail "windows, $how: $name differs from the native build's"
        all_same=0
      fi
    done
    [ "$all_same" -eq 0 ] ||
      echo "windows, $how: C:\\BBS\\TIMES.* one file each, byte for byte as the native build's"
  done
  local dos_left
  dos_left=$(cd "$dos/c/Bbs" && ls -A | grep -vixE 'korven|callers\.log|times\.(ans|txt|rip)' || true)
  [ -z "$dos_left" ] || fail "windows: files left beside the DOS path bulletins: $dos_left"
  # The system's reason for a folder -C cannot enter, in the words of the POSIX build (its line
  # ended in CR LF).
  local answer
  answer=$(cd "$dos" && "$wine" "$build/korven.exe" -C missing KORVEN.CFG 2>&1 </dev/null || true)
  [ "$answer" = "korven: cannot change to directory 'missing': No such file or directory"$'\r' ] ||
    fail "windows: -C missing answered: $answer"
  answer=$(cd "$dos" && "$wine" "$build/korven.exe" -C dosbox.conf KORVEN.CFG 2>&1 </dev/null || true)
  [ "$answer" = "korven: cannot change to directory 'dosbox.conf': Not a directory"$'\r' ] ||
    fail "windows: -C on a file answered: $answer"

  echo "== windows: the benchmark log"
  benchmark_as_native windows "$wine" "$build/korven.exe"

  echo "== windows: ZIP"
  rm -f "$build"/korven-*.zip
  (cd "$build" && cpack -G ZIP >/dev/null) || { fail "windows: cpack -G ZIP"; return; }
  local zip
  zip=$(ls "$build"/korven-*-win64.zip 2>/dev/null | head -1)
  [ -n "$zip" ] || { fail "windows: cpack made no korven-*-win64.zip"; return; }
  mkdir "$scratch/zip" && (cd "$scratch/zip" && cmake -E tar xf "$zip")
  zip_holds_the_sysops_folder "$scratch/zip" "$(basename "$zip")"
}

# What a ZIP unzipped to folder must hold at its top (unzipped to C:\korven, README's
# C:\korven\korven.exe), and the task script's nightly task.
zip_holds_the_sysops_folder() {  # folder, name of the ZIP
  local file
  for file in korven.exe README.md LICENSE examples/KORVEN.CFG examples/KORVEN.COL \
              examples/CALLERS.LOG examples/korven-task.cmd; do
    [ -s "$1/$file" ] || fail "windows: no $file at the top of $2"
  done
  grep -q '^schtasks /create /sc daily /st %KORVEN_AT% /tn korven /ru .* /np ' \
       "$1/examples/korven-task.cmd" ||
    fail "windows: the task script does not create a nightly task that runs when no one is logged on"
  echo "$2: korven.exe, README.md, LICENSE, examples with the task script, at its top"
}

# Windows as a sysop meets it, on the build of windows_target under wine.
windows_sysop() {
  local exe=$out/windows/korven.exe answer
  [ -x "$exe" ] || { fail "windows (sysop): no korven.exe built"; return; }
  wine_prefix
  echo "== windows: -h and /? show the help with Windows examples, in CR LF"
  "$wine" "$exe" --help >"$scratch/help.txt" 2>&1 </dev/null || fail "windows: --help failed"
  grep -q 'schtasks /create ' "$scratch/help.txt" || fail "windows: the help shows no schtasks line"
  [ "$(grep -c $'\r$' "$scratch/help.txt")" -eq "$(wc -l <"$scratch/help.txt")" ] ||
    fail "windows: a line of the help does not end in CR LF"
  for answer in -h '/?'; do
    cmp "$scratch/help.txt" <("$wine" "$exe" "$answer" 2>&1 </dev/null) ||
      fail "windows: korven.exe $answer does not show the help"
  done
  echo "windows: -h and /? show --help's text, every line in CR LF"

  echo "== windows: a Unicode command line"
  # wine gives the programs the command line from this locale's UTF-8 as UTF-16; its ANSI code
  # page (1252) has no Cyrillic, which the C runtime's argv would turn into '?'.
  local unicode=$scratch/windows-unicode
  rm -rf "$unicode" && mkdir -p "$unicode/Доска"
  cp "$root"/examples/KORVEN.CFG "$root"/examples/KORVEN.COL "$root"/examples/CALLERS.LOG "$unicode/Доска/"
  if (cd "$unicode" && LC_ALL=C.UTF-8 "$wine" "$exe" -C "Z:${unicode//\//\\}\\Доска" KORVEN.CFG \
        >"$unicode/Доска/screen.txt" 2>&1 </dev/null); then
    same_as_native "$unicode/Доска" "windows, -C Z:\\...\\Доска" || true
  else
    cat "$unicode/Доска/screen.txt" >&2
    fail "windows: korven.exe -C on a folder of Cyrillic name"
  fi
  cp "$unicode/Доска/KORVEN.CFG" "$unicode/Доска/Настройки.CFG"
  rm -f "$unicode"/Доска/TIMES.*
  if (cd "$unicode/Доска" && LC_ALL=C.UTF-8 "$wine" "$exe" Настройки.CFG >screen.txt 2>&1 </dev/null); then
    same_as_native "$unicode/Доска" "windows, settings file Настройки.CFG" || true
  else
    cat "$unicode/Доска/screen.txt" >&2
    fail "windows: korven.exe on a settings file of Cyrillic name"
  fi

  echo "== windows: settings files saved by Notepad"
  local notepad=$scratch/windows-notepad
  rm -rf "$notepad" && mkdir -p "$notepad"
  cp "$root"/examples/KORVEN.COL "$root"/examples/CALLERS.LOG "$notepad/"
  { printf '\xEF\xBB\xBF'; cat "$root/examples/KORVEN.CFG"; } >"$notepad/KORVEN.CFG"
  { printf '\xEF\xBB\xBF'; cat "$root/examples/KORVEN.COL"; } >"$notepad/KORVEN.COL"
  if run_in "$notepad" KORVEN.CFG "$wine" "$exe"; then
    same_as_native "$notepad" "windows, KORVEN.CFG and KORVEN.COL as UTF-8 with BOM" || true
  else
    fail "windows: korven.exe on settings saved as UTF-8 with BOM"
  fi
  rm -f "$notepad"/TIMES.*
  iconv -f CP437 -t UTF-16 "$root/examples/KORVEN.CFG" >"$notepad/KORVEN.CFG"
  local status=0
  (cd "$notepad" && "$wine" "$exe" KORVEN.CFG >screen.txt 2>&1 </dev/null) || status=$?
  if [ "$status" -ne 1 ] || ! grep -q 'KORVEN.CFG file: it is UTF-16 text, save it as ANSI' "$notepad/screen.txt" ||
     ls "$notepad"/TIMES.* >/dev/null 2>&1; then
    cat "$notepad/screen.txt" >&2
    fail "windows: a settings file saved as UTF-16 gave exit code $status, not the refusal"
  else
    echo "windows: UTF-8 with BOM read as the native build reads the plain files; UTF-16 refused, exit 1, no bulletin"
  fi

  windows_task_script
  windows_zip_as_readme_says
}

# The task script under wine's cmd, its settings given in the environment: a DOSBox board's
# night, then a night whose DOSBox configuration is gone.
windows_task_script() {
  echo "== windows: the task script on a board in DOSBox"
  local task=$scratch/windows-task status
  rm -rf "$task" && mkdir -p "$task/c/Bbs/Korven"
  cp "$root"/examples/CALLERS.LOG "$task/c/Bbs/callers.log"
  cp "$root"/examples/KORVEN.COL "$task/c/Bbs/Korven/korven.col"
  printf 'Example Board\r\nC:\\BBS\\CALLERS.LOG\r\nC:\\BBS\\TIMES.ANS\r\nC:\\BBS\\TIMES.TXT\r\nC:\\BBS\\TIMES.RIP\r\nN\r\n' \
         >"$task/c/Bbs/Korven/KORVEN.CFG"
  local host="Z:${task//\//\\}"
  printf '[autoexec]\r\nmount c %s\\c\r\nc:\r\n' "$host" >"$task/dosbox.conf"
  night() {  # DOSBox configuration
    (cd "$task" && KORVEN_EXE="Z:${out//\//\\}\\windows\\korven.exe" KORVEN_BOARD="$host\\c\\Bbs\\Korven" \
       KORVEN_OPTIONS="--dosbox $1" KORVEN_LOG="$host\\task.log" \
       "$wine" cmd /c "Z:${root//\//\\}\\examples\\windows\\korven-task.cmd" </dev/null >/dev/null 2>&1)
  }
  status=0
  night "$host\\dosbox.conf" || status=$?
  if [ "$status" -ne 0 ] || ! same_bulletins "$out/native-example" "$task/c/Bbs" "windows, the task script"; then
    cat "$task/task.log" >&2 2>/dev/null
    fail "windows: the task script's night ended with $status"
  fi
  grep -q 'Processing Caller #1777' "$task/task.log" && [ "$(tail -1 "$task/task.log")" = $'==== exit code 0\r' ] ||
    fail "windows: the task log holds no screen or exit code 0 of the night"
  status=0
  night "$host\\gone.conf" || status=$?
  [ "$status" -eq 1 ] && [ "$(tail -1 "$task/task.log")" = $'==== exit code 1\r' ] &&
    grep -q "cannot read DOSBox configuration" "$task/task.log" ||
    fail "windows: a failed night gave $status and no exit code 1 in the task log"
  echo "windows: the task script made the board's bulletins and logged each night's screen and exit code"
}

# README's build of the ZIP: Release, no tests, on a machine without GoogleTest's sources.
windows_zip_as_readme_says() {
  echo "== windows: the ZIP as README builds it, without GoogleTest"
  local build=$out/windows-readme
  rm -rf "$build"
  if ! cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" \
         -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS=OFF -DKORVEN_GOOGLETEST_SOURCE="$scratch/no-googletest" \
         >"$scratch/readme-configure.log" 2>&1; then
    cat "$scratch/readme-configure.log" >&2
    fail "windows: README's build needs GoogleTest"
    return
  fi
  build_quietly "$build" korven || { fail "windows: README's build"; return; }
  (cd "$build" && cpack >/dev/null) || { fail "windows: README's cpack"; return; }
  local zip
  zip=$(ls "$build"/korven-*-win64.zip 2>/dev/null | head -1)
  [ -n "$zip" ] || { fail "windows: README's cpack made no korven-*-win64.zip"; return; }
  mkdir -p "$scratch/readme-zip" && (cd "$scratch/readme-zip" && cmake -E tar xf "$zip")
  zip_holds_the_sysops_folder "$scratch/readme-zip" "$(basename "$zip") as README builds it"
}

# ---- The scan's vector instructions ------------------------------------------------------
# The bytes of the log are classified by map_blocks_native, built for the target's own vector
# unit. Per target: the prefix of its binutils and an instruction of that unit the function must
# hold (a byte compare on vector registers). Another target is one more row and one more call.
declare -A vector_binutils=([aarch64]=aarch64-linux-gnu [armhf]=arm-linux-gnueabihf
                           [s390x]=s390x-linux-gnu)
declare -A vector_compare=([aarch64]='cmeq[[:space:]]+v[0-9]+\.16b' [armhf]='vceq\.i8[[:space:]]+q[0-9]+'
                          [s390x]='vceqb[[:space:]]')
vector_scan_check() {  # target (a row above), its korven
  local target=$1 binary=$2 tools=${vector_binutils[$1]} symbol listing found
  # awk reads nm's whole listing: leaving early would end nm by SIGPIPE, which pipefail and set -e
  # turn into the end of this script.
  symbol=$("$tools-nm" "$binary" | awk '/ [Tt] .*map_blocks_native/ && !found {print $3; found = 1}')
  [ -n "$symbol" ] || { fail "$target: no map_blocks_native in $binary"; return; }
  listing=$("$tools-objdump" -d --no-show-raw-insn --disassemble="$symbol" "$binary") ||
    { fail "$target: $tools-objdump cannot disassemble $binary"; return; }
  found=$(grep -cE "${vector_compare[$target]}" <<<"$listing" || true)
  if [ "$found" -eq 0 ]; then
    fail "$target: map_blocks_native holds no vector byte compare (${vector_compare[$target]})"
  else
    echo "$target: map_blocks_native classifies with vector instructions ($found byte compares)"
  fi
}
# ---- end of the scan's vector instructions -----------------------------------------------

started=$SECONDS
linux_target aarch64 arm64 1
linux_target arm armhf 1 arm-linux-gnueabihf
linux_target s390x s390x 0
vector_scan_check aarch64 "$out/aarch64/korven"
vector_scan_check armhf "$out/arm/korven"
vector_scan_check s390x "$out/s390x/korven"
windows_target
windows_sysop
echo "== cross builds done in $((SECONDS - started)) s"
if [ "${#gaps[@]}" -gt 0 ]; then
  printf '!!!! known gaps, not tested:\n' >&2
  printf '!!!!   %s\n' "${gaps[@]}" >&2
fi
if [ "${#failures[@]}" -gt 0 ]; then
  printf 'cross test FAILED:\n' >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "== all cross tests passed"
