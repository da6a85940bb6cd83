#!/bin/sh
# Report throughput against the database's own dump tools, measured in one run.
#
#   sh bench/report_bench.sh [ROWS...]     (default: 100000 1000000)
#
# For each size it builds a table in SQLite (and in a throwaway PostgreSQL
# cluster), then times with hyperfine and prints ratios to the baselines:
#   W1 the whole table as a one-page report with its CSV copy
#      vs sqlite3 -csv and sqlite3 -html of the same query
#   W2 the same paged at 1000 rows per page
#   W3 a two-level break report (region, year) with sum, average, minimum,
#      maximum, count and distinct count vs sqlite3 -csv of the sorted rows
# and on PostgreSQL W1 and W3 vs psql COPY TO STDOUT. It also prints the peak
# resident memory of W1 at every size (it must stay flat).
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

report_input() {  # name sql rowpages extra
  printf 'connect=scott/tiger\nreport-start\nrepfile=%s\nstartqry=%s\nrowpages=%s\nout_type=1\n%sreport-end\nexit\n' "$1" "$2" "$3" "$4"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
mean() {  # hyperfine json file, command index
  python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][int(sys.argv[2])]['mean'])" "$1" "$2"
}

q_all="select id, region, year, product, qty, price, sold_on, note from facts order by id"
q_brk="select region, year, product, qty, price, note from facts order by region, year, id"
brk="startbrk=2;1;1
startfun=r_sum;4;2;r_avg;5;2;r_min;5;2;r_max;5;2;r_count;4;2;r_distinctcount;3;2;r_sum;4;0
"
echo "| rows | workload | report server | baseline | ratio |"
echo "|---|---|---|---|---|"
for rows in $sizes; do
  db=$home/bench.db
  rm -f "$db"
  gen_sql "$rows" | sqlite3 "$db"
  { echo "default sqlite:$db"; echo tiger | "$top/build-bench/tools/vexodslogin" default scott; } > "$home/server/datasources"
  report_input w1 "$q_all" "$((rows + 1))" "" > "$work/w1.in"
  report_input w2 "$q_all" 1000 "" > "$work/w2.in"
  report_input w3 "$q_brk" "$((rows + 1))" "$brk" > "$work/w3.in"
  run="cd $home && $server VEXOHOME=$home"
  hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/w1.json" \
    "sh -c '$run < $work/w1.in > /dev/null'" \
    "sh -c 'sqlite3 -csv $db \"$q_all\" > /dev/null'" \
    "sh -c 'sqlite3 -html $db \"$q_all\" > /dev/null'" >/dev/null
  hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/w2.json" "sh -c '$run < $work/w2.in > /dev/null'" >/dev/null
  hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/w3.json" \
    "sh -c '$run < $work/w3.in > /dev/null'" \
    "sh -c 'sqlite3 -csv $db \"$q_brk\" > /dev/null'" >/dev/null
  w1=$(mean "$work/w1.json" 0); csv=$(mean "$work/w1.json" 1); html=$(mean "$work/w1.json" 2)
  w2=$(mean "$work/w2.json" 0); w3=$(mean "$work/w3.json" 0); sorted=$(mean "$work/w3.json" 1)
  echo "| $rows | W1 page + CSV | ${w1}s | sqlite3 -csv ${csv}s | $(ratio "$w1" "$csv") |"
  echo "| $rows | W1 page + CSV | ${w1}s | sqlite3 -html ${html}s | $(ratio "$w1" "$html") |"
  echo "| $rows | W2 paged by 1000 | ${w2}s | sqlite3 -html ${html}s | $(ratio "$w2" "$html") |"
  echo "| $rows | W3 two-level breaks | ${w3}s | sorted sqlite3 -csv ${sorted}s | $(ratio "$w3" "$sorted") |"
  rss=$( (cd "$home" && /usr/bin/time -f %M "$server" "VEXOHOME=$home" < "$work/w1.in" > /dev/null) 2>&1 | tail -n 1)
  echo "| $rows | W1 peak memory | ${rss} KiB | | |"

  # PostgreSQL: the same table, loaded from SQLite through CSV.
  psql -q -X -c "DROP TABLE IF EXISTS facts" -c "CREATE TABLE facts (id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(16), qty INTEGER, price NUMERIC(9,2), sold_on DATE, note VARCHAR(40))" >/dev/null
  sqlite3 -csv "$db" "select * from facts" | psql -q -X -c "\\copy facts from stdin with (format csv)"
  echo "default postgresql:host=$PGHOST port=$PGPORT dbname=$PGDATABASE" > "$home/server/datasources"
  report_input w1 "$q_all" "$((rows + 1))" "" | sed "s|connect=scott/tiger|connect=$PGUSER/x|" > "$work/p1.in"
  report_input w3 "$q_brk" "$((rows + 1))" "$brk" | sed "s|connect=scott/tiger|connect=$PGUSER/x|" > "$work/p3.in"
  hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/p.json" \
    "sh -c '$run < $work/p1.in > /dev/null'" \
    "sh -c 'psql -X -q -c \"COPY ($q_all) TO STDOUT\" > /dev/null'" \
    "sh -c '$run < $work/p3.in > /dev/null'" \
    "sh -c 'psql -X -q -c \"COPY ($q_brk) TO STDOUT\" > /dev/null'" >/dev/null
  p1=$(mean "$work/p.json" 0); c1=$(mean "$work/p.json" 1); p3=$(mean "$work/p.json" 2); c3=$(mean "$work/p.json" 3)
  echo "| $rows | PG W1 page + CSV | ${p1}s | psql COPY ${c1}s | $(ratio "$p1" "$c1") |"
  echo "| $rows | PG W3 two-level breaks | ${p3}s | psql COPY ${c3}s | $(ratio "$p3" "$c3") |"
done
