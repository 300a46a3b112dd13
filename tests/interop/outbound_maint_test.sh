#!/usr/bin/env bash
# Real neighbours: what OUT, OUTVIEW and CLEAN make of an outbound that
# binkd has partly sent, compared with crashmail's crashlistout.
#
#   outbound_maint_test.sh <zam-binary>
#
# Node A (2:5020/1) has a passthru area PT and an outbound for its links:
# B (2:5020/2, reached by binkd), C (2:5020/3, no mailer: its files stay),
# the point 2:5020/4.1 and 3:50/1 in zone 3's directory. binkd carries A's
# mail for B to B on 127.0.0.1; B skips "*.skp", so part of A's flow file
# stays, with the sent lines marked "~".
#
# Checked: OUT reports what is left, and OUTVIEW each listed file;
# crashlistout, reading the same outbound on its own, finds the same
# destinations, flavours and file counts; CLEAN deletes the passthru files
# that were sent or are listed nowhere once they are old enough (ages set
# with touch), with their files.bbs entries, and keeps the rest.
#
# Bounded: every binkd runs under timeout(1) with an inactivity timeout in
# its configuration; every wait polls with an end; processes are stopped by
# PID. Loopback only. Exit 77 (skipped) when binkd or crashlistout is not
# installed.
set -uo pipefail

zam=${1:?usage: outbound_maint_test.sh <zam-binary>}
zam=$(cd "$(dirname "$zam")" && pwd)/$(basename "$zam")

binkd=$(command -v binkd || true)
[ -z "$binkd" ] && [ -x /usr/sbin/binkd ] && binkd=/usr/sbin/binkd
listout=$(command -v crashlistout || true)
if [ -z "$binkd" ] || [ -z "$listout" ]; then
  echo "SKIP: binkd or crashlistout is not installed (scripts/deps.sh test installs them)"
  exit 77
fi

T=$(mktemp -d "${TMPDIR:-/tmp}/zam-outmaint.XXXXXX")
T=$(cd "$T" && pwd -P)
server_pid=

cleanup() {
  stop_server
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $T"; else rm -rf "$T"; fi
}
trap cleanup EXIT

# shellcheck source=check_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/check_lib.sh"

binkd_cfg() {  # binkd_cfg <node dir> <own address> <port> <extra lines>
  cat <<EOF
domain fidonet $1/outbound 2
address $2@fidonet
sysname "lab $(basename "$1")"
sysop "lab"
location "loopback"
nodeinfo TCP,BINKP
iport $3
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
$4
EOF
}

# ---- node A and its outbound ---------------------------------------------
A=$T/a
mkdir -p "$A"/{inbound,outbound,outbound.003,outbound/139c0004.pnt,tichold,areas/pt,tmp} \
         "$T"/b/{inbound,outbound,tmp}
