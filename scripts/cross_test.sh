#!/usr/bin/env bash
# Installs whatever the cross builds need and is missing (Debian packages), then builds korven and
# its tests for other systems and runs them there:
#   each Linux target of linux_targets below (aarch64, armhf, s390x; a new one is a line there):
#     the unit tests, the bundled example and a generated benchmark log large enough to be
#     scanned in parallel, under qemu-user, the bulletins and screen compared byte for byte with
#     a native build's; the arm64 and armhf Debian packages, which lintian must pass; the scan's
#     classification function disassembled, to hold the target's vector instructions;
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
# shellcheck disable=SC1091  # checked on its own
source "$root/scripts/steps.sh"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# The Linux targets, one a line: the GNU triple (cmake/toolchain-TRIPLE.cmake, the compiler
# g++-TRIPLE), the Debian architecture, qemu-user's name of the processor (the build folder's
# and the messages' name of the target), and "package" where its Debian package is made and its
# packaged korven is the one run.
linux_targets=(
  "aarch64-linux-gnu arm64 aarch64 package"
  "arm-linux-gnueabihf armhf arm package"
  "s390x-linux-gnu s390x s390x"
)

packages=(cmake make pkg-config googletest dpkg-dev file binutils-mingw-w64-x86-64
          g++-mingw-w64-x86-64-posix wine wine64 qemu-user-static lintian)
for target in "${linux_targets[@]}"; do
  read -r triple arch _ <<<"$target"
  packages+=("g++-$triple" "libc6-dev-$arch-cross")
done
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
  local deb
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
as_on() {  # what ran, file of a native run
  if [[ $1 == windows* && $2 == */screen.txt ]]; then sed 's/$/\r/' "$2"; else cat "$2"; fi
}

# The one comparison of a run with the native build's: each named file of folder, byte for byte
# as the reference folder's. With --any-case a name is matched without regard to case, as korven
# matches a DOS path, and must then be one file.
same_files() {  # [--any-case] reference folder, folder, what ran, files...
  local any_case=0
  [ "$1" != --any-case ] || { any_case=1; shift; }
  local reference=$1 folder=$2 what=$3 name found
  shift 3
  for name in "$@"; do
    found=$folder/$name
    if [ "$any_case" -eq 1 ]; then
      found=$(find "$folder" -maxdepth 1 -iname "$name")
      if [ -z "$found" ] || [ "$(wc -l <<<"$found")" -ne 1 ]; then
        fail "$what: not one file $name, but: $(tr '\n' ' ' <<<"$found")"
        return 1
      fi
    fi
    cmp <(as_on "$what" "$reference/$name") "$found" ||
      { fail "$what: $name differs from the native build's"; return 1; }
  done
  echo "$what: $* byte for byte as the native build's"
}
bulletins=(TIMES.ANS TIMES.TXT TIMES.RIP)
# The week bulletins, which the runs on the example and on the benchmark log write as well.
week_bulletins=(WEEK.ANS WEEK.TXT)
week_options=(--week-ansi WEEK.ANS --week-text WEEK.TXT)
same_as_native() {  # folder of a run_example, what ran
  same_files "$out/native-example" "$1" "$2" "${bulletins[@]}" screen.txt
}

# The Release build of the build machine, the reference of every comparison. It is the one
# tests/package_test.sh and examples/run.sh build too (the same folder and settings), so that a
# full test run compiles it once.
native=${KORVEN_NATIVE_BUILD:-$root/build/release}
native_reference() {
  step "native build in $native (the reference)"
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS=OFF >/dev/null
  build_quietly "$native" korven generate_log
  run_example "$out/native-example" "$native/korven" "${week_options[@]}"
}

