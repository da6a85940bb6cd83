#!/bin/sh
# Charts, cubes and the hierarchy builder against the database and "sort -u",
# measured in one run.
#
#   sh bench/chart_bench.sh [ROWS [CUBE_ROWS [PATHS]]]   (defaults 1000000 100000 1000000)
#
# Times with hyperfine and prints ratios to the baselines:
#   C1 an applet chart of a GROUP BY over ROWS rows (inline values file)
#   C2 the same as an image chart drawn by the chart engine (GIF and PNG)
#      both vs sqlite3 of the same GROUP BY query alone
#   K1 a cube of CUBE_ROWS rows with a three-level dimension (region, year,
#      product) from a SELECT hierarchy and two measures, builder included,
#      vs sqlite3 -csv of the same rows
#   H1 the hierarchy builder (genHieFile) over PATHS sorted member paths of
#      three levels vs "sort -u" of the same lines
# and the peak resident memory of C1, K1 and H1.
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
rows=${1:-1000000}
cube_rows=${2:-100000}
paths=${3:-1000000}
bench_tools hyperfine time
bench_build 4 vexosql10s vexodslogin vexoengine vexo_drivers
# shellcheck disable=SC2046
c++ -O2 -std=c++20 -Idrivers -Iplatform bench/hie_bench.cpp build-bench/libvexo_drivers.a \
  build-bench/libvexo_platform.a $(pkg-config --cflags --libs sqlite3 nettle libpq) -o build-bench/hie_bench

bench_scratch vexo-bench
bench_home
echo "JAVAPATH=$top/build-bench/tools/vexoengine" >> "$home/morvelta/admin/orbelsql.cfg"

gen_sql() {  # rows
  cat <<SQL
CREATE TABLE facts (id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(16),
                    qty INTEGER, price NUMERIC(9,2));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
INSERT INTO facts SELECT i, 'R' || (i % 17), 2020 + i % 5, 'P' || (i % 250),
  CASE WHEN i % 100 = 7 THEN NULL ELSE (i * 7) % 50 END, ((i * 13) % 10000) / 100.0
FROM n;
SQL
}

db=$home/bench.db
gen_sql "$rows" | sqlite3 "$db"
sqlite3 "$db" "CREATE TABLE cubefacts AS SELECT * FROM facts WHERE id <= $cube_rows"
sqlite_source "$db"

q_grp="select region, year, sum(qty) from facts group by region, year order by region, year"
q_cube="select region, year, product, qty, price from cubefacts"
printf 'connect=scott/tiger\nchart-start\nrepfile=c1\nstartqry=%s\naxis1=region\naxis3=year\naxis2=Quantity;qty\nchart-end\nexit\n' \
  "$q_grp" > "$work/c1.in"
printf 'connect=scott/tiger\nchart-start\nrepfile=c2\ngen_image\nappletsize=800,600\nstartqry=%s\naxis1=region\naxis3=year\naxis2=Quantity;qty\nchart-end\nexit\n' \
  "$q_grp" > "$work/c2.in"
printf 'connect=scott/tiger\ncube-start\nrepfile=k1\nstartqry=%s\nstartbrk=1;3\ndim=Place\nmeas=Qty;Price\nhier=select region, year, product from cubefacts\ncube-end\nexit\n' \
  "$q_cube" > "$work/k1.in"

# Member paths of three levels, sorted and distinct, as the HDT file holds them.
awk -v n="$paths" 'BEGIN { for (i = 0; i < n; i++) printf "R%d;Y%d;P%d\n", i % 97, (i / 97) % 101, i }' \
  | LC_ALL=C sort -u > "$work/paths.hdt"
shuf --random-source="$work/paths.hdt" "$work/paths.hdt" > "$work/paths.txt"

run="cd $home && $server VEXOHOME=$home"
hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/c.json" \
  "sh -c '$run < $work/c1.in > /dev/null'" \
  "sh -c '$run < $work/c2.in > /dev/null'" \
  "sh -c 'sqlite3 $db \"$q_grp\" > /dev/null'" >/dev/null
hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/k.json" \
  "sh -c '$run < $work/k1.in > /dev/null'" \
  "sh -c 'sqlite3 -csv $db \"$q_cube\" > /dev/null'" >/dev/null
hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/h.json" \
  "$top/build-bench/hie_bench $work/paths.hdt $work/paths.hie" \
  "sh -c 'LC_ALL=C sort -u $work/paths.txt > /dev/null'" >/dev/null
c1=$(mean "$work/c.json" 0); c2=$(mean "$work/c.json" 1); q=$(mean "$work/c.json" 2)
k1=$(mean "$work/k.json" 0); kq=$(mean "$work/k.json" 1)
h1=$(mean "$work/h.json" 0); su=$(mean "$work/h.json" 1)
echo "| workload | server | baseline | ratio |"
echo "|---|---|---|---|"
echo "| C1 applet chart, $rows rows | ${c1}s | sqlite3 GROUP BY ${q}s | $(ratio "$c1" "$q") |"
echo "| C2 image chart, $rows rows | ${c2}s | sqlite3 GROUP BY ${q}s | $(ratio "$c2" "$q") |"
echo "| K1 cube, $cube_rows rows, 3-level dimension | ${k1}s | sqlite3 -csv ${kq}s | $(ratio "$k1" "$kq") |"
echo "| H1 genHieFile, $paths paths | ${h1}s | sort -u ${su}s | $(ratio "$h1" "$su") |"
echo "| C1 peak memory | $(peak "$work/c1.in") KiB | | |"
echo "| K1 peak memory | $(peak "$work/k1.in") KiB | | |"
echo "| H1 peak memory | $( /usr/bin/time -f %M "$top/build-bench/hie_bench" "$work/paths.hdt" "$work/paths.hie" 2>&1 | tail -n 1) KiB | | |"
