#!/usr/bin/env bash
# The whole test command: installs what the tests need (as root), builds zam
# and its tests, runs them, runs them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the fuzz targets for a bounded time.
#   FUZZ_SECONDS=N   seconds per fuzz target (default 40; 0 skips fuzzing)
#   ZAM_WINE=0       skips the Windows leg (cross build, tests under wine)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/deps.sh test

echo "== build and unit/e2e tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build
(cd build && ctest -j"$jobs" --output-on-failure --timeout 600)

echo "== AddressSanitizer + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAM_SANITIZE=ON \
  -DZAM_BENCH=OFF >/dev/null
ninja -C build-asan zam zam_tests
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 \
  ctest -j"$jobs" --output-on-failure --timeout 900 -LE interop)

# ---- Windows leg -------------------------------------------------------------
# zam.exe and the tests cross-built with mingw-w64, the unit and end-to-end
# tests run under wine. One wineserver serves every test process (a wine
# start then costs tens of milliseconds); it is stopped by its PID.
if [ "${ZAM_WINE:-1}" != 0 ]; then
  echo "== Windows build, tests under wine"
  scripts/deps.sh windows
  cmake -S . -B build-win -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAM_BENCH=OFF >/dev/null
  ninja -C build-win zam zam_tests
  export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko dialog
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
  wineserver -f -p >/dev/null 2>&1 &
  wineserver_pid=$!
  trap 'kill "$wineserver_pid" 2>/dev/null; wait "$wineserver_pid" 2>/dev/null' EXIT
  # Wine now and then fails to start a process: a test gets three tries.
  # interop (Linux peers), package and crash (fork and SIGKILL) stay on
  # Linux.
  (cd build-win && ctest -j"$jobs" --output-on-failure --timeout 600 \
    --repeat until-pass:3 -LE 'interop|package|crash')
  kill "$wineserver_pid" 2>/dev/null || true
  wait "$wineserver_pid" 2>/dev/null || true
  trap - EXIT
fi
# ---- end of Windows leg ------------------------------------------------------

fuzz_seconds=${FUZZ_SECONDS:-40}
if [ "$fuzz_seconds" -gt 0 ] && ls fuzz/*_fuzz.cc >/dev/null 2>&1; then
  echo "== fuzzing, ${fuzz_seconds}s per target"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAM_FUZZ=ON -DZAM_BENCH=OFF >/dev/null
  targets=()
  for f in fuzz/*_fuzz.cc; do targets+=("$(basename "$f" .cc)"); done
  ninja -C build-fuzz "${targets[@]}"
  # One target per core at a time, so that a busy machine does not make
  # slow inputs look like hangs.
  run_fuzz() {
    local t=$1 corpus="build-fuzz/corpus/$1" log="build-fuzz/fuzz-$1.log"
    local seeds=()
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
    # New inputs go to the first corpus directory; the committed seeds are
    # only read.
    if ! build-fuzz/fuzz/"$t" -max_total_time="$FUZZ_SECONDS_EACH" \
        -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        "$corpus" "${seeds[@]}" >"$log" 2>&1; then
      echo "FUZZ FAILURE: $t"
      tail -40 "$log"
      return 1
    fi
    echo "fuzz $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') inputs"
  }
  export -f run_fuzz
  export FUZZ_SECONDS_EACH=$fuzz_seconds
  printf '%s\n' "${targets[@]}" |
    xargs -P "$jobs" -I{} bash -c 'run_fuzz "$@"' _ {} ||
    { echo "fuzzing found a fault"; exit 1; }
  echo "fuzzing: no crash, hang or sanitizer report"
fi

echo "== all tests passed"
