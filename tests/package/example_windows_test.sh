#!/usr/bin/env bash
# The example node run by zam on Linux and by zam.exe under wine, each on its
# own copy: the same exit code, screen and log lines (the times cut off,
# separators and line ends aside), the same files in the tree, the outbound
# names in upper case under Windows, and flow files naming the same files.
#   tests/package/example_windows_test.sh <zam> <zam.exe>
# Needs wine; WINEPREFIX and a running wineserver are used when set.
# KEEP_WORK=1 keeps the two copies (the script names its directory).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <zam> <zam.exe>" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/../.." && pwd)
zam=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
zam_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
export WINEDEBUG=${WINEDEBUG:--all} TZ=UTC

work=$(mktemp -d)
[ -z "${KEEP_WORK:-}" ] || echo "work directory: $work"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
for host in linux windows; do cp -r "$repo/examples/node" "$work/$host"; done

set +e
(cd "$work/linux" && "$zam" -lzam.log >../linux.out 2>../linux.err)
linux_code=$?
# (wine's own messages go to the standard error, which is not compared.)
(cd "$work/windows" && wine "$zam_exe" -lzam.log >../windows.out 2>../windows.err)
windows_code=$?
set -e

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# same <what> <linux file> <windows file>
same() {
  if ! diff -u "$2" "$3" >"$work/diff"; then
    fail "$1 differ (- Linux, + Windows):"
    cat "$work/diff"
  fi
}

[ "$linux_code" = "$windows_code" ] ||
  fail "exit code $linux_code on Linux, $windows_code under Windows"
[ "$linux_code" = 0 ] || fail "exit code $linux_code"

# What people read: CR LF under Windows, '\' in the paths zam makes. The
# time of a log line is cut off, and the TIC names (made from the clock).
plain() { tr -d '\r' | tr '\\' / | sed -E 's/TK[0-9A-F]{6}\.TIC/TK*.TIC/g'; }
plain <"$work/linux.out" >"$work/linux.screen"
plain <"$work/windows.out" >"$work/windows.screen"
same "screens" "$work/linux.screen" "$work/windows.screen"
grep -q $'\r$' "$work/windows/zam.log" || fail "the Windows log has no CR LF"
log_texts() { plain <"$1" | sed -E 's/^(.) [0-9]{2} [A-Z][a-z]{2} [0-9:]{8} ZAM  /\1 /'; }
log_texts "$work/linux/zam.log" >"$work/linux.log"
log_texts "$work/windows/zam.log" >"$work/windows.log"
same "logs" "$work/linux.log" "$work/windows.log"
grep -q 'Sent-to' "$work/linux.log" || fail "the example node sent nothing"

# Every file of the tree, the outbound's in upper case on Windows.
files() {
  (cd "$1" && find . -type f | sed -E 's/TK[0-9A-F]{6}\.TIC/TK*.TIC/' | sort)
}
files "$work/linux" >"$work/linux.files"
files "$work/windows" >"$work/windows.files"
# (.keep is the repository's, not zam's.)
awk '/^\.\/outbound\// && !/\/\.keep$/ { $0 = "./outbound/" toupper(substr($0, 12)) }
     { print }' "$work/linux.files" | sort >"$work/linux.expected"
same "file trees" "$work/linux.expected" "$work/windows.files"
if sed -n 's|^\./outbound/||p' "$work/windows.files" | grep -v -x .keep |
    grep '[a-z]' >"$work/lower"; then
  fail "lower-case outbound names under Windows: $(cat "$work/lower")"
fi

# Flow files: the same lines, the node's directory and separators aside.
while read -r name; do
  case "$name" in ./outbound/*LO) ;; *) continue ;; esac
  win_root=$(cd "$work/windows" && winepath -w . 2>/dev/null | tr '\\' /)
  win_root=${win_root%/.}
  win_root=${win_root%/}
  lower=$(grep -i -x -F "$name" "$work/linux.files")
  plain <"$work/linux/$lower" | sed "s|$work/linux/||" >"$work/linux.flow"
  plain <"$work/windows/$name" | sed "s|$win_root/||I" >"$work/windows.flow"
  same "flow files $name" "$work/linux.flow" "$work/windows.flow"
done <"$work/windows.files"

if [ "$failed" != 0 ]; then
  echo "example node under wine: FAILED"
  exit 1
fi
echo "example node under wine: exit code, screen, log, files and flow files as on Linux" \
  "($(grep -c '^\./outbound/.*LO$' "$work/windows.files") flow files)"
