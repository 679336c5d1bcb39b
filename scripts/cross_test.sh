#!/usr/bin/env bash
# Installs whatever the cross builds need and is missing (Debian packages), then builds korven and
# its tests for other systems and runs them there:
#   aarch64 and s390x Linux: the unit tests and the bundled example under qemu-user, the example's
#     bulletins and screen compared byte for byte with a native build; the arm64 Debian package;
#   64-bit Windows (mingw-w64): whatever builds today, its tests under wine in a throwaway prefix,
#     the ZIP. What does not build for Windows yet is listed below (windows_gaps) and reported
#     loudly; any other failure fails the run.
#   scripts/cross_test.sh [BUILD_FOLDER]     (default build/cross)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/cross}
jobs=$(nproc)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

packages=(cmake make pkg-config googletest dpkg-dev file binutils-mingw-w64-x86-64
          g++-mingw-w64-x86-64-posix wine64 qemu-user-static g++-aarch64-linux-gnu
          g++-s390x-linux-gnu libc6-dev-arm64-cross libc6-dev-s390x-cross)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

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

# Runs a korven (with its emulator, if any: the command's words) on a fresh copy of the example;
# the folder then holds its bulletins and screen.txt, everything it wrote to standard output.
run_example() {  # folder, command...
  local folder=$1
  shift
  rm -rf "$folder" && mkdir -p "$folder"
  cp "$root"/examples/KORVEN.CFG "$root"/examples/KORVEN.COL "$root"/examples/CALLERS.LOG "$folder/"
  local status=0
  (cd "$folder" && "$@" KORVEN.CFG >screen.txt 2>&1 </dev/null) || status=$?
  [ "$status" -eq 0 ] || { cat "$folder/screen.txt" >&2; return "$status"; }
}
same_as_native() {  # folder of a run_example, what ran
  local file
  for file in TIMES.ANS TIMES.TXT TIMES.RIP screen.txt; do
    cmp "$out/native-example/$file" "$1/$file" ||
      { fail "$2: $file differs from the native build's"; return 1; }
  done
  echo "$2: bulletins and screen byte for byte as the native build's"
}

echo "== native build (the reference for the example runs)"
cmake -S "$root" -B "$out/native" -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS=OFF >/dev/null
build_quietly "$out/native" korven
run_example "$out/native-example" "$out/native/korven"

linux_target() {  # processor (aarch64, s390x), Debian architecture, package it (0/1)
  local cpu=$1 arch=$2 package=$3 build=$out/$1
  local toolchain=$root/cmake/toolchain-$cpu-linux-gnu.cmake qemu=qemu-$cpu-static
  echo "== $cpu: build"
  target_packages "$arch"
  PKG_CONFIG_SYSROOT_DIR=$out/target-packages/$arch \
  PKG_CONFIG_LIBDIR=$out/target-packages/$arch/usr/lib/$cpu-linux-gnu/pkgconfig \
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
      for file in usr/share/man/man1/korven.1 usr/share/doc/korven/examples/KORVEN.CFG \
                  usr/share/doc/korven/examples/KORVEN.COL usr/share/doc/korven/examples/CALLERS.LOG; do
        [ -s "$scratch/$arch-root/$file" ] || fail "$cpu: no $file in $deb"
      done
      korven=$scratch/$arch-root/usr/bin/korven
      file "$korven" | grep -q "$(file -b "$build/korven" | cut -d, -f2)" ||
        fail "$cpu: usr/bin/korven in $deb is not an $cpu program"
      echo "$(basename "$deb"): Architecture $arch, the packaged korven runs below"
    fi
  fi

  echo "== $cpu: the example under $qemu"
  if run_example "$scratch/$cpu-example" "$qemu" "$korven"; then
    same_as_native "$scratch/$cpu-example" "$cpu" || true
  else
    fail "$cpu: korven failed on the example"
  fi
}

# What does not build for Windows yet; each is tried, and its failure is reported as a gap.
# Until src/platform has a Windows realisation: POSIX calls in bulletin_file.cc, console.cc,
# text_input.cc (and size_t conversions that are narrowing where long is 32 bits).
# src/run/run.cc: sigaction and unistd.h. Everything linking them waits too: korven.exe and
# every test program. The tests' support library needs pty.h (program_run.cc) and libvterm
# (terminal_screen.cc, and tests/CMakeLists.txt requires it at configure time); the unit test
# programs all link that library.
windows_gaps=(korven_platform korven_run korven korven_test_support
              platform_tests analysis_tests colour_tests bulletin_tests run_tests end_to_end_tests)
# ctest names of tests that cannot run under wine (those on a pseudo-terminal), as a regex.
windows_not_under_wine='^end_to_end_tests_NOT_BUILT$'

wine_prefix() {  # a clean prefix for this run, made when the first program is to run
  [ -n "${WINEPREFIX:-}" ] && return
  export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  local started=$SECONDS
  "$wine" wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  echo "wine prefix $WINEPREFIX ready in $((SECONDS - started)) s"
}