cat >"$A/zam.cfg" <<'EOF'
Address   2:5020/1
OutBound  outbound
TicHold   tichold
NetFile   inbound
BusyFlags
FileLink  2:5020/2 AtoBpw *N
FileLink  2:5020/3 AtoCpw *N
FileArea  PT areas/pt * -03 2:5020/2 2:5020/3
EOF
pt=$A/areas/pt
for f in sent.zip later.skp forc.zip old.zip young.zip; do
  head -c $((1000 + ${#f} * 100)) /dev/urandom >"$pt/$f"
done
printf '%s\r\n' "sent.zip     Sent to B" "later.skp    Skipped by B" \
  "forc.zip     For C" "old.zip      Listed nowhere" "young.zip    Too young" \
  >"$pt/files.bbs"
printf 'Area PT\r\nFile sent.zip\r\n' >"$A/tichold/TK000001.TIC"
printf '%s\r\n' "$pt/sent.zip" "^$A/tichold/TK000001.TIC" "$pt/later.skp" \
  >"$A/outbound/139c0002.flo"
# binkd drops a packet no larger than a packet header as empty.
head -c 300 /dev/urandom >"$A/outbound/139c0002.out"
printf '%s\n' "$pt/forc.zip" >"$A/outbound/139c0003.clo"
printf 'CPKT00' >"$A/outbound/139c0003.cut"
: >"$A/outbound/139c0004.pnt/00000001.dlo"
printf '%s\n' "$pt/forc.zip" "$pt/gone.zip" >"$A/outbound.003/00320001.hlo"
touch -d '10 days ago' "$pt"/{sent.zip,later.skp,forc.zip,old.zip,files.bbs}
touch -d '1 day ago' "$pt/young.zip"
size() { stat -c %s "$1"; }

# ---- binkd carries A's mail for B ----------------------------------------
started=0
for attempt in 1 2 3 4 5; do
  port=$(pick_port) || break
  binkd_cfg "$T/b" 2:5020/2 "$port" "node 2:5020/1@fidonet - SessPw
skip all 0 *.skp" >"$T/b/binkd.cfg"
  binkd_cfg "$A" 2:5020/1 "$port" "node 2:5020/2@fidonet 127.0.0.1:$port SessPw" \
    >"$A/binkd.cfg"
  : >"$T/b/binkd.log"
  timeout -k 3 60 "$binkd" -s -q "$T/b/binkd.cfg" </dev/null >"$T/b/binkd.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do  # at most 10 s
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
timeout -k 3 30 "$binkd" -p -q "$A/binkd.cfg" </dev/null >"$A/binkd.out" 2>&1
rc=$?
check "binkd client on A ended by itself (exit $rc)" test "$rc" -eq 0
check "binkd on A reports the session to B done" \
  grep -q "done (to 2:5020/2@fidonet, OK" "$A/binkd.log"
stop_server

check "B received the sent file and the packet, not the skipped one" \
  bash -c "cmp -s '$T/b/inbound/sent.zip' '$pt/sent.zip' &&
           ls '$T/b/inbound' | grep -q '\.pkt$' && test ! -e '$T/b/inbound/later.skp'"
check "binkd marked the sent lines and kept the skipped one" \
  test "$(cat "$A/outbound/139c0002.flo" 2>/dev/null)" = \
       "$(printf '%s\r\n' "~${pt#/}/sent.zip" "~$A/tichold/TK000001.TIC" "$pt/later.skp")"
check "binkd removed the sent packet and the ^TIC" \
  test ! -e "$A/outbound/139c0002.out" -a ! -e "$A/tichold/TK000001.TIC"

# ---- OUT and OUTVIEW: what is left ---------------------------------------
(cd "$A" && timeout -k 3 30 "$zam" -lzam.log OUT out.txt </dev/null >zam.out 2>&1)
rc=$?
check "OUT exits 100" test "$rc" -eq 100
line() { printf '%-27s %9s %-6s %-4s %-5s\n' "$@"; }
{
  line 2:5020/2.0 "$(size "$pt/later.skp")" Normal File ""; echo
  line 2:5020/3.0 "$(size "$pt/forc.zip")" Crash File ""; echo
  line 2:5020/3.0 6 Crash PKT ""; echo
  line 2:5020/4.1 0 Direct File ""; echo
  line 3:50/1.0 "$(size "$pt/forc.zip")" Hold File ""; echo
} >"$T/out.expected"
check "OUT reports what binkd left, sorted by destination" \
  cmp -s "$A/out.txt" "$T/out.expected"
(cd "$A" && timeout -k 3 30 "$zam" -lzam.log OUTVIEW view.txt </dev/null >>zam.out 2>&1)
rc=$?
check "OUTVIEW exits 100" test "$rc" -eq 100
vline() { printf '%10s %5s %s\n' "$@"; }
{
  line 2:5020/2.0 "$(size "$pt/later.skp")" Normal File ""
  vline "$(size "$pt/later.skp")" "" "$pt/later.skp"; echo
  line 2:5020/3.0 "$(size "$pt/forc.zip")" Crash File ""
  vline "$(size "$pt/forc.zip")" "" "$pt/forc.zip"; echo
  line 2:5020/3.0 6 Crash PKT ""; echo
  line 2:5020/4.1 0 Direct File ""; echo
  line 3:50/1.0 "$(size "$pt/forc.zip")" Hold File ""
  vline "$(size "$pt/forc.zip")" "" "$pt/forc.zip"
  vline Missing "" "$pt/gone.zip"; echo
} >"$T/view.expected"
check "OUTVIEW lists the files each flow file still names" \
  cmp -s "$A/view.txt" "$T/view.expected"

# ---- crashlistout reads the same outbound --------------------------------
# Its lines: type, node, date, time, size/files, name. Ours: destination
# (point 0 left out, as crashlistout writes it), flavour, and the number of
# listed files that exist (1 for a packet).
(cd "$A" && crashlistout outbound 2 && crashlistout outbound.003 3) \
  >"$T/listout.txt" 2>&1
awk '$1 ~ /^(Normal|Hold|Crash|Direct)$/ {
       n = split($5, bf, "/"); print $2, $1, bf[n] }' "$T/listout.txt" |
  sort >"$T/listout.sets"
awk '/^[0-9]+:/ {
       if (dest != "") print dest, flavour, count
       dest = $1; sub(/\.0$/, "", dest); flavour = $3
       count = ($4 == "PKT") ? 1 : 0; next }
     /^ / && $1 != "Missing" { count++ }
     END { if (dest != "") print dest, flavour, count }' "$A/view.txt" |
  sort >"$T/zam.sets"
check "crashlistout finds the same destinations, flavours and file counts" \
  diff "$T/listout.sets" "$T/zam.sets"
check "both list five outbound files" test "$(wc -l <"$T/zam.sets")" -eq 5

# ---- CLEAN: the sent and unlisted old files go ----------------------------
(cd "$A" && timeout -k 3 30 "$zam" -lzam.log CLEAN </dev/null >>zam.out 2>&1)
rc=$?
check "CLEAN exits 100" test "$rc" -eq 100
check "CLEAN kept the skipped, the still listed and the young files" \
  test "$(cd "$pt" && ls | tr '\n' ' ')" = "files.bbs forc.zip later.skp young.zip "
check "CLEAN removed the entries of the deleted files only" \
  test "$(cat "$pt/files.bbs")" = \
       "$(printf '%s\r\n' "later.skp    Skipped by B" "forc.zip     For C" "young.zip    Too young")"
check "CLEAN logged each deletion" \
  test "$(grep -c 'Deleting PassThru File' "$A/zam.log")" -eq 2
check "A's outbound has no busy flag left" \
  test -z "$(find "$A"/outbound* -iname '*.bsy')"

if [ "$failures" -ne 0 ]; then
  for f in a/zam.out a/zam.log a/binkd.log b/binkd.log a/out.txt out.expected \
           a/view.txt view.expected listout.txt listout.sets zam.sets \
           a/outbound/139c0002.flo a/areas/pt/files.bbs; do
    show "$T/$f"
  done
  echo "$failures check(s) failed"
  exit 1
fi
echo "outbound maintenance interop: all checks passed"
