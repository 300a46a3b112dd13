#!/usr/bin/env bash
# The whole test command: installs what the tests need (as root), builds zam
# and its tests, runs them, runs them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the fuzz targets for a bounded time.
#   FUZZ_SECONDS=N   seconds per fuzz target (default 40; 0 skips fuzzing)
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

fuzz_seconds=${FUZZ_SECONDS:-40}
if [ "$fuzz_seconds" -gt 0 ] && ls fuzz/*_fuzz.cc >/dev/null 2>&1; then
  echo "== fuzzing, ${fuzz_seconds}s per target"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAM_FUZZ=ON -DZAM_BENCH=OFF >/dev/null
  targets=()
  for f in fuzz/*_fuzz.cc; do targets+=("$(basename "$f" .cc)"); done
  ninja -C build-fuzz "${targets[@]}"
  pids=()
  for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    seeds=()
    [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
    (cd build-fuzz && ./"$t" -max_total_time="$fuzz_seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "corpus/$t" "${seeds[@]/#/../}" \
        >"fuzz-$t.log" 2>&1 || { echo "FUZZ FAILURE: $t"; tail -40 "fuzz-$t.log"; exit 1; }) &
    pids+=($!)
  done
  fail=0
  for p in "${pids[@]}"; do wait "$p" || fail=1; done
  [ $fail -eq 0 ] || { echo "fuzzing found a fault"; exit 1; }
  echo "fuzzing: no crash, hang or sanitizer report"
fi

echo "== all tests passed"
