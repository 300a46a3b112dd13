#!/usr/bin/env bash
# Real neighbour: crashmail (Debian) exports an announcement zam wrote.
#
#   crashmail_test.sh <zam-binary>
#
# zam (2:5020/1) tosses one TIC and announces the file in the *.MSG
# echomail area LAB.ANNOUNCE. crashmail, with that directory as its area
# LAB.ANNOUNCE, rescans the area for the link 2:5020/2 and writes a packet
# with a flow file for it. Checked: zam's message has the lower-case name
# crashmail looks for (and not 1.msg, which crashmail keeps for its
# high-water mark); the packet holds one message from "ZAM" to "All" with
# the subject, the AREA line, our MSGID, the entry and description, the tear
# line and the origin line, in that order; crashmail added its SEEN-BY and
# PATH after them.
#
# The same toss announces the file in the *.MSG netmail area, to "Sysop Two"
# at 2:5020/2. crashmail scans that area and exports the message to
# 2:5020/2: zam's message is 2.msg (crashmail never exports 1.msg), and the
# netmail packet holds it with its INTL kludge and the entry.
#
# Bounded: crashmail runs under timeout(1); no network. Exit 77 (skipped)
# when crashmail is not installed.
set -uo pipefail

zam=${1:?usage: crashmail_test.sh <zam-binary>}
zam=$(cd "$(dirname "$zam")" && pwd)/$(basename "$zam")

crashmail=$(command -v crashmail || true)
if [ -z "$crashmail" ]; then
  echo "SKIP: crashmail is not installed (scripts/deps.sh test installs it)"
  exit 77
fi

T=$(mktemp -d "${TMPDIR:-/tmp}/zam-crashmail.XXXXXX")
T=$(cd "$T" && pwd -P)
shopt -s nullglob
cleanup() {
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $T"; else rm -rf "$T"; fi
}
trap cleanup EXIT

# shellcheck source=check_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/check_lib.sh"

cd "$T" || exit 1
mkdir -p inbound outbound tichold areas/test msg/announce msg/bad msg/netmail \
  cm/in cm/out cm/tmp cm/createpkt cm/pkt

# ---- zam tosses a file and announces it ----------------------------------
printf 'bytes of GOOD.ZIP\r\n' >inbound/GOOD.ZIP
printf '%s\r\n' "Area TEST" "Origin 2:5020/2" "From 2:5020/2" "File GOOD.ZIP" \
  "Desc A good file" "Path 2:5020/2 1 Thu Jan 01 00:00:01 1970 UTC" \
  "Seenby 2:5020/2" "Pw Two" >inbound/GOOD.TIC
