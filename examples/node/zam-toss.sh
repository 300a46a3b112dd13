#!/bin/sh
# zam-toss.sh: tosses the inbound. binkd runs it when a TIC has arrived
# (its "exec" statement), cron runs it every quarter of an hour for the
# TICs that waited for their files. Keep it in the node directory, beside
# zam.cfg; a second run started meanwhile waits for the first.
cd "$(dirname "$0")" || exit 1
zam -lzam.log </dev/null >/dev/null
rc=$?
# 0: new files, 1: nothing new; anything else is worth a line in the log.
[ "$rc" -le 1 ] && exit 0
echo "zam-toss: zam ended with exit code $rc" >&2
exit "$rc"
