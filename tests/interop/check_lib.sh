# Shared by the interop tests (sourced): counting checks and showing files
# for the record of a failed run.

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
show() {  # show <file>: prints a file for the record of a failed run
  echo "---- $1"
  cat -A "$1" 2>/dev/null | head -60
}

# The binkd tests: $server_pid is the background binkd (under timeout(1))
# to stop, by its PID and then its process group's members by theirs.
stop_server() {
  [ -n "$server_pid" ] || return 0
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  wait "$server_pid" 2>/dev/null
  # timeout(1) leads its own process group: end any member still there
  # (a session child), each by its PID.
  for p in $(pgrep -g "$server_pid" 2>/dev/null); do kill -KILL "$p" 2>/dev/null; done
  server_pid=
}

# A free TCP port on 127.0.0.1.
pick_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

# The crashmail tests: the lines of crashmail.prefs that place its log,
# dupes, inbound, outbound and work directories under $T/cm.
crashmail_dirs() {
  cat <<PREFS
SYSOP "Lab Sysop"
LOGFILE "$T/cm/crashmail.log"
LOGLEVEL 6
DUPEFILE "$T/cm/dupes" 200
INBOUND "$T/cm/in"
OUTBOUND "$T/cm/out"
TEMPDIR "$T/cm/tmp"
CREATEPKTDIR "$T/cm/createpkt"
PACKETDIR "$T/cm/pkt"
STATSFILE "$T/cm/stats"
PREFS
}
