#!/bin/sh
# System calls per TIC of a toss: strace -c -f of `zam` tossing a tree made
# by toss_bench --make-tree (16 KiB files, areas of 10 links by default),
# beside toss_floor on a copy of the same tree. Run from the repository
# root after `ninja -C build`:
#
#   bench/syscalls_per_tic.sh [BUILD-DIR] [TICS] [FILE-SIZE] [LINKS]
#
# Prints the total per TIC for both and zam's calls by name, per TIC.
set -eu
build=${1:-build}
tics=${2:-1000}
size=${3:-16384}
links=${4:-10}
base=/dev/shm
[ -d "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/zam-syscalls.XXXXXX")
trap 'rm -rf "$work"' EXIT
zam=$(realpath "$build/zam")
floor=$(realpath "$build/bench/toss_floor")
"$build/bench/toss_bench" --make-tree "$work/zam" "$tics" "$size" "$links"
cp -a "$work/zam" "$work/floor"
(cd "$work/zam" && strace -f -c -o "$work/zam.txt" "$zam" >/dev/null) || true
strace -f -c -o "$work/floor.txt" "$floor" "$work/floor" "$links" >/dev/null ||
  true
per_tic() {
  awk -v n="$tics" '$NF == "total" { printf "%.1f", $(NF-2) / n }' "$1"
}
echo "system calls per TIC ($tics TICs of $size bytes, $links links):"
echo "  zam   $(per_tic "$work/zam.txt")"
echo "  floor $(per_tic "$work/floor.txt")"
echo "zam by call (per TIC):"
awk -v n="$tics" '
  /^[ ]*[0-9.]+[ ]+[0-9.]+/ && $NF != "total" {
    calls = ($5 ~ /^[0-9]+$/) ? $4 : $4
    printf "  %-16s %7.2f\n", $NF, $4 / n
  }' "$work/zam.txt" | sort -k2 -rn
