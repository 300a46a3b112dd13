#!/usr/bin/env bash
# Real neighbour: a file echo carried between two zam nodes by binkd.
#
#   binkd_test.sh <zam-binary>
#
# Node A (2:5020/1) gets a TIC from its uplink 2:5020/9 in its inbound and
# tosses it: the file goes into A's area TESTAREA and, with a new TIC, into
# A's outbound for B (2:5020/2). binkd carries both from A (a one-pass
# client, -p) to B (a server, -s) on 127.0.0.1. B tosses what arrived into
# its own TESTAREA and forwards it to its own link C (2:5020/3), which has
# no mailer: the TIC B writes for C stays in B's outbound for inspection.
#
# Checked: zam made a lower-case flow file, binkd sent from it, deleted A's
# "^" TIC once B had it and removed the flow file; B's area holds the same
# bytes with a files.bbs entry; B's TIC for C carries the Seenby and Path
# lines that came from A, then B's own. A file and TIC attached twice (as a
# killed and repeated run leaves them) reach C only once.
#
# Bounded: every binkd runs under timeout(1) with an inactivity timeout in
# its configuration; every wait has an end; processes are stopped by PID.
# Loopback only. Exit 77 (skipped) when binkd is not installed.
set -uo pipefail

zam=${1:?usage: binkd_test.sh <zam-binary>}
zam=$(cd "$(dirname "$zam")" && pwd)/$(basename "$zam")

binkd=$(command -v binkd || true)
[ -z "$binkd" ] && [ -x /usr/sbin/binkd ] && binkd=/usr/sbin/binkd
if [ -z "$binkd" ]; then
  echo "SKIP: binkd is not installed (scripts/deps.sh test installs it)"
  exit 77
fi

T=$(mktemp -d "${TMPDIR:-/tmp}/zam-binkd.XXXXXX")
T=$(cd "$T" && pwd -P)  # zam writes the real path into flow files
shopt -s nullglob
server_pid=

cleanup() {
  stop_server
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $T"; else rm -rf "$T"; fi
}
trap cleanup EXIT

# shellcheck source=check_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/check_lib.sh"

# A free port on the loopback: nothing answers there now. binkd reports a
# port taken meanwhile, and the server start below then tries another.

# ---- the two nodes -------------------------------------------------------
mkdir -p "$T"/a/{inbound,outbound,tichold,areas/testarea,tmp} \
         "$T"/b/{inbound,outbound,tichold,areas/testarea,tmp}
# B's mailer hook is the README's recipe, as written there.
recipe=$(dirname "${BASH_SOURCE[0]}")/../../examples/node/zam-toss.sh
readme=$(dirname "${BASH_SOURCE[0]}")/../../README.md
cp "$recipe" "$T/b/zam-toss.sh"
chmod +x "$T/b/zam-toss.sh"
check "the README shows the recipe as the example file holds it" \
  bash -c "sed 's/^/    /; s/^ *\$//' '$recipe' >'$T/recipe.txt' && grep -qF -f '$T/recipe.txt' '$readme' &&
           python3 - '$recipe' '$readme' <<'PY'
import sys
recipe = ''.join(('    ' + l) if l.strip() else '\n' for l in open(sys.argv[1]))
sys.exit(0 if recipe in open(sys.argv[2]).read() else 1)
PY"

# zam runs in each node's directory with relative paths, as the example
# node does: the flow-file lines must still be absolute host paths.
cat >"$T/a/zam.cfg" <<'EOF'
Address   2:5020/1
OutBound  outbound
TicHold   tichold
NetFile   inbound
BusyFlags
CheckCRC
FileLink  2:5020/9 UplinkPw *N
FileLink  2:5020/2 AtoBpw   *N
FileArea  TESTAREA areas/testarea * 2:5020/9 2:5020/2
EOF
cat >"$T/b/zam.cfg" <<'EOF'
Address   2:5020/2
OutBound  outbound
TicHold   tichold
NetFile   inbound
BusyFlags
CheckCRC
FileLink  2:5020/1 AtoBpw   *N
FileLink  2:5020/3 BtoCpw   *N
FileArea  TESTAREA areas/testarea * 2:5020/1 2:5020/3
EOF

