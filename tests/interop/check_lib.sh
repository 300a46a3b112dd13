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
