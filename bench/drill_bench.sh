#!/bin/sh
# Drill-down, master/detail and level-style report throughput against the
# database's own dump tools, measured in one run.
#
#   sh bench/drill_bench.sh [ROWS...]     (default: 100000 1000000)
#
# For each size it builds the table of report_bench.sh in SQLite (and in a
# throwaway PostgreSQL cluster), then times with hyperfine and prints ratios
# to the baselines:
#   D1 a two-level drill-down (region, year) with a detail page per group,
#      summaries at both levels and of the report (repstyle 5)
#   D2 a master/detail report on the same levels (repstyle 3)
#   D3 a level-style report: region as a drill level, year and the rows in
#      master/detail style (repstyle 12, substyle 1;2|3)
# against sqlite3 -csv of the same sorted query, and on PostgreSQL against
# psql COPY TO STDOUT. It also prints the peak resident memory of D1, D2 and
# D3 at every size (it must stay flat).
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
sizes=${*:-100000 1000000}
command -v hyperfine >/dev/null || { apt-get install -y -q hyperfine >/dev/null; }
[ -x /usr/bin/time ] || apt-get install -y -q time >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target vexosql10s vexodslogin >/dev/null
server=$top/build-bench/vexosql10s

work=$(mktemp -d /tmp/vexo-bench-XXXXXX)
trap 'sh tests/support/pg_cluster.sh stop "$work/pg" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home/server" "$home/morvelta/user" "$home/morvelta/tmp"
cp -R samples/home-template/. "$home/"
sh tests/support/pg_cluster.sh start "$work/pg" >/dev/null
. "$work/pg/env"
export PGHOST PGPORT PGUSER PGDATABASE

gen_sql() {  # rows
  cat <<SQL
CREATE TABLE facts (id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(16),
                    qty INTEGER, price NUMERIC(9,2), sold_on DATE, note VARCHAR(40));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
INSERT INTO facts SELECT i, 'R' || (i % 17), 2020 + i % 5, 'P' || (i % 250),
  CASE WHEN i % 100 = 7 THEN NULL ELSE (i * 7) % 50 END,
  CASE WHEN i % 100 = 9 THEN NULL ELSE ((i * 13) % 10000) / 100.0 END,
  date('2020-01-01', '+' || (i % 1500) || ' days'),
  CASE WHEN i % 20 = 0 THEN 'a, "quoted" <&> ' || char(10) || ' naïve ✓' ELSE 'plain note ' || (i % 97) END
FROM n;
SQL
}

q="select region, year, product, qty, price, note from facts order by region, year, id"
common="startqry=$q
startcol=Region;Year;Product;Qty;Price;Note
startbrk=2;1;1
startfun=r_sum;4;1;r_avg;5;1;r_count;4;1;r_sum;4;2;r_max;5;2;r_sum;4;0"

# The server's input for one workload: connect, one report block, exit.
drill_input() {  # login name rows extra-settings
  printf 'connect=%s\nreport-start\nrepfile=%s\n%s\nrowpages=%s\n%s\nreport-end\nexit\n' \
    "$1" "$2" "$common" "$(($3 + 1))" "$4"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
mean() {  # hyperfine json file, command index
  python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][int(sys.argv[2])]['mean'])" "$1" "$2"
}
peak() {  # input file: peak resident memory of one server run, KiB
  (cd "$home" && /usr/bin/time -f %M "$server" "VEXOHOME=$home" < "$1" > /dev/null) 2>&1 | tail -n 1
}

echo "| rows | workload | report server | baseline | ratio |"
echo "|---|---|---|---|---|"
for rows in $sizes; do
  db=$home/bench.db
  rm -f "$db"
  gen_sql "$rows" | sqlite3 "$db"
  { echo "default sqlite:$db"; echo tiger | "$top/build-bench/tools/vexodslogin" default scott; } > "$home/server/datasources"
  drill_input scott/tiger d1 "$rows" "repstyle=5" > "$work/d1.in"
  drill_input scott/tiger d2 "$rows" "repstyle=3" > "$work/d2.in"
  drill_input scott/tiger d3 "$rows" "repstyle=12
substyle=1;2|3" > "$work/d3.in"
  run="cd $home && $server VEXOHOME=$home"
  hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/s.json" \
    "sh -c 'sqlite3 -csv $db \"$q\" > /dev/null'" \
    "sh -c '$run < $work/d1.in > /dev/null'" \
    "sh -c '$run < $work/d2.in > /dev/null'" \
    "sh -c '$run < $work/d3.in > /dev/null'" >/dev/null
  base=$(mean "$work/s.json" 0)
  for i in 1 2 3; do
    t=$(mean "$work/s.json" "$i")
    case $i in 1) w="D1 drill-down, detail pages" ;; 2) w="D2 master/detail" ;; 3) w="D3 level style 12" ;; esac
    echo "| $rows | $w | ${t}s | sqlite3 -csv ${base}s | $(ratio "$t" "$base") |"
  done
  for i in 1 2 3; do echo "| $rows | D$i peak memory | $(peak "$work/d$i.in") KiB | | |"; done

  # PostgreSQL: the same table, loaded from SQLite through CSV.
  psql -q -X -c "DROP TABLE IF EXISTS facts" -c "CREATE TABLE facts (id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(16), qty INTEGER, price NUMERIC(9,2), sold_on DATE, note VARCHAR(40))" >/dev/null
  sqlite3 -csv "$db" "select * from facts" | psql -q -X -c "\\copy facts from stdin with (format csv)"
  echo "default postgresql:host=$PGHOST port=$PGPORT dbname=$PGDATABASE" > "$home/server/datasources"
  for i in 1 2 3; do sed "s|connect=scott/tiger|connect=$PGUSER/x|" "$work/d$i.in" > "$work/p$i.in"; done
  hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/p.json" \
    "sh -c 'psql -X -q -c \"COPY ($q) TO STDOUT\" > /dev/null'" \
    "sh -c '$run < $work/p1.in > /dev/null'" \
    "sh -c '$run < $work/p2.in > /dev/null'" \
    "sh -c '$run < $work/p3.in > /dev/null'" >/dev/null
  base=$(mean "$work/p.json" 0)
  for i in 1 2 3; do
    t=$(mean "$work/p.json" "$i")
    echo "| $rows | PG D$i | ${t}s | psql COPY ${base}s | $(ratio "$t" "$base") |"
  done
  for i in 1 2 3; do echo "| $rows | PG D$i peak memory | $(peak "$work/p$i.in") KiB | | |"; done
done