# The file, and the TIC the uplink sent with it. The CRC-32 is the one gzip
# stores in its trailer (little-endian).
head -c 150000 /dev/urandom >"$T/a/inbound/INTEROP1.ZIP"
touch -d '2024-03-04 05:06:07 UTC' "$T/a/inbound/INTEROP1.ZIP"
cp -p "$T/a/inbound/INTEROP1.ZIP" "$T/original.zip"
crc=$(gzip -c <"$T/a/inbound/INTEROP1.ZIP" | tail -c 8 | head -c 4 |
      od -An -tx4 | tr -d ' \n' | tr a-f A-F)
printf '%s\r\n' \
  "Area TESTAREA" \
  "Origin 2:5020/9" \
  "From 2:5020/9" \
  "File INTEROP1.ZIP" \
  "Desc Interop test file carried by binkd" \
  "CRC $crc" \
  "Created by the uplink" \
  "Path 2:5020/9 1709528767 Mon Mar 04 05:06:07 2024 UTC" \
  "Seenby 2:5020/9" \
  "Seenby 2:5020/1" \
  "Pw UplinkPw" >"$T/a/inbound/UP000001.TIC"

binkd_cfg() {  # binkd_cfg <node dir> <own address> <peer line> <port>
  cat <<EOF
domain fidonet $1/outbound 2
address $2@fidonet
sysname "lab $(basename "$1")"
sysop "lab"
location "loopback"
nodeinfo TCP,BINKP
iport $4
listen 127.0.0.1
inbound $1/inbound
inbound-nonsecure $1/inbound
temp-inbound $1/tmp
log $1/binkd.log
loglevel 5
conlog 0
pid-file $1/binkd.pid
timeout 20s
connect-timeout 5s
$3
EOF
}

# ---- A tosses the uplink's TIC -------------------------------------------
(cd "$T/a" && timeout -k 3 30 "$zam" -lzam.log </dev/null >zam.out 2>&1)
rc=$?
check "A's toss exits 0 (new files arrived)" test "$rc" -eq 0
check "A placed the file in its area" \
  cmp -s "$T/a/areas/testarea/INTEROP1.ZIP" "$T/original.zip"
check "A's inbound is empty after the toss" \
  test -z "$(ls -A "$T/a/inbound")"
check "A's flow file for B has a lower-case name" \
  test -f "$T/a/outbound/139c0002.flo"
check "A's outbound holds no upper-case name and no busy flag" \
  test -z "$(ls "$T/a/outbound" | grep -v '^139c0002\.flo$')"
