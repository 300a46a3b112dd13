#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when run as
# root; otherwise names the missing ones and fails.
#   scripts/deps.sh build    - what building zam needs
#   scripts/deps.sh test     - what the test command needs but its Windows leg
#   scripts/deps.sh windows  - the Windows cross build and wine to run it
# Several groups may be named at once; no group means "test".
set -euo pipefail

build_pkgs=(cmake ninja-build g++ nlohmann-json3-dev)
test_pkgs=(libgtest-dev libgmock-dev zlib1g-dev clang libclang-rt-14-dev
           binkd crashmail unzip zip arj lhasa p7zip-full tmux)

# The Windows leg: mingw-w64 with the posix thread model, GoogleTest's
# sources (built for Windows), and wine.
windows_pkgs=(g++-mingw-w64-x86-64-posix googletest wine wine64)

pkgs=("${build_pkgs[@]}")
[ $# -gt 0 ] || set -- test
for group in "$@"; do
  case "$group" in
    build) ;;
    test) pkgs+=("${test_pkgs[@]}") ;;
    windows) pkgs+=("${windows_pkgs[@]}") ;;
    *)
      echo "deps.sh: unknown group $group (build, test, windows)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
