#!/usr/bin/env bash
# The whole test command: installs what the tests need (as root), builds zam
# and its tests, runs them, runs them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, cross-builds zam.exe and runs the same tests
# under wine, and runs the fuzz targets with a fixed seed and number of runs.
#   FUZZ=0           skips fuzzing (so does FUZZ_SECONDS=0)
#   FUZZ_SECONDS=N   safety cap in seconds per fuzz target (default 120)
#   ZAM_WINE=0       skips the Windows leg
# Each leg prints the time it took (wall, and the CPU time of everything it
# ran), so that a slow machine shows where the time goes.
set -euo pipefail
cd "$(dirname "$0")/.."
# Every core this process may use (a CI runner's, or what taskset allows).
jobs=$(nproc)
wine_leg=${ZAM_WINE:-1}

groups=(test)
[ "$wine_leg" != 0 ] && groups+=(windows)
scripts/deps.sh "${groups[@]}"

# leg_start <name> / leg_end: the heading, and the leg's wall and CPU time
# (user + system of this shell's children, which are the leg's processes).
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_now() {
  # `times` runs in this shell: in a pipe or $(...) it would report a
  # subshell, which has no children yet. Line 2 is the children's time.
  times >"$times_file"
  cpu=$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, /[ms]/)
                         s += t[1] * 60 + t[2] }
                       printf "%d", s }' "$times_file")
}
leg_start() {
  echo "== $1"
  leg_name=$1
  leg_wall=$SECONDS
  cpu_now
  leg_cpu=$cpu
}
leg_end() {
  cpu_now
  local wall=$((SECONDS - leg_wall)) used=$((cpu - leg_cpu))
  printf -- '-- %s: %dm%02ds wall, %dm%02ds CPU\n' "$leg_name" \
    $((wall / 60)) $((wall % 60)) $((used / 60)) $((used % 60))
}

# run_ctest <build-dir> <ctest arguments...>: the whole output goes to
# <build-dir>/ctest.log; the screen gets the summary, the tests that did not
# run, and for a failure the output of every failed test.
run_ctest() {
  local dir=$1
  shift
  if (cd "$dir" && ctest -j"$jobs" --output-on-failure "$@" >ctest.log 2>&1); then
    grep -E '^[0-9]+% tests passed' "$dir/ctest.log"
    sed -n '/^The following tests did not run:/,/^$/p' "$dir/ctest.log"
    return 0
  fi
  grep -v -E '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$' \
    "$dir/ctest.log"
  echo "(whole output in $dir/ctest.log)"
  return 1
}

leg_start "build and unit/e2e tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAM_WERROR=ON \
  >/dev/null
ninja -C build -j"$jobs"
run_ctest build --timeout 600
leg_end

leg_start "Release build of the program alone, as a packager builds it"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DZAM_BENCH=OFF >/dev/null
ninja -C build-release -j"$jobs"
test -x build-release/zam
[ ! -e build-release/zam_tests ]
leg_end

# At -O0: -O1 would run the tests faster, but with the sanitizers it
# doubles the compile time, which is most of this leg (and GCC 12 then
# warns falsely inside <regex>).
leg_start "AddressSanitizer + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAM_SANITIZE=ON \
  -DZAM_WERROR=ON -DZAM_BENCH=OFF >/dev/null
ninja -C build-asan -j"$jobs" zam zam_tests
ASAN_OPTIONS=detect_leaks=1 run_ctest build-asan --timeout 900 -LE interop
leg_end

# ---- Windows leg -------------------------------------------------------------
# zam.exe and the tests cross-built with mingw-w64, the unit and end-to-end
# tests run under wine. One wineserver serves every test process (a wine
# start then costs tens of milliseconds); it is stopped by its PID.
# Release at -O2 without debug information: linking debug information
# statically is most of the time of a cross build (-O3 adds nothing the
# other legs do not test, and GCC 12 gives false -Wrestrict warnings there).
if [ "$wine_leg" != 0 ]; then
  leg_start "Windows build, tests under wine"
  cmake -S . -B build-win -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 \
    -DZAM_WERROR=ON -DZAM_BENCH=OFF >/dev/null
  ninja -C build-win -j"$jobs" zam zam_tests
  export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko dialog
  wineserver -f -p >/dev/null 2>&1 &
  wineserver_pid=$!
  trap 'wineserver -k 2>/dev/null; kill "$wineserver_pid" 2>/dev/null
        wait "$wineserver_pid" 2>/dev/null; rm -f "$times_file"' EXIT
  # wineboot makes the prefix the first time and starts wine's own
  # services, here with no output attached: started by the first test
  # process instead, they would keep its output pipe open, and ctest would
  # wait for its end until the time-out.
  wineboot -i >/dev/null 2>&1 </dev/null
  # Wine now and then fails to start a process: a test gets three tries.
  # interop (Linux peers), package and crash (fork and SIGKILL) stay on
  # Linux.
  run_ctest build-win --timeout 600 --repeat until-pass:3 \
    -LE 'interop|package|crash'
  # The example node with zam.exe: the same log and outbound as on Linux.
  tests/package/example_windows_test.sh build/zam build-win/zam.exe
  # The server ends every process of this prefix with it.
  wineserver -k 2>/dev/null || kill "$wineserver_pid" 2>/dev/null || true
  wait "$wineserver_pid" 2>/dev/null || true
  trap 'rm -f "$times_file"' EXIT
  leg_end
