#!/bin/sh
# System calls per TIC of a toss: strace -c -f of `zam` tossing a tree made
# by toss_bench --make-tree (16 KiB files, areas of 10 links by default),
# beside toss_floor (the bare file operations) and toss_floor --kept (the
# same with the calls zam keeps on purpose), each on a copy of the same
# tree. Run from the repository root after `ninja -C build`:
#
#   bench/syscalls_per_tic.sh [BUILD-DIR] [TICS] [FILE-SIZE] [LINKS]
#
# Prints the totals per TIC and, by call name, zam's calls per TIC beside
# the kept floor's and their difference (calls under 0.005 per TIC left
# out).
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
cp -a "$work/zam" "$work/kept"
(cd "$work/zam" && strace -f -c -o "$work/zam.txt" "$zam" >/dev/null 2>&1) || true
strace -f -c -o "$work/floor.txt" "$floor" "$work/floor" "$links" >/dev/null ||
  true
strace -f -c -o "$work/kept.txt" "$floor" "$work/kept" "$links" --kept \
  >/dev/null || true
per_tic() {
  awk -v n="$tics" '$NF == "total" { printf "%.1f", $(NF-2) / n }' "$1"
}
# "name calls" for every call of a strace -c table.
by_name() {
  awk '/^[ ]*[0-9.]+[ ]+[0-9.]+/ && $NF != "total" { print $NF, $4 }' "$1"
}
echo "system calls per TIC ($tics TICs of $size bytes, $links links):"
echo "  zam                   $(per_tic "$work/zam.txt")"
echo "  floor                 $(per_tic "$work/floor.txt")"
echo "  floor with kept calls $(per_tic "$work/kept.txt")"
echo "by call (per TIC):         zam    kept   zam-kept"
{
  by_name "$work/zam.txt" | sed 's/^/z /'
  by_name "$work/kept.txt" | sed 's/^/k /'
} | awk -v n="$tics" '
  { if ($1 == "z") z[$2] = $3; else k[$2] = $3; seen[$2] = 1 }
  END {
    for (c in seen)
      if (z[c] / n >= 0.005 || k[c] / n >= 0.005)
          printf "  %-20s %7.2f %7.2f %+8.2f\n", c, z[c] / n, k[c] / n,
               (z[c] - k[c]) / n
  }' | sort -k2 -rn
