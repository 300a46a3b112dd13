#!/usr/bin/env bash
# The install rule, as a package would use it.
#
#   install_test.sh <cmake> <build-dir>
#
# Installs the build into a temporary prefix and checks the layout: the
# binary in bin/, the documentation in share/doc/zam, the example node in
# share/zam/examples/node, nothing anywhere else. Then the installed zam,
# found on the PATH, tosses a copy of the installed example node.
set -uo pipefail

cmake=${1:?usage: install_test.sh <cmake> <build-dir>}
build=${2:?usage: install_test.sh <cmake> <build-dir>}

T=$(mktemp -d "${TMPDIR:-/tmp}/zam-install.XXXXXX")
T=$(cd "$T" && pwd -P)
cleanup() {
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $T"; else rm -rf "$T"; fi
}
trap cleanup EXIT

# shellcheck source=../interop/check_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../interop/check_lib.sh"

prefix=$T/usr
if ! "$cmake" --install "$build" --prefix "$prefix" >"$T/install.out" 2>&1; then
  echo "FAIL: cmake --install"
  show "$T/install.out"
  exit 1
fi

check "the binary is bin/zam and executable" test -x "$prefix/bin/zam"
for f in README.md ARCHITECTURE.md; do
  check "share/doc/zam/$f is installed" test -s "$prefix/share/doc/zam/$f"
done
for f in zam.cfg areas.cfg squish.cfg echoes.cfg inbound/fsx00001.tic \
    areas/fsx_dat/files.bbs; do
  check "share/zam/examples/node/$f is installed" \
    test -f "$prefix/share/zam/examples/node/$f"
done
stray=$(cd "$prefix" && find . -type f ! -path ./bin/zam \
  ! -path './share/doc/zam/*' ! -path './share/zam/examples/*' | sort)
check "no file outside bin/zam, share/doc/zam and share/zam/examples" \
  test -z "$stray"
[ -z "$stray" ] || echo "$stray"
keeps=$(find "$prefix" -name .keep)
check "the .keep placeholders stay in the repository" test -z "$keeps"

# The way the README puts zam on the PATH for a mailer's script.
cp -r "$prefix/share/zam/examples/node" "$T/node"
mkdir -p "$T/node/outbound" "$T/node/msgbase/netmail"
(cd "$T/node" && PATH="$prefix/bin:$PATH" zam -lzam.log >"$T/zam.out" 2>&1)
rc=$?
check "the installed zam tosses the example node (exit 0)" test "$rc" -eq 0
check "the installed zam wrote its log" grep -q "End, ZAM NT" "$T/node/zam.log"
if [ "$failures" -ne 0 ]; then
  show "$T/zam.out"
  show "$T/node/zam.log"
  exit 1
fi
echo "PASS: install layout and installed run"