windows_target() {
  local build=$out/windows
  wine=$(command -v /usr/lib/wine/wine64 wine64 wine | head -1)
  echo "== windows: build"
  local tests=ON
  if ! cmake -S "$root" -B "$build" -G "Unix Makefiles" \
         -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" \
         -DKORVEN_TESTS=ON >"$scratch/windows-configure.log" 2>&1; then
    if grep -q "'vterm'.*not found" "$scratch/windows-configure.log"; then
      gap "windows: the tests are not configured (tests/CMakeLists.txt requires libvterm, which has no mingw-w64 build)"
      tests=OFF
      cmake -S "$root" -B "$build" -DKORVEN_TESTS=OFF \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" >/dev/null
    else
      cat "$scratch/windows-configure.log" >&2
      fail "windows: cmake configure"
      return
    fi
  fi
  # The portable subsystems on their own (/fast: without building korven_platform first).
  local target
  for target in korven_analysis korven_colour korven_bulletin gtest gtest_main; do
    cmake --build "$build" -j"$jobs" --target "$target/fast" >"$scratch/windows-$target.log" 2>&1 ||
      { cat "$scratch/windows-$target.log" >&2; fail "windows: $target does not build"; }
  done
  echo "korven_analysis korven_colour korven_bulletin and GoogleTest build for Windows"

  # A library is tried on its own sources (/fast), so each gap shows its own errors; a program
  # shows the errors of what it links, once.
  local built=() defined errors
  defined=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. //p')
  : >"$scratch/windows-errors-shown"
  for target in "${windows_gaps[@]}"; do
    grep -qx "$target" <<<"$defined" || continue
    local try=$target
    [[ "$target" == *_tests || "$target" == korven ]] || try=$target/fast
    if cmake --build "$build" -j"$jobs" --target "$try" >"$scratch/windows-$target.log" 2>&1; then
      echo "windows: $target builds now: take it off windows_gaps in scripts/cross_test.sh"
      built+=("$target")
    else
      errors=$(grep -E 'error|undefined reference' "$scratch/windows-$target.log" | sort -u |
               grep -vxF -f "$scratch/windows-errors-shown" | head -30 || true)
      printf '%s\n' "$errors" >>"$scratch/windows-errors-shown"
      gap "windows: $target does not build yet" "${errors:-(only the errors shown above)}"
    fi
  done

  if [ "$tests" = ON ] && [ "${#built[@]}" -gt 0 ]; then
    wine_prefix
    echo "== windows: tests under wine"
    ctest --test-dir "$build" -j"$jobs" --timeout 300 --output-on-failure \
          -E "$windows_not_under_wine|_NOT_BUILT\$" || fail "windows: tests under wine"
  fi

  [ -f "$build/korven.exe" ] || return 0
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$build/korven.exe" | sed -n 's/^\s*DLL Name: //p')
  if grep -viqE '^(kernel32|msvcrt|advapi32|user32|shell32|ws2_32|bcrypt|ntdll)\.dll$' <<<"$dlls"; then
    fail "windows: korven.exe needs DLLs beyond the system's: $(echo $dlls)"
  fi
  wine_prefix
  echo "== windows: the example under wine, twice (the second run replaces the bulletins)"
  local example=$scratch/windows-example
  if run_example "$example" "$wine" "$build/korven.exe" && same_as_native "$example" windows; then
    local status=0
    (cd "$example" && "$wine" "$build/korven.exe" KORVEN.CFG >screen.txt 2>&1 </dev/null) || status=$?
    [ "$status" -eq 0 ] || fail "windows: the second run on the example ended with $status"
    same_as_native "$example" "windows, second run" || true
  else
    fail "windows: korven.exe on the example"
  fi

  echo "== windows: ZIP"
  rm -f "$build"/korven-*.zip
  (cd "$build" && cpack -G ZIP >/dev/null) || { fail "windows: cpack -G ZIP"; return; }
  local zip
  zip=$(ls "$build"/korven-*-win64.zip 2>/dev/null | head -1)
  [ -n "$zip" ] || { fail "windows: cpack made no korven-*-win64.zip"; return; }
  mkdir "$scratch/zip" && (cd "$scratch/zip" && cmake -E tar xf "$zip")
  local top=("$scratch"/zip/*)
  for file in korven.exe README.md examples/KORVEN.CFG examples/KORVEN.COL examples/CALLERS.LOG \
              examples/korven-task.cmd; do
    [ -s "${top[0]}/$file" ] || fail "windows: no $file in $(basename "$zip")"
  done
  grep -q 'schtasks /create /sc daily /st 04:15 /tn korven /tr ' "${top[0]}/examples/korven-task.cmd" ||
    fail "windows: the scheduled task example does not create the nightly task"
  echo "$(basename "$zip"): korven.exe, README.md, examples with the scheduled task"
}

started=$SECONDS
linux_target aarch64 arm64 1
linux_target s390x s390x 0
windows_target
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
