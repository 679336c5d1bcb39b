#!/usr/bin/env bash
# Fails on an include that runs up a layer (platform < commit < dos < run, platform < analysis,
# colour < bulletin < run; analysis and colour never include each other), and on the operating
# system reached from portable code: only src/platform/os/ includes a system header or holds a
# foo_posix.cc, foo_linux.cc or foo_windows.cc, only it includes its own headers, and a test that
# includes a system header is a foo_posix_test.cc or foo_windows_test.cc, so that every other
# test builds on every system.
# The layers that compute (analysis, colour, bulletin) do not draw: only run/ reaches the console.
# The test doubles (the memory file system) are tests/support/'s: no product file includes them.
#   tests/layers_check.sh [source folder]
set -uo pipefail
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src}
status=0

# The layers each layer may include.
declare -A allowed=(
  [platform]="platform"
  [commit]="platform commit"
  [dos]="platform commit dos"
  [analysis]="platform analysis"
  [colour]="platform colour"
  [bulletin]="platform analysis colour bulletin"
  [run]="platform commit dos analysis colour bulletin run"
)
os_headers='unistd|fcntl|sys/[a-z_/]+|signal|windows|dirent|termios|pthread|poll|spawn|dlfcn|pwd|grp|io|direct|conio|winsock2?|netinet/[a-z_]+|arpa/[a-z_]+|sched|pty'

complain() {  # file, line number, what
  echo "${1#"$src"/}:$2: $3"
  status=1
}

for layer in "${!allowed[@]}"; do
  for file in "$src/$layer"/*.h "$src/$layer"/*.cc "$src/$layer"/*/*.h "$src/$layer"/*/*.cc; do
    [ -e "$file" ] || continue
    name=${file#"$src"/}
    in_os=0
    [[ $name == platform/os/* ]] && in_os=1
    if [[ $in_os -eq 0 && $name =~ _(posix|windows|linux)\.(cc|h)$ ]]; then
      complain "$file" 1 "a realisation for one system outside platform/os/"
    fi
    while IFS= read -r line; do
      number=${line%%:*}
      text=${line#*:}
      if [[ $file != *_test.cc && $text =~ \"tests/ ]]; then
        complain "$file" "$number" "the product includes a test's helper: $text"
      elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]]; then
        target=${BASH_REMATCH[1]}
        [ -d "$src/$target" ] || continue
        if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
          complain "$file" "$number" "$layer includes $target: $text"
        elif [[ $in_os -eq 0 && $file != *_test.cc && $text =~ \"platform/os/ ]]; then
          complain "$file" "$number" "portable code includes a system's own header: $text"
        elif [[ $layer =~ ^(analysis|colour|bulletin)$ && $file != *_test.cc &&
                $text =~ \"platform/(console|terminal)\.h\" ]]; then
          complain "$file" "$number" "$layer draws on the console: $text"
        fi
      elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\<($os_headers)\.h\> ]]; then
        if [[ $file == *_test.cc ]]; then
          [[ $file =~ _(posix|windows)_test\.cc$ ]] ||
            complain "$file" "$number" "a test with a system header not named *_posix_test.cc: $text"
        elif [[ $in_os -eq 0 ]]; then
          complain "$file" "$number" "operating-system header outside platform/os/: $text"
        fi
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
  done
done
exit $status