fi
# ---- end of Windows leg ------------------------------------------------------

# Fuzzing is deterministic: every target starts from its committed seeds
# (fuzz/corpus/<target>) with a fixed seed and a fixed number of runs, so a
# CI run finds what the same run finds here. The runs per target are sized
# for about 30 s on one core; -max_total_time is only a safety cap.
# FUZZ=0 (or FUZZ_SECONDS=0) skips the leg; FUZZ_SECONDS=N changes the cap.
declare -A fuzz_runs=(
  [archivers_fuzz]=11000
  [area_config_rewrite_fuzz]=1100
  [config_fuzz]=8000
  [fido_address_fuzz]=800000
  [filebone_list_fuzz]=6500
  [filefix_request_fuzz]=120000
  [files_bbs_fuzz]=38000
  [host_path_fuzz]=250000
  [line_reader_fuzz]=200000
  [max_area_data_fuzz]=120000
  [max_prm_fuzz]=260000
  [msgapi_fuzz]=18000
  [pending_record_fuzz]=450000
  [tic_fuzz]=110000
  [wild_match_fuzz]=1300000
)
fuzz_cap=${FUZZ_SECONDS:-120}
if [ "${FUZZ:-1}" != 0 ] && [ "$fuzz_cap" -gt 0 ] &&
    ls fuzz/*_fuzz.cc >/dev/null 2>&1; then
  leg_start "fuzzing, fixed seed and runs per target"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAM_FUZZ=ON -DZAM_WERROR=ON \
    -DZAM_BENCH=OFF >/dev/null
  targets=()
  for f in fuzz/*_fuzz.cc; do targets+=("$(basename "$f" .cc)"); done
  ninja -C build-fuzz -j"$jobs" "${targets[@]}"
  # One target per core at a time, so that a busy machine does not make
  # slow inputs look like hangs.
  run_fuzz() {
    local t=$1 runs=$2 corpus="build-fuzz/corpus/$1" log="build-fuzz/fuzz-$1.log"
    local seeds=()
    # A fresh working corpus each time: inputs kept from an earlier run
    # would change what this run explores.
    rm -rf "$corpus"
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
    # New inputs go to the first corpus directory; the committed seeds are
    # only read.
    # A fixed, small environment and no reload of the corpus on a timer:
    # addresses and timing must not steer the mutations.
    if ! $FUZZ_WRAP env -i PATH=/usr/bin:/bin build-fuzz/fuzz/"$t" \
        -seed=1 -runs="$runs" -reload=0 \
        -max_total_time="$FUZZ_CAP" -timeout=30 -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/$t-" -print_final_stats=1 "$corpus" "${seeds[@]}" >"$log" 2>&1; then
      echo "FUZZ FAILURE: $t (input saved as build-fuzz/$t-crash-*; commit it" \
        "into fuzz/corpus/$t once fixed)"
      tail -40 "$log"
      return 1
    fi
    echo "fuzz $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') inputs"
  }
  # Pointer values reach the mutations through the comparison tracing, so
  # the same seed only repeats with address randomisation off.
  FUZZ_WRAP=
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    FUZZ_WRAP="setarch $(uname -m) -R"
  else
    echo "note: address randomisation stays on; fuzzing may not repeat exactly"
  fi
  export -f run_fuzz
  export FUZZ_WRAP
  export FUZZ_CAP=$fuzz_cap
  for t in "${targets[@]}"; do
    # A target not in the table gets a modest default.
    echo "$t ${fuzz_runs[$t]:-20000}"
  done | xargs -P "$jobs" -L1 bash -c 'run_fuzz "$@"' _ ||
    { echo "fuzzing found a fault"; exit 1; }
  echo "fuzzing: no crash, hang or sanitizer report"
  leg_end
fi

echo "== all tests passed"