cat >zam.cfg <<CFG
Address 2:5020/1
OutBound outbound
TicHold tichold
NetFile inbound
FromNode 2:5020/1
Origin Lab file announcements
Subj New files in TEST
AreaTag LAB.ANNOUNCE msg/announce
Announce TEST
AreaPath msg/netmail
ToNode 2:5020/2
To Sysop Two
Subj New files for you
Announce TEST
FileLink 2:5020/2 Two *
FileArea TEST areas/test * 2
CFG
"$zam" -lzam.log >zam.out 2>&1
rc=$?
check "zam tossed the file (exit 0)" test "$rc" -eq 0
msgs=(msg/announce/*)
check "zam wrote one message, named 2.msg" \
  test "${#msgs[@]}" -eq 1 -a "${msgs[0]:-}" = msg/announce/2.msg
netmsgs=(msg/netmail/*)
check "zam wrote one netmail message, named 2.msg" \
  test "${#netmsgs[@]}" -eq 1 -a "${netmsgs[0]:-}" = msg/netmail/2.msg
[ "$failures" -eq 0 ] || { show zam.out; show zam.log; exit 1; }

# ---- crashmail rescans the area for 2:5020/2 -------------------------------
{
  crashmail_dirs
  cat <<PREFS
ALLOWRESCAN
AKA 2:5020/1
NODE 2:5020/2 "" ""
NETMAIL "NETMAIL" 2:5020/1 MSG "$T/msg/netmail"
AREA "BAD" 2:5020/1 MSG "$T/msg/bad"
AREA "LAB.ANNOUNCE" 2:5020/1 MSG "$T/msg/announce"
EXPORT 2:5020/2
PREFS
} >crashmail.prefs
timeout 60 "$crashmail" SETTINGS crashmail.prefs RESCAN LAB.ANNOUNCE \
  RESCANNODE 2:5020/2 >crashmail.out 2>&1
rc=$?
check "crashmail ran (exit 0)" test "$rc" -eq 0
check "crashmail rescanned one message" grep -q "Rescanned 1 messages" crashmail.out
pkts=(cm/pkt/*.pkt)
check "one packet for 2:5020/2" test "${#pkts[@]}" -eq 1
check "the flow file names it" grep -q "${pkts[0]:-none}" cm/out/139c0002.flo

# ---- the packet holds the announcement --------------------------------------
# The packed message's fields end with NUL and its lines with CR: one line
# each. The fields after the date: to, from, subject, then the text.
if [ "${#pkts[@]}" -eq 1 ]; then
  tr '\0\r' '\n\n' <"${pkts[0]}" >packet.txt
  want=$(printf '%s\n' \
    "All" "ZAM" "New files in TEST" "AREA:LAB.ANNOUNCE" \
    "$(printf '\001')MSGID: 2:5020/1.0 *" \
    "" \
    "GOOD.ZIP          19  Area: TEST      Origin: 2:5020/2.0" \
    "    A good file" "" "" \
    "--- ZAM NT 2.34+" \
    " * Origin: Lab file announcements (2:5020/1.0)" \
    "SEEN-BY: 5020/1 2" \
    "$(printf '\001')PATH: 5020/1")
  # Each wanted line in order, from "All" on; a trailing "*" matches the
  # rest of the line (the MSGID serial). crashmail adds a RESCANNED kludge
  # after the MSGID.
  awk -v want="$want" '
    function matches(line, w) {
      if (substr(w, length(w)) == "*") {
        return index(line, substr(w, 1, length(w) - 1)) == 1
      }
      return line == w
    }
    BEGIN { n = split(want, w, "\n"); i = 1 }
    i > n { exit }
    matches($0, w[i]) { i++; next }
    i > 1 && index($0, "\001RESCANNED ") == 1 { next }
    i > 1 { exit }
    END { exit i > n ? 0 : 1 }' packet.txt
  check "to, from, subject, AREA, MSGID, entry, tear and origin lines" test $? -eq 0
fi

# ---- crashmail exports the netmail announcement to 2:5020/2 ----------------
# Only the netmail area this time, and a route to the destination.
grep -v -e '^AREA "LAB.ANNOUNCE"' -e '^EXPORT' crashmail.prefs >netmail.prefs
echo 'ROUTE "2:5020/2" "2:5020/2" 2:5020/1' >>netmail.prefs
timeout 60 "$crashmail" SETTINGS netmail.prefs SCAN >crashmail-net.out 2>&1
rc=$?
check "crashmail scanned the netmail area (exit 0)" test "$rc" -eq 0
check "crashmail exported zam's netmail message" \
  grep -q 'Exporting message #2 from "ZAM" to "Sysop Two" at 2:5020/2' \
  crashmail-net.out
check "a netmail packet for 2:5020/2" test -s cm/out/139c0002.out
if [ -s cm/out/139c0002.out ]; then
  tr '\0\r' '\n\n' <cm/out/139c0002.out >netmail.txt
  for line in "Sysop Two" "ZAM" "New files for you" \
      "$(printf '\001')INTL 2:5020/2 2:5020/1" \
      "GOOD.ZIP          19  Area: TEST      Origin: 2:5020/2.0" \
      "    A good file"; do
    check "the netmail packet has the line: $line" grep -qxF "$line" netmail.txt
  done
fi

if [ "$failures" -ne 0 ]; then
  show crashmail-net.out
  show netmail.txt
  show zam.log
  show crashmail.out
  show cm/crashmail.log
  show packet.txt
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