# A generated log above the size from which korven scans a log in parallel ranges (32 MiB), so
# that the positioned reads of several threads run on each target; made once, with the native
# build's bulletins and screen on it as the reference.
bench=$scratch/bench
benchmark_log() {
  [ -f "$bench/native/screen.txt" ] && return
  rm -rf "$bench" && mkdir -p "$bench/native"
  "$native/bench/generate_log" --seed 7 --records 270000 --output "$bench/CALLERS.LOG"
  [ "$(stat -c %s "$bench/CALLERS.LOG")" -ge $((36 << 20)) ] ||
    fail "the benchmark log is below 36 MiB: it may be scanned in one range only"
  run_on_benchmark native "$native/korven" "${week_options[@]}" ||
    fail "native korven on the benchmark log"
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
  local target=$1 started=$SECONDS
  benchmark_log
  run_on_benchmark "$@" "${week_options[@]}" ||
    { fail "$target: korven failed on the benchmark log"; return; }
  same_files "$bench/native" "$bench/$target" \
             "$target, the $(du -h "$bench/CALLERS.LOG" | cut -f1) benchmark log ($((SECONDS - started)) s)" \
             "${bulletins[@]}" "${week_bulletins[@]}" screen.txt || true
}

# A target's example and benchmark log, each compared with the native build's.
example_and_benchmark() {  # target, command...
  local target=$1
  shift
  step "$target: the example"
  if run_example "$scratch/$target-example" "$@" "${week_options[@]}"; then
    same_as_native "$scratch/$target-example" "$target" || true
    same_files "$out/native-example" "$scratch/$target-example" "$target" \
               "${week_bulletins[@]}" || true
  else
    fail "$target: korven failed on the example"
  fi
  step "$target: the benchmark log"
  benchmark_as_native "$target" "$@"
}

# How every cross build is made. Optimised at -O1 without debug information: it builds in 60 %
# of the compiler time of -O2 -g, and what the cross runs test (byte order, the system's calls,
# the same bytes as the native build) does not hang on the optimisation level; the native builds
# test -O2 and the sanitizers. The package rules do not build "all" first (cpack would build
# the end-to-end tests, which a Linux target does not run).
cross_settings=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG"
                -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON)

linux_build() {  # GNU triple, Debian architecture, processor
  local triple=$1 arch=$2 cpu=$3 build=$out/$3
  step "$cpu: build"
  target_packages "$arch"
  PKG_CONFIG_SYSROOT_DIR=$out/target-packages/$arch \
  PKG_CONFIG_LIBDIR=$out/target-packages/$arch/usr/lib/$triple/pkgconfig \
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$triple.cmake" \
          "${cross_settings[@]}" >/dev/null
  local unit_tests
  unit_tests=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(.*_tests\)$/\1/p' |
               grep -vx end_to_end_tests)
  # shellcheck disable=SC2086  # one word a target
  build_quietly "$build" korven $unit_tests || { fail "$cpu: the build"; return 1; }
  file "$build/korven" | grep -q "statically linked" || fail "$cpu: korven is not statically linked"

  # The end-to-end tests start korven by fork and exec, which qemu-user does not follow into a
  # program of another architecture (that needs binfmt_misc); the example run stands for them.
  step "$cpu: unit tests under qemu-$cpu-static ($(echo "$unit_tests" | tr '\n' ' '))"
  rm -f "$build/tests/end_to_end_tests"
  ctest --test-dir "$build" -j"$jobs" --timeout 300 --output-on-failure \
        -E '^end_to_end_tests_NOT_BUILT$' || fail "$cpu: unit tests under qemu-$cpu-static"
}

