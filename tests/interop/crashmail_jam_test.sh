#!/usr/bin/env bash
# Real neighbour: crashmail (Debian) and zam share JAM echomail bases.
#
#   crashmail_jam_test.sh <zam-binary> <jam_dump-binary>
#
# 1. zam (2:5020/1) tosses three TICs and announces the files in the JAM
#    area LAB.ANNOUNCE ("AreaTag LAB.ANNOUNCE msg/announce -J").
# 2. crashmail, with that base as its JAM area, rescans it for the link
#    2:5020/2: the packet holds zam's message (names, subject, AREA line,
#    MSGID, the entries, tear and origin lines). crashmail 1.7 cannot read
#    back any JAM message whose text is 128 to 255 bytes long, its own
#    included ("Failed to read message #1"), so the announcement here is
#    longer than that.
#    crashwrite then makes an echomail packet from 2:5020/1.
# 3. crashmail, as 2:5020/2, tosses it into its JAM area; jam_dump reads
#    that base through zam's message-base library: names, subject, origin
#    address, MSGID, text and the PATH crashmail keeps in a subfield. zam's
#    own base reads back through the same reader.

#
# Bounded: crashmail runs under timeout(1); no network. Exit 77 (skipped)
# when crashmail is not installed.
set -uo pipefail

zam=${1:?usage: crashmail_jam_test.sh <zam-binary> <jam_dump-binary>}
dump=${2:?usage: crashmail_jam_test.sh <zam-binary> <jam_dump-binary>}
zam=$(cd "$(dirname "$zam")" && pwd)/$(basename "$zam")
dump=$(cd "$(dirname "$dump")" && pwd)/$(basename "$dump")

crashmail=$(command -v crashmail || true)
if [ -z "$crashmail" ]; then
  echo "SKIP: crashmail is not installed (scripts/deps.sh test installs it)"
  exit 77
fi

T=$(mktemp -d "${TMPDIR:-/tmp}/zam-crashmail-jam.XXXXXX")
T=$(cd "$T" && pwd -P)
shopt -s nullglob
cleanup() {
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $T"; else rm -rf "$T"; fi
}
trap cleanup EXIT

# shellcheck source=check_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/check_lib.sh"

cd "$T" || exit 1
mkdir -p inbound outbound tichold areas/test msg/bad msg/netmail \
  cm/in cm/out cm/tmp cm/createpkt cm/pkt \
  cm2/in cm2/out cm2/tmp cm2/createpkt cm2/pkt cm2/bad cm2/netmail

# ---- 1. zam tosses a file and announces it in a JAM area ------------------
for f in GOOD FINE NICE; do
  printf 'bytes of %s.ZIP\r\n' "$f" >"inbound/$f.ZIP"
  printf '%s\r\n' "Area TEST" "Origin 2:5020/2" "From 2:5020/2" \
    "File $f.ZIP" "Desc A $f file" \
    "Path 2:5020/2 1 Thu Jan 01 00:00:01 1970 UTC" "Seenby 2:5020/2" \
    "Pw Two" >"inbound/$f.TIC"
done
cat >zam.cfg <<CFG
Address 2:5020/1
OutBound outbound
TicHold tichold
NetFile inbound
FromNode 2:5020/1
Origin Lab file announcements
Subj New files in TEST
AreaTag LAB.ANNOUNCE msg/announce -J
Announce TEST
FileLink 2:5020/2 Two *
FileArea TEST areas/test * 2
CFG
"$zam" -lzam.log >zam.out 2>&1
rc=$?
check "zam tossed the file (exit 0)" test "$rc" -eq 0
for ext in jhr jdt jdx jlr; do
  check "zam made msg/announce.$ext" test -f "msg/announce.$ext"
done
check "one index record" test "$(stat -c %s msg/announce.jdx 2>/dev/null)" = 8
check "a text longer than 255 bytes" \
  test "$(stat -c %s msg/announce.jdt 2>/dev/null)" -gt 255
[ "$failures" -eq 0 ] || { show zam.out; show zam.log; exit 1; }

# ---- 2. crashmail rescans the JAM area for 2:5020/2 ------------------------
{
  crashmail_dirs
  cat <<PREFS
ALLOWRESCAN
AKA 2:5020/1
NODE 2:5020/2 "" ""
NETMAIL "NETMAIL" 2:5020/1 MSG "$T/msg/netmail"
AREA "BAD" 2:5020/1 MSG "$T/msg/bad"
AREA "LAB.ANNOUNCE" 2:5020/1 JAM "$T/msg/announce"
EXPORT 2:5020/2
PREFS
} >crashmail.prefs
timeout 60 "$crashmail" SETTINGS crashmail.prefs RESCAN LAB.ANNOUNCE \
  RESCANNODE 2:5020/2 >crashmail.out 2>&1
