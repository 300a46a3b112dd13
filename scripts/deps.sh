#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when run as
# root; otherwise names the missing ones and fails.
#   scripts/deps.sh build    - what building zam needs
#   scripts/deps.sh test     - what the whole test command needs
set -euo pipefail

build_pkgs=(cmake ninja-build g++)
test_pkgs=(libgtest-dev libgmock-dev zlib1g-dev clang libclang-rt-14-dev
           binkd crashmail unzip zip arj lhasa p7zip-full tmux)

pkgs=("${build_pkgs[@]}")
if [ "${1:-test}" = test ]; then pkgs+=("${test_pkgs[@]}"); fi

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
