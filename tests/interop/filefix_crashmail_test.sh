#!/usr/bin/env bash
# Real neighbour: crashmail (Debian) carries a FileFix request in and the
# answer out.
#
#   filefix_crashmail_test.sh <zam-binary>
#
# crashwrite makes a netmail packet from 2:5020/2 to FileFix at 2:5020/1
# (password and "-l" in the subject, "+TEST" and "%FOO" in the text);
# crashmail tosses it into the *.MSG netmail area. zam scans the area,
# links 2:5020/2 to TEST in the area configuration and writes the Action
# Report; crashmail exports it again. Checked: the exported packet is
# addressed to 2:5020/2 and holds the report from "Filefix" to the
# requester with its Additions/Deletions lines and the linked list, and no
# password; a second zam run answers nothing.
#
# Bounded: crashmail runs under timeout(1); no network. Exit 77 (skipped)
# when crashmail is not installed.
set -uo pipefail

zam=${1:?usage: filefix_crashmail_test.sh <zam-binary>}
zam=$(cd "$(dirname "$zam")" && pwd)/$(basename "$zam")

crashmail=$(command -v crashmail || true)
crashwrite=$(command -v crashwrite || true)
if [ -z "$crashmail" ] || [ -z "$crashwrite" ]; then
  echo "SKIP: crashmail is not installed (scripts/deps.sh test installs it)"
  exit 77
fi

T=$(mktemp -d "${TMPDIR:-/tmp}/zam-filefix.XXXXXX")
T=$(cd "$T" && pwd -P)
shopt -s nullglob
cleanup() {
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $T"; else rm -rf "$T"; fi
}
trap cleanup EXIT

# shellcheck source=check_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/check_lib.sh"

cd "$T" || exit 1
mkdir -p new outbound tichold areas/test msg/netmail msg/bad \
  cm/in cm/out cm/tmp cm/createpkt cm/pkt

{
  crashmail_dirs
  cat <<PREFS
AKA 2:5020/1
NODE 2:5020/2 "" ""
ROUTE "2:5020/2" "2:5020/2" 2:5020/1
NETMAIL "NETMAIL" 2:5020/1 MSG "$T/msg/netmail"
AREA "BAD" 2:5020/1 MSG "$T/msg/bad"
PREFS
} >crashmail.prefs

# ---- the request arrives through crashmail ---------------------------------
printf '+TEST\n%%FOO\n' >request.txt
timeout 60 "$crashwrite" DIR new FROMNAME "Link Two" FROMADDR 2:5020/2 \
  TONAME FileFix TOADDR 2:5020/1 SUBJECT "Two -l" TEXT request.txt \
  >crashwrite.out 2>&1
check "crashwrite made a packet" test "$?" -eq 0
timeout 60 "$crashmail" SETTINGS crashmail.prefs TOSSDIR new NOSECURITY \
  >toss.out 2>&1
check "crashmail tossed it (exit 0)" test "$?" -eq 0
msgs=(msg/netmail/*.msg)
check "one netmail message" test "${#msgs[@]}" -eq 1
[ "$failures" -eq 0 ] || { show crashwrite.out; show toss.out; exit 1; }

# ---- zam answers it -----------------------------------------------------------
cat >zam.cfg <<CFG
Address 2:5020/1
OutBound outbound
TicHold tichold
AutoLink FileFix
NetMail msg/netmail
FileLink 2:5020/2 Two N O 10
ProtArea * 0
FileArea TEST areas/test *
CFG
"$zam" -lzam.log >zam.out 2>&1
check "zam ran (exit 1, no new files)" test "$?" -eq 1
msgs=(msg/netmail/*.msg)
check "zam wrote one reply" test "${#msgs[@]}" -eq 2
check "the area configuration links 2:5020/2 to TEST" \
  grep -q '^FileArea TEST .* \* 2:5020/2$' zam.cfg
check "the log names the request" grep -q "Filefix Invoked by 2:5020/2.0" zam.log
check "no password in the log" bash -c '! grep -q "Two -l\|  Two$" zam.log'

# ---- crashmail exports the reply ----------------------------------------------
timeout 60 "$crashmail" SETTINGS crashmail.prefs SCAN >scan.out 2>&1
check "crashmail scanned (exit 0)" test "$?" -eq 0
check "crashmail exported one message" grep -q "1 message exported" scan.out
pkt=cm/out/139c0002.out
check "a netmail packet for 2:5020/2" test -f "$pkt"
if [ -f "$pkt" ]; then
  # Packet header: origin node 1, destination node 2, both in net 5020.
  header=$(od -An -tu2 -N24 "$pkt" | tr -s ' \n' ' ')
  check "packet from 2:5020/1 to 2:5020/2" \
    bash -c "[[ '$header' == ' 1 2 '*' 5020 5020 '* ]]"
  tr '\0\r' '\n\n' <"$pkt" >packet.txt
  want=$(printf '%s\n' \
    "Link Two" "Filefix" "Action Report" \
    "$(printf '\001')INTL 2:5020/2 2:5020/1" \
    "$(printf '\001')MSGID: 2:5020/1.0 *" \
    " " "" "                    Additions/Deletions" "" \
    "Added         * TEST" \
    "Unknown Command %FOO" "" "" \
    "Areas Linked to 2:5020/2.0 on 2:5020/1.0:" "" \
    "+ * TEST                 " "" \
    "Total Linked: 1,  Total Available: 1")
  # Each wanted line in order, from the to name on; a trailing "*" matches
  # the rest of the line (the MSGID serial).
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
    i > 1 { exit }
    END { exit i > n ? 0 : 1 }' packet.txt
  check "to, from, subject, kludges, Additions/Deletions and linked list" \
    test $? -eq 0
  check "no password in the packet" bash -c '! grep -q "^Two" packet.txt'
fi

# ---- a second run answers nothing -------------------------------------------
cp zam.cfg zam.cfg.before
"$zam" -lzam.log >zam2.out 2>&1
check "second zam run (exit 1)" test "$?" -eq 1
msgs=(msg/netmail/*.msg)
check "no second reply" test "${#msgs[@]}" -eq 2
check "area configuration unchanged" cmp -s zam.cfg zam.cfg.before
check "one request answered in all" \
  test "$(grep -c 'Invoked by' zam.log)" -eq 1

if [ "$failures" -ne 0 ]; then
  show zam.out
  show zam.log
  show scan.out
  show cm/crashmail.log
  show packet.txt
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
