#!/usr/bin/env bash
# Installs whatever the tests need and is missing (Debian packages), then builds and runs the
# whole test suite: plainly, under AddressSanitizer + UndefinedBehaviorSanitizer, the fuzz
# targets for a bounded time, the end-to-end run under valgrind, and the Debian package.
#   scripts/test.sh          everything
#   scripts/test.sh --quick  the two builds and their tests only
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
quick=0
[ "${1:-}" = "--quick" ] && quick=1
jobs=$(nproc)

packages=(cmake g++ make pkg-config libgtest-dev libvterm-dev clang libclang-rt-14-dev valgrind
          dpkg-dev file man-db groff-base)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

run_suite() {  # build folder, extra cmake arguments...
  local build=$1
  shift
  echo "== build $build $*"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  echo "== tests $build"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300
}

run_suite "$root/build/test"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite "$root/build/test-asan" -DKORVEN_SANITIZE=ON

if [ "$quick" -eq 0 ]; then
  echo "== fuzz targets"
  bash tests/fuzz_run.sh "${KORVEN_FUZZ_SECONDS:-60}"
  echo "== valgrind"
  bash tests/valgrind_run.sh "$root/build/test"
  echo "== Debian package"
  bash tests/package_test.sh
  bash scripts/cross_test.sh
fi
echo "== all tests passed"
