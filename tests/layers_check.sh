#!/usr/bin/env bash
# Fails on an include that runs up a layer (platform < analysis, colour < bulletin < run;
# analysis and colour never include each other) and on an operating-system header outside
# src/platform/ (tests of other layers may use the system to set up their files).
#   tests/layers_check.sh [source folder]
set -uo pipefail
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src}
status=0

# The layers each layer may include.
declare -A allowed=(
  [platform]="platform"
  [analysis]="platform analysis"
  [colour]="platform colour"
  [bulletin]="platform analysis colour bulletin"
  [run]="platform analysis colour bulletin run"
)
os_headers='unistd|fcntl|sys/[a-z_/]+|signal|windows|dirent|termios|pthread|poll|spawn|dlfcn|pwd|grp|io|direct|conio|winsock2?|netinet/[a-z_]+|arpa/[a-z_]+'

for layer in "${!allowed[@]}"; do
  for file in "$src/$layer"/*.h "$src/$layer"/*.cc; do
    [ -e "$file" ] || continue
    while IFS= read -r line; do
      number=${line%%:*}
      text=${line#*:}
      if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]]; then
        target=${BASH_REMATCH[1]}
        [ -d "$src/$target" ] || continue
        if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
          echo "${file#"$src"/}:$number: $layer includes $target: $text"
          status=1
        fi
      elif [[ $layer != platform && $file != *_test.cc &&
              $text =~ \#[[:space:]]*include[[:space:]]*\<($os_headers)\.h\> ]]; then
        echo "${file#"$src"/}:$number: operating-system header outside platform/: $text"
        status=1
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
  done
done
exit $status
