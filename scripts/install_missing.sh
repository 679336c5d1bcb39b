#!/usr/bin/env bash
# Installs those of the given Debian packages that are not installed yet (apt-get, as root or
# through sudo); does nothing when all are there. With --check it installs nothing: it names the
# missing packages, the command that installs them, and fails.
#   scripts/install_missing.sh PACKAGE...
#   scripts/install_missing.sh --check WHAT_NEEDS_THEM PACKAGE...
set -euo pipefail
check=""
if [ "${1:-}" = --check ]; then
  check=$2
  shift 2
  command -v dpkg-query >/dev/null || exit 0  # not a Debian system: nothing to tell by
fi
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] && exit 0
if [ -n "$check" ]; then
  echo "$check needs packages that are not installed: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "== installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
