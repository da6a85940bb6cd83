#!/bin/sh
# Fetch speed of the call interface: ofen in batches against "sqlite3 -csv"
# of the same query, in the same run.
#
#   sh bench/ofen_bench.sh [ROWS [BATCH]]     (defaults 100000 and 500)
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
bench_build 4 vexo_platform
# shellcheck disable=SC2046
c++ -O2 -std=c++20 -Iplatform bench/ofen_bench.cpp build-bench/libvexo_platform.a \
  $(pkg-config --cflags --libs sqlite3 nettle libpq) -o build-bench/ofen_bench
build-bench/ofen_bench "$@"