# Makes the target's Debian package and unpacks it under $scratch/ARCH-root; false when there is
# no sound package.
linux_package() {  # Debian architecture, processor
  local arch=$1 cpu=$2 build=$out/$2 deb file
  step "$cpu: Debian package"
  rm -f "$build"/korven_*.deb
  (cd "$build" && cpack -G DEB >/dev/null) || { fail "$cpu: cpack -G DEB"; return 1; }
  deb=$(find "$build" -maxdepth 1 -name "korven_*_$arch.deb" | head -1)
  [ -n "$deb" ] || { fail "$cpu: cpack made no korven_*_$arch.deb"; return 1; }
  [ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] ||
    fail "$cpu: $deb says Architecture: $(dpkg-deb --field "$deb" Architecture)"
  [ "$(dpkg-deb --field "$deb" Package)" = korven ] || fail "$cpu: Package is not korven"
  dpkg -x "$deb" "$scratch/$arch-root"
  for file in usr/share/man/man1/korven.1.gz usr/share/doc/korven/copyright \
              usr/share/doc/korven/changelog.gz usr/share/doc/korven/examples/KORVEN.CFG \
              usr/share/doc/korven/examples/KORVEN.COL usr/share/doc/korven/examples/CALLERS.LOG; do
    [ -s "$scratch/$arch-root/$file" ] || fail "$cpu: no $file in $deb"
  done
  file "$scratch/$arch-root/usr/bin/korven" | grep -q "$(file -b "$build/korven" | cut -d, -f2)" ||
    { fail "$cpu: usr/bin/korven in $deb is not an $cpu program"; return 1; }
  lintian --tag-display-limit 0 --fail-on error,warning "$deb" 2>/dev/null ||
    fail "$cpu: lintian finds fault with $(basename "$deb")"
  echo "$(basename "$deb"): Architecture $arch, lintian passes, the packaged korven runs below"
}

linux_target() {  # a line of linux_targets
  local triple=$1 arch=$2 cpu=$3 package=${4:-} korven=$out/$3/korven
  linux_build "$triple" "$arch" "$cpu" || return
  if [ "$package" = package ] && linux_package "$arch" "$cpu"; then
    korven=$scratch/$arch-root/usr/bin/korven
  fi
  example_and_benchmark "$cpu" "qemu-$cpu-static" "$korven"
}

# ctest names of tests that cannot run under wine, as a regex. The tests that need a
# pseudo-terminal, a terminal screen (libvterm) or POSIX calls to set up their files are not
# built for Windows at all; the configure step names them (shown below).
windows_not_under_wine='^$'
windows=$out/windows

# A clean prefix for this run, made when the first program is to run, with one wineserver for
# the whole run: started here, persistent, with the prefix's services (wineboot starts them), and
# stopped by cleanup. Left to itself, wine starts a server with a program and ends it, services
# and all, whenever no Windows program runs for a moment: the next program waits seconds for a
# new server and services, one that starts while the old server ends loses its connection ("wine
# client error:0: recvmsg: Connection reset by peer", a test failed by chance), and services
# started by a test hold its standard output open, so that ctest waits for it until the server
# ends.
wine_prefix() {
  [ -n "${WINEPREFIX:-}" ] && return
  export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  local started=$SECONDS
  mkdir -p "$WINEPREFIX"  # the server starts in it
  wineserver -p
  "$wine" wineboot --init >/dev/null 2>&1 </dev/null || true
  echo "wine prefix $WINEPREFIX ready in $((SECONDS - started)) s"
}

windows_build() {
  step "windows: build"
  if ! cmake -S "$root" -B "$windows" -G "Unix Makefiles" \
         -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" \
         "${cross_settings[@]}" -DKORVEN_TESTS=ON -DKORVEN_WERROR=ON -DKORVEN_WINE="$wine" \
         >"$scratch/windows-configure.log" 2>&1; then
    cat "$scratch/windows-configure.log" >&2
    fail "windows: cmake configure"
    return 1
  fi
  local left_out
  left_out=$(sed -n 's/^-- Tests not built for Windows: //p' "$scratch/windows-configure.log")
  [ -z "$left_out" ] ||
    gap "windows: test files not built (POSIX set-up, pseudo-terminal or libvterm)" \
        "$(tr ' ' '\n' <<<"$left_out")"
  build_quietly "$windows" all || { fail "windows: the build"; return 1; }
  echo "korven.exe and every Windows test program build"
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$windows/korven.exe" | sed -n 's/^\s*DLL Name: //p')
  if grep -viqE '^(kernel32|msvcrt|advapi32|user32|shell32|ws2_32|bcrypt|ntdll)\.dll$' <<<"$dlls"; then
    fail "windows: korven.exe needs DLLs beyond the system's: $(echo "$dlls" | tr '\n' ' ')"
  fi
}