rc=$?
check "crashmail ran (exit 0)" test "$rc" -eq 0
check "crashmail rescanned one message" grep -q "Rescanned 1 messages" crashmail.out
exported=(cm/pkt/*.pkt)
check "one packet for 2:5020/2" test "${#exported[@]}" -eq 1
if [ "${#exported[@]}" -eq 1 ]; then
  tr '\0\r' '\n\n' <"${exported[0]}" >packet.txt
  # The header fields and the first lines in order, from "All" on.
  awk '
    BEGIN { n = split("All|ZAM|New files in TEST|AREA:LAB.ANNOUNCE", w, "|"); i = 1 }
    i > n { exit }
    $0 == w[i] { i++; next }
    i > 1 { exit }
    END { exit i > n ? 0 : 1 }' packet.txt
  check "to, from, subject and AREA line in order" test $? -eq 0
  check "our MSGID" grep -q "^$(printf '\001')MSGID: 2:5020/1.0 " packet.txt
  for f in GOOD FINE NICE; do
    check "the entry of $f.ZIP" \
      grep -qx "$f.ZIP          19  Area: TEST      Origin: 2:5020/2.0" packet.txt
  done
  check "the tear line" grep -qx -- "--- ZAM NT 2.34+" packet.txt
  check "the origin line" \
    grep -qx " \* Origin: Lab file announcements (2:5020/1.0)" packet.txt
  check "crashmail's SEEN-BY" grep -qx "SEEN-BY: 5020/1 2" packet.txt
fi

# ---- crashwrite makes a packet for the second crashmail ---------------------
# crashwrite makes the echomail packet from 2:5020/1; crashmail, as 2:5020/2,
# tosses it into its JAM area.
printf '%s\r\n' "A message crashmail tossed into JAM." "Second line." >text.txt
timeout 60 crashwrite DIR "$T/cm2/in" FROMNAME ZAM FROMADDR 2:5020/1 \
  TONAME All SUBJECT "New files in TEST" AREA LAB.ANNOUNCE \
  ORIGIN "Lab file announcements" TEXT text.txt PKTFROMADDR 2:5020/1 \
  PKTTOADDR 2:5020/2 >crashwrite.out 2>&1
rc=$?
check "crashwrite made a packet (exit 0)" test "$rc" -eq 0
pkts=(cm2/in/*.pkt)
check "one packet" test "${#pkts[@]}" -eq 1

# ---- 3. a second crashmail tosses it into JAM; zam's library reads it ------
cat >crashmail2.prefs <<PREFS
SYSOP "Second Sysop"
LOGFILE "$T/cm2/crashmail.log"
LOGLEVEL 6
DUPEFILE "$T/cm2/dupes" 200
INBOUND "$T/cm2/in"
OUTBOUND "$T/cm2/out"
TEMPDIR "$T/cm2/tmp"
CREATEPKTDIR "$T/cm2/createpkt"
PACKETDIR "$T/cm2/pkt"
STATSFILE "$T/cm2/stats"
AKA 2:5020/2
NODE 2:5020/1 "" ""
NETMAIL "NETMAIL" 2:5020/2 MSG "$T/cm2/netmail"
AREA "BAD" 2:5020/2 MSG "$T/cm2/bad"
AREA "LAB.ANNOUNCE" 2:5020/2 JAM "$T/cm2/announce"
EXPORT 2:5020/1
PREFS
if [ "${#pkts[@]}" -eq 1 ]; then
  timeout 60 "$crashmail" SETTINGS crashmail2.prefs TOSS NOSECURITY \
    >crashmail2.out 2>&1
  rc=$?
  check "the second crashmail tossed (exit 0)" test "$rc" -eq 0
  check "it wrote a JAM base" test -f cm2/announce.jhr -a -f cm2/announce.jdx
  "$dump" cm2/announce >dump.txt 2>&1
  rc=$?
  check "zam's library read the base (exit 0)" test "$rc" -eq 0
  check "the header: from, to, subject, origin" \
    grep -qx "ZAM|All|New files in TEST|2:5020/1.0" dump.txt
  check "the MSGID" grep -q "^MSGID: 2:5020/1.0 " dump.txt
  check "the text lines" grep -qx "A message crashmail tossed into JAM." dump.txt
  check "the origin line" \
    grep -qx " \* Origin: Lab file announcements (2:5020/1.0)" dump.txt
  check "the PATH crashmail keeps in a subfield" grep -qx "$(printf '\001')PATH: 5020/2" dump.txt
fi
# zam's own base reads back through the same reader.
"$dump" msg/announce >dump_zam.txt 2>&1
check "zam's base: header" \
  grep -qx "ZAM|All|New files in TEST|2:5020/1.0" dump_zam.txt
check "zam's base: an entry line" \
  grep -qx "GOOD.ZIP          19  Area: TEST      Origin: 2:5020/2.0" dump_zam.txt

if [ "$failures" -ne 0 ]; then
  show zam.log
  show crashmail.out
  show cm/crashmail.log
  show packet.txt
  show crashwrite.out
  show crashmail2.out
  show cm2/crashmail.log
  show dump.txt
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