a_tics=("$T"/a/tichold/*.TIC)
check "A wrote one TIC for B" test "${#a_tics[@]}" -eq 1 -a -f "${a_tics[0]}"
a_tic=${a_tics[0]:-$T/missing.TIC}
flow_expected=$(printf '%s\r\n' "$T/a/areas/testarea/INTEROP1.ZIP" "^$a_tic")
check "A's flow file lists file and ^TIC by absolute path, CR LF" \
  test "$(cat "$T/a/outbound/139c0002.flo")" = "$flow_expected"
cp "$a_tic" "$T/a_tic_copy"
if [ "$failures" -ne 0 ]; then
  show "$T/a/zam.out"; show "$T/a/zam.log"; show "$T/a/outbound/139c0002.flo"
  echo "$failures check(s) failed before binkd ran"
  exit 1
fi

# A run killed after forwarding writes the file's line and a new TIC again
# when it is repeated (what the crash test counts). Add such a pair by
# hand: binkd sends the file only once ("already have"), and B places it
# once and finishes the second TIC without forwarding it again.
num=$(basename "$a_tic" .TIC)
num=${num#TK}
a_tic2=$T/a/tichold/$(printf 'TK%06d.TIC' $(((10#$num + 1) % 1000000)))
cp "$a_tic" "$a_tic2"
printf '%s\r\n' "$T/a/areas/testarea/INTEROP1.ZIP" "^$a_tic2" \
  >>"$T/a/outbound/139c0002.flo"

# ---- binkd carries A's outbound to B -------------------------------------
started=0
for attempt in 1 2 3 4 5; do
  port=$(pick_port) || break
  # B tosses through the README's exec recipe while the session runs.
  binkd_cfg "$T/b" 2:5020/2 "node 2:5020/1@fidonet - SessPw
exec \"$T/b/zam-toss.sh\" *.tic *.TIC" "$port" >"$T/b/binkd.cfg"
  binkd_cfg "$T/a" 2:5020/1 "node 2:5020/2@fidonet 127.0.0.1:$port SessPw" "$port" \
    >"$T/a/binkd.cfg"
  : >"$T/b/binkd.log"
  PATH="$(dirname "$zam"):$PATH" timeout -k 3 60 "$binkd" -s -q "$T/b/binkd.cfg" \
    </dev/null >"$T/b/binkd.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do  # at most 5 s
    if grep -q "servmgr listen on 127.0.0.1:$port" "$T/b/binkd.log" 2>/dev/null; then
      started=1
      break
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$started" = 1 ] && break
  echo "binkd server did not come up on port $port (attempt $attempt)"
  stop_server
done
if [ "$started" != 1 ]; then
  show "$T/b/binkd.log"; show "$T/b/binkd.out"
  echo "FAIL: the binkd server for B did not start"
  exit 1
fi

timeout -k 3 30 "$binkd" -p -q "$T/a/binkd.cfg" </dev/null >"$T/a/binkd.out" 2>&1
rc=$?
check "binkd client on A ended by itself (exit $rc)" test "$rc" -eq 0
check "binkd on A reports the session to B done" \
  grep -q "done (to 2:5020/2@fidonet, OK" "$T/a/binkd.log"
# binkd on B starts the exec hook when the session ends ("delayed"); the
# server stays up until the run it started has ended.
for _ in $(seq 300); do  # at most 30 s
  begun=$(grep -c ' Begin, ZAM' "$T/b/zam.log" 2>/dev/null)
  ended=$(grep -c ' End, ZAM' "$T/b/zam.log" 2>/dev/null)
  [ "${begun:-0}" -ge 1 ] && [ "$begun" = "$ended" ] && break
  sleep 0.1
done
stop_server

check "binkd sent from the lower-case flow file and removed it" \
  test ! -e "$T/a/outbound/139c0002.flo"
check "binkd deleted A's ^TICs after sending them" \
  test ! -e "$a_tic" -a ! -e "$a_tic2"
check "A's area file stays (sent without a prefix)" \
  test -f "$T/a/areas/testarea/INTEROP1.ZIP"
check "A's outbound has no busy flag left" \
  test -z "$(ls "$T/a/outbound" | grep -i '\.[bc]sy$')"
# What B received its hook has tossed already; binkd's log tells what came.
check "B received the file" grep -q "rcvd: INTEROP1.ZIP (150000," "$T/b/binkd.log"
check "B received A's TIC under its own name" \
  grep -q "rcvd: $(basename "$a_tic") " "$T/b/binkd.log"
check "B received the repeated TIC, and the repeated file not again" \
  test "$(grep -c "rcvd: $(basename "$a_tic2") " "$T/b/binkd.log")" -eq 1 -a \
       "$(grep -c "rcvd: INTEROP1.ZIP " "$T/b/binkd.log")" -eq 1

# ---- B tossed what arrived, from binkd's exec hook -------------------------
check "binkd ran the exec recipe, which ran zam" \
  grep -qs "Processing: inbound/" "$T/b/zam.log"
check "the recipe's zam runs ended" \
  test "$(grep -c ' End, ZAM' "$T/b/zam.log" 2>/dev/null)" = \
       "$(grep -c ' Begin, ZAM' "$T/b/zam.log" 2>/dev/null)"
check "binkd logged no failure of the recipe" \
  bash -c "! grep -qi 'zam-toss: zam ended' '$T/b/binkd.log' '$T/b/binkd.out'"
# The periodic run of the recipe finds nothing left.
(cd "$T/b" && PATH="$(dirname "$zam"):$PATH" timeout -k 3 30 ./zam-toss.sh)
rc=$?
check "the periodic run of the recipe exits 0" test "$rc" -eq 0
(cd "$T/b" && timeout -k 3 30 "$zam" -lzam.log </dev/null >zam.out 2>&1)
rc=$?
check "a further toss of B finds nothing new (exit 1)" test "$rc" -eq 1
check "B placed the same bytes in its area" \
  cmp -s "$T/b/areas/testarea/INTEROP1.ZIP" "$T/original.zip"
check "B's inbound holds no TIC and no .BAD" \
  test -z "$(ls "$T/b/inbound" | grep -i '\.\(tic\|bad\)$')"
check "B's inbound no longer holds the file" test ! -e "$T/b/inbound/INTEROP1.ZIP"
# The list is found in any case (zam makes "Files.Bbs" when there is none).
b_list=$T/b/areas/testarea/$(ls "$T/b/areas/testarea" | grep -i '^files\.bbs$' | head -1)
check "B's files.bbs has the file's entry" \
  grep -qs $'^INTEROP1\\.ZIP .*Interop test file carried by binkd\r$' "$b_list"
check "B's files.bbs lists the file once" \
  test "$(grep -c '^INTEROP1\.ZIP ' "$b_list" 2>/dev/null)" = 1
check "B finished the repeated TIC as already placed" \
  grep -q "INTEROP1.ZIP is already in" "$T/b/zam.log"
check "B's flow file for C has a lower-case name" test -f "$T/b/outbound/139c0003.flo"
check "B's outbound holds nothing else (no busy flag)" \
  test -z "$(ls "$T/b/outbound" | grep -v '^139c0003\.flo$')"
b_tics=("$T"/b/tichold/*.TIC)
check "B wrote one TIC for C" test "${#b_tics[@]}" -eq 1 -a -f "${b_tics[0]}"
b_tic=${b_tics[0]:-$T/missing.TIC}
flow_expected=$(printf '%s\r\n' "$T/b/areas/testarea/INTEROP1.ZIP" "^$b_tic")
check "B's flow file for C lists file and ^TIC" \
  test "$(cat "$T/b/outbound/139c0003.flo" 2>/dev/null)" = "$flow_expected"

# The TIC B writes onward: A's Path and Seenby lines, then B's own.
tr -d '\r' <"$b_tic" >"$T/b_tic.txt" 2>/dev/null
grep_in() { grep -qxE "$1" "$T/b_tic.txt"; }
check "onward TIC: Area, From B, File, CRC as received" \
  bash -c "grep -qx 'Area TESTAREA' '$T/b_tic.txt' && grep -qx 'From 2:5020/2' '$T/b_tic.txt' &&
           grep -qx 'File INTEROP1.ZIP' '$T/b_tic.txt' && grep -qx 'CRC $crc' '$T/b_tic.txt' &&
           grep -qx 'Origin 2:5020/9' '$T/b_tic.txt'"
paths=$(grep '^Path ' "$T/b_tic.txt" | cut -d' ' -f2 | tr '\n' ' ')
check "onward TIC: Path lines of the uplink, A, then B (got: $paths)" \
  test "$paths" = "2:5020/9 2:5020/1 2:5020/2 "
check "onward TIC: the uplink's Path line verbatim" \
  grep_in "Path 2:5020/9 1709528767 Mon Mar 04 05:06:07 2024 UTC"
check "onward TIC: A's Path line has time and UTC text" \
  grep_in "Path 2:5020/1 [0-9]+ [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} UTC"
seenbys=$(grep '^Seenby ' "$T/b_tic.txt" | cut -d' ' -f2 | tr '\n' ' ')
# A passed on what it received (9, 1) and added its recipient B; B adds
# its recipient C. B is in the set already, so no AKA line follows.
check "onward TIC: Seenby lines 9, 1, 2 from A, then 3 (got: $seenbys)" \
  test "$seenbys" = "2:5020/9 2:5020/1 2:5020/2 2:5020/3 "
check "onward TIC: C's password, and nothing of A's or the uplink's" \
  bash -c "grep -qx 'Pw BtoCpw' '$T/b_tic.txt' && ! grep -q 'AtoBpw\|UplinkPw' '$T/b_tic.txt'"
check "onward TIC: no Created line of an earlier system" \
  bash -c "! grep -q 'uplink' '$T/b_tic.txt'"

if [ "$failures" -ne 0 ]; then
  for f in a/zam.log a/binkd.log b/binkd.log b/zam.out b/zam.log \
           b/outbound/139c0003.flo; do
    show "$T/$f"
  done
  show "$b_list"
  show "$T/b_tic.txt"
  echo "$failures check(s) failed"
  exit 1
fi
echo "binkd interop: all checks passed"
