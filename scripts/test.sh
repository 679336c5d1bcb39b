#!/usr/bin/env bash
# Installs whatever the tests need and is missing (Debian packages), then builds and runs the
# whole test suite, with warnings as errors: plainly, under AddressSanitizer +
# UndefinedBehaviorSanitizer, a smoke run of the benchmark tools, a check that the expected
# bulletins are what their composing script writes, the web page in headless chromium, the fuzz
# targets for a bounded time, the end-to-end run under valgrind, and the Debian package.
#   scripts/test.sh          everything
#   scripts/test.sh --quick  the two builds and their tests, the benchmark tools, the
#                            expected bulletins and, where chromium and tidy are installed, the
#                            web page in a browser (installs nothing that only the rest needs)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
quick=0
[ "${1:-}" = "--quick" ] && quick=1
jobs=$(nproc)
# shellcheck disable=SC1091  # checked on its own
source "$root/scripts/steps.sh"

packages=(cmake g++ make pkg-config libgtest-dev libvterm-dev python3 dosbox)
if [ "$quick" -eq 0 ]; then
  # libclang-rt-dev is the libFuzzer runtime of Debian's default clang, whatever its version.
  packages+=(clang libclang-rt-dev valgrind dpkg-dev file man-db groff-base lintian shellcheck)
  # The web page's browser test: headless chromium, the HTML validator, and npm for axe-core
  # (Debian's, where no other npm is there: NodeSource's nodejs brings its own).
  packages+=(chromium tidy)
  command -v npm >/dev/null || packages+=(npm)
fi
bash "$root/scripts/install_missing.sh" "${packages[@]}"

if [ "$quick" -eq 0 ]; then
  step "shellcheck"
  # Every shell script of the tree, told by its first line: those the tests run and the rest.
  scripts=()
  while IFS= read -r -d '' file; do
    head -n 1 "$file" | grep -qE '^#!.*\b(ba|da)?sh\b' && scripts+=("$file")
  done < <(find "$root" \( -path "$root/build" -o -path "$root/.git" \) -prune -o -type f -print0 |
           sort -z)
  shellcheck "${scripts[@]}"
  echo "${#scripts[@]} scripts, no shellcheck finding"
fi

run_suite() {  # build folder, extra cmake arguments...
  local build=$1
  shift
  step "build $build $*"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKORVEN_WERROR=ON "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  step "tests $build"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300
}

run_suite "$root/build/test"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite "$root/build/test-asan" -DKORVEN_SANITIZE=ON

step "benchmark tools"
cmake --build "$root/build/test" --target bench_tools -j"$jobs"
bash bench/smoke_test.sh "$root/build/test"

step "expected bulletins"
composed=$(mktemp -d "${TMPDIR:-/tmp}/korven-composed-XXXXXX")
trap 'rm -rf "$composed"' EXIT
python3 tests/data/bulletin/compose_expected.py "$composed"
expected=0
for file in "$composed"/*; do
  cmp "$file" "tests/data/bulletin/$(basename "$file")" || expected=1
done
for file in tests/data/bulletin/*.ans tests/data/bulletin/*.txt tests/data/bulletin/*.rip tests/data/bulletin/*.htm; do
  [ -e "$composed/$(basename "$file")" ] || { echo "nothing composes $file"; expected=1; }
done
[ "$expected" -eq 0 ] || { echo "expected bulletins differ from compose_expected.py's"; exit 1; }
composed_files=("$composed"/*)
echo "all ${#composed_files[@]} expected bulletins are what compose_expected.py writes"

# The web page of --html, validated by tidy and opened in headless chromium. --quick runs it
# where both are installed and skips it, saying so, where not; in CI (CI set) it must run.
step "web page in a browser"
# axe-core, the pinned package of tests/html_page/package-lock.json, installed into its
# node_modules (ignored by git) once, and again when the lock changes.
installed=tests/html_page/node_modules/.package-lock.json
if command -v npm >/dev/null &&
   { [ ! -e "$installed" ] || [ tests/html_page/package-lock.json -nt "$installed" ]; }; then
  npm ci --prefix tests/html_page --no-audit --no-fund --loglevel=error >/dev/null
fi
browser=0
python3 tests/html_page/browser_test.py "$root/build/test/korven" || browser=$?
[ "$browser" -eq 0 ] || [ "$browser" -eq 77 ] || exit 1

if [ "$quick" -eq 0 ]; then
  # Another POSIX system's stand-ins for Linux's own calls (os/posix_extras_portable.cc): only
  # the tests of the code they change, the platform's, the commit's and the runs on the disk.
  step "POSIX stand-ins"
  fallbacks="$root/build/test-fallbacks"
  cmake -S "$root" -B "$fallbacks" -DCMAKE_BUILD_TYPE=Debug -DKORVEN_WERROR=ON \
        -DKORVEN_POSIX_FALLBACKS=ON >/dev/null
  cmake --build "$fallbacks" -j"$jobs" --target korven platform_tests commit_tests end_to_end_tests
  # The test programs not built here are listed as *_NOT_BUILT; the layers and DOSBox's
  # differential test do not depend on the stand-ins.
  ctest --test-dir "$fallbacks" --output-on-failure -j"$jobs" --timeout 300 \
        -E '_NOT_BUILT$|^layers_check$|^dosbox_differential$'
  step "fuzz targets"
  bash tests/fuzz_run.sh "${KORVEN_FUZZ_SECONDS:-60}"
  step "valgrind"
  bash tests/valgrind_run.sh "$root/build/test"
  step "Debian package"
  bash tests/package_test.sh
  step "cross builds"
  bash scripts/cross_test.sh
fi
step_done
echo "== all tests passed in $SECONDS s"