# Whether a test's run in a ctest log (Testing/Temporary/LastTest.log) ended as wine's loader
# now and then ends a test program: at its start, within a second, before GoogleTest ran a test
# (its "[ RUN      ]" line).
loader_fault() {  # LastTest.log, test name
  awk -v name="$2" '
    /^[0-9]+\/[0-9]+ Test: / { line = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", line); here = line == name }
    here && /^\[ RUN / { ran = 1 }
    here && /^Test time = / { seconds = $4; ended = 1 }
    END { exit !(ended && !ran && seconds < 1) }' "$1"
}

# Runs a test that wine's loader ended at its start again, up to three times while it ends so;
# true when it passes.
passes_run_again() {  # test number, test name, log
  local _
  for _ in 1 2 3; do
    ctest --test-dir "$windows" --timeout 300 --output-on-failure -I "$1,$1" >>"$3" 2>&1 &&
      return 0
    loader_fault "$windows/Testing/Temporary/LastTest.log" "$2" || return 1
  done
  return 1
}

windows_tests() {
  wine_prefix
  step "windows: tests under wine"
  # wine's loader now and then ends a test program at its start, after 0.01 s and without a word
  # (once in 20 full runs of 250 tests), which is no fault of korven's: only a test that failed
  # so is run again. One that failed having run (a race that passes when run again among them)
  # fails the run.
  local log=$scratch/windows-ctest.log first=$scratch/windows-first-run
  local number name failed=()
  if ! ctest --test-dir "$windows" -j"$jobs" --timeout 300 --output-on-failure \
         -E "$windows_not_under_wine" >"$log" 2>&1; then
    mkdir -p "$first"
    cp "$windows"/Testing/Temporary/{LastTest.log,LastTestsFailed.log} "$first/" 2>/dev/null ||
      failed+=("(no list of failed tests)")
    while IFS=: read -r number name; do
      if loader_fault "$first/LastTest.log" "$name" && passes_run_again "$number" "$name" "$log"; then
        echo "windows: test #$number $name ended at its start (wine's loader) and passed when run again"
      else
        failed+=("$name")
      fi
    done < <(cat "$first/LastTestsFailed.log" 2>/dev/null)
  fi
  grep -m1 'tests passed' "$log" || true
  if [ "${#failed[@]}" -gt 0 ]; then
    cat "$log" >&2
    fail "windows: tests under wine: ${failed[*]}"
  fi
  local skipped
  skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
  [ -z "$skipped" ] || gap "windows: tests that skipped themselves under wine" "$skipped"
  windows_console_test
}

# wine gives a program a console only when it runs on a terminal, so the test of the lines
# written to a console (which skips itself under ctest) runs again on a pseudo-terminal, its
# result read from its XML report.
windows_console_test() {
  local xml=$scratch/windows-console-test.xml
  script -qec "$(printf '%q ' "$wine" "$windows/tests/platform_tests.exe" \
                 '--gtest_filter=MessageLine.AConsole*' "--gtest_output=xml:Z:${xml//\//\\}")" \
         /dev/null >/dev/null 2>&1 </dev/null || true
  if grep -q 'result="completed"' "$xml" 2>/dev/null && ! grep -q '<failure' "$xml"; then
    echo "windows: a line on standard error shows a path's letters on a console"
  else
    fail "windows: the console test on a pseudo-terminal did not pass (script, $xml)"
  fi
}

windows_example_twice() {
  step "windows: the example again (the second run replaces the bulletins)"
  local example=$scratch/windows-example leftovers
  [ -d "$example" ] || return
  run_in "$example" KORVEN.CFG "$wine" "$windows/korven.exe" "${week_options[@]}" ||
    { fail "windows: the second run on the example"; return; }
  same_as_native "$example" "windows, second run" || true
  same_files "$out/native-example" "$example" "windows, second run" "${week_bulletins[@]}" || true
  leftovers=$(find "$example" -mindepth 1 -maxdepth 1 -printf '%f\n' |
              grep -vxE 'KORVEN\.(CFG|COL)|CALLERS\.LOG|(TIMES|WEEK)\.(ANS|TXT|RIP)|screen\.txt') || true
  [ -z "$leftovers" ] || fail "windows: files left beside the bulletins: $leftovers"
}

windows_backslash_paths() {
  step "windows: a settings file with a drive letter and backslash paths"
  # wine shows the build machine's / as drive Z:.
  local board=$scratch/windows-board dos_board
  rm -rf "$board" && mkdir -p "$board/BBS" "$board/run"
  cp "$root"/examples/CALLERS.LOG "$board/BBS/"
  cp "$root"/examples/KORVEN.COL "$board/run/"
  dos_board="Z:${board//\//\\}\\BBS"
  printf 'Example Board\r\n%s\\CALLERS.LOG\r\n%s\\TIMES.ANS\r\n%s\\times.txt\r\n%s\\Times.Rip\r\nN\r\n' \
         "$dos_board" "$dos_board" "$dos_board" "$dos_board" >"$board/run/KORVEN.CFG"
  run_in "$board/run" KORVEN.CFG "$wine" "$windows/korven.exe" ||
    { fail "windows: korven.exe on a settings file with backslash paths"; return; }
  same_files --any-case "$out/native-example" "$board/BBS" \
             "windows, backslash paths ($dos_board\\)" "${bulletins[@]}" || true
}

windows_dos_paths() {
  step "windows: DOS paths through --drive and --dosbox, with -C"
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
  local how
  for how in "--drive C:=$dos_host" "--dosbox Z:${dos//\//\\}\\dosbox.conf"; do
    # shellcheck disable=SC2086  # the option and its value
    run_in "$dos" KORVEN.CFG "$wine" "$windows/korven.exe" -C "$dos_board" $how ||
      { fail "windows: korven.exe $how"; continue; }
    same_files --any-case "$out/native-example" "$dos/c/Bbs" "windows, $how (C:\\BBS\\)" \
               "${bulletins[@]}" || true
  done
  local dos_left
  dos_left=$(find "$dos/c/Bbs" -mindepth 1 -maxdepth 1 -printf '%f\n' |
             grep -vixE 'korven|callers\.log|times\.(ans|txt|rip)') || true
  [ -z "$dos_left" ] || fail "windows: files left beside the DOS path bulletins: $dos_left"
  # The system's reason for a folder -C cannot enter, in the words of the POSIX build (its line
  # ended in CR LF).
  local answer
  answer=$(cd "$dos" && "$wine" "$windows/korven.exe" -C missing KORVEN.CFG 2>&1 </dev/null) || true
  [ "$answer" = "korven: cannot change to directory 'missing': No such file or directory"$'\r' ] ||
    fail "windows: -C missing answered: $answer"
  answer=$(cd "$dos" && "$wine" "$windows/korven.exe" -C dosbox.conf KORVEN.CFG 2>&1 </dev/null) ||
    true
  [ "$answer" = "korven: cannot change to directory 'dosbox.conf': Not a directory"$'\r' ] ||
    fail "windows: -C on a file answered: $answer"
}

windows_zip() {
  step "windows: ZIP"
  rm -f "$windows"/korven-*.zip
  (cd "$windows" && cpack -G ZIP >/dev/null) || { fail "windows: cpack -G ZIP"; return; }
  local zip
  zip=$(find "$windows" -maxdepth 1 -name 'korven-*-win64.zip' | head -1)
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
  grep -q '^schtasks /create /sc daily /st %KORVEN_AT% /tn "%KORVEN_TASK%" /ru .* /np ' \
       "$1/examples/korven-task.cmd" ||
    fail "windows: the task script does not create a nightly task that runs when no one is logged on"
  echo "$2: korven.exe, README.md, LICENSE, examples with the task script, at its top"
}

# Windows as a sysop meets it, on the build of windows_target under wine.
windows_sysop() {
  local exe=$windows/korven.exe answer
  [ -x "$exe" ] || { fail "windows (sysop): no korven.exe built"; return; }
  wine_prefix
  step "windows: -h and /? show the help with Windows examples, in CR LF"
  "$wine" "$exe" --help >"$scratch/help.txt" 2>&1 </dev/null || fail "windows: --help failed"
  grep -q 'schtasks /create ' "$scratch/help.txt" || fail "windows: the help shows no schtasks line"
  [ "$(grep -c $'\r$' "$scratch/help.txt")" -eq "$(wc -l <"$scratch/help.txt")" ] ||
    fail "windows: a line of the help does not end in CR LF"
  for answer in -h '/?'; do
    cmp "$scratch/help.txt" <("$wine" "$exe" "$answer" 2>&1 </dev/null) ||
      fail "windows: korven.exe $answer does not show the help"
  done
  echo "windows: -h and /? show --help's text, every line in CR LF"

  step "windows: a Unicode command line"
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

  step "windows: settings files saved by Notepad"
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
  # korven writes its banner before it reads a byte: an exit without a byte of output is wine's
  # start that failed (its cause, a random layout, is taken away in windows_loader). Said, and run
  # once more; a second one fails.
  if [ ! -s "$notepad/screen.txt" ]; then
    echo "!!!! windows: wine ran korven.exe on the UTF-16 settings without any output (exit $status): once more"
    status=0
    (cd "$notepad" && "$wine" "$exe" KORVEN.CFG >screen.txt 2>&1 </dev/null) || status=$?
  fi
  if [ "$status" -ne 1 ] || ! grep -q 'KORVEN.CFG file: it is UTF-16, save it as UTF-8' "$notepad/screen.txt" ||
     ls "$notepad"/TIMES.* >/dev/null 2>&1; then
    cat "$notepad/screen.txt" >&2
    fail "windows: a settings file saved as UTF-16 gave exit code $status, not the refusal"
  else
    echo "windows: UTF-8 with BOM read as the native build reads the plain files; UTF-16 refused, exit 1, no bulletin"
  fi

  windows_task_script
  windows_zip_as_readme_says
}

# The task script under wine's cmd (tests/task_script_test.sh): a DOSBox board's nights, board
# folders of umlauts and Cyrillic letters, a held log, a held bulletin tried again.
windows_task_script() {
  step "windows: the task script"
  bash "$root/tests/task_script_test.sh" "$wine" "$windows/korven.exe" "$scratch/windows-task" ||
    fail "windows: the task script (tests/task_script_test.sh)"
}

# README's build of the ZIP: Release, no tests, on a machine without GoogleTest's sources.
windows_zip_as_readme_says() {
  step "windows: the ZIP as README builds it, without GoogleTest"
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
  zip=$(find "$build" -maxdepth 1 -name 'korven-*-win64.zip' | head -1)
  [ -n "$zip" ] || { fail "windows: README's cpack made no korven-*-win64.zip"; return; }
  mkdir -p "$scratch/readme-zip" && (cd "$scratch/readme-zip" && cmake -E tar xf "$zip")
  zip_holds_the_sysops_folder "$scratch/readme-zip" "$(basename "$zip") as README builds it"
}

# wine64 without its preloader (Debian's) maps the shared user data at its fixed address after
# the system has placed the loader's own mappings at random: now and then one is there, and wine
# ends the program at once, exit code 1, saying only "err:virtual:virtual_alloc_first_teb wine:
# failed to map the shared user data: c0000018", which WINEDEBUG=-all hides (seen once in some
# 2,000 starts). Every Windows program here, the tests' too (their emulator), runs through this
# wrapper, without address randomisation.
windows_loader() {
  local loader
  loader=$(command -v /usr/lib/wine/wine64 wine64 wine | head -1)
  wine=$scratch/wine64-fixed-layout
  # shellcheck disable=SC2016  # the wrapper expands them
  printf '#!/bin/sh\nexec setarch "$(uname -m)" -R %q "$@"\n' "$loader" >"$wine"
  chmod +x "$wine"
}

windows_target() {
  windows_loader
  windows_build || return
  windows_tests
  example_and_benchmark windows "$wine" "$windows/korven.exe"
  windows_example_twice
  windows_backslash_paths
  windows_dos_paths
  windows_zip
  windows_sysop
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
native_reference
for target in "${linux_targets[@]}"; do
  # shellcheck disable=SC2086  # the words of a line
  linux_target $target
done
vector_scan_check aarch64 "$out/aarch64/korven"
vector_scan_check armhf "$out/arm/korven"
vector_scan_check s390x "$out/s390x/korven"
windows_target
step_done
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
