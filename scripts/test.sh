#!/bin/sh
# Builds the project twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds. Prints the
# time of each build and test run, and the total time (also after a failure).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 4)
# Minutes and seconds from time $1 to time $2 (seconds since the epoch).
span() { t=$(($2 - $1)); printf '%dm%02ds' $((t / 60)) $((t % 60)); }
start=$(date +%s)
trap 'echo "== total time: $(span "$start" "$(date +%s)")"' EXIT
for variant in plain sanitize; do
  dir=build-test-$variant
  flag=OFF
  [ "$variant" = sanitize ] && flag=ON
  echo "== $variant build"
  t0=$(date +%s)
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXO_SANITIZE=$flag >/dev/null
  cmake --build "$dir" -j"$jobs"
  t1=$(date +%s)
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600
  t2=$(date +%s)
  echo "== $variant: build $(span "$t0" "$t1"), tests $(span "$t1" "$t2")"
done
