#!/bin/sh
# List and export throughput against the database's own dump tools, measured
# in one run.
#
#   sh bench/list_bench.sh [ROWS...]     (default: 100000 1000000)
#
# For each size it builds the table of report_bench.sh in SQLite (and in a
# throwaway PostgreSQL cluster), then times with hyperfine and prints ratios
# to the baselines:
#   W5 the whole table as delimited text (repstyle 1, a "csv-start" block)
#   W6 the cached-data export of the same query (out_type=5: the CSV file,
#      its definition and the Java report page; no output manager)
# both against sqlite3 -csv of the same query, and on PostgreSQL against
# psql COPY TO STDOUT (CSV). It also prints the peak resident memory of W5
# and W6 at every size (it must stay flat).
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

# The server's input for one workload: connect, one block, exit.
list_input() {  # login name sql
  printf 'connect=%s\ncsv-start\nrepfile=%s\nstartqry=%s\ncsv-end\nexit\n' "$1" "$2" "$3"
}
export_input() {  # login name sql
  printf 'connect=%s\nreport-start\nrepfile=%s\nstartqry=%s\nout_type=5\nreport-end\nexit\n' "$1" "$2" "$3"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
mean() {  # hyperfine json file, command index
  python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][int(sys.argv[2])]['mean'])" "$1" "$2"
}
peak() {  # input file: the server's peak resident memory in KiB
  (cd "$home" && /usr/bin/time -f %M "$server" "VEXOHOME=$home" < "$1" > /dev/null) 2>&1 | tail -n 1
}

q_all="select id, region, year, product, qty, price, sold_on, note from facts order by id"
echo "| rows | workload | report server | baseline | ratio |"
echo "|---|---|---|---|---|"
for rows in $sizes; do
  db=$home/bench.db
  rm -f "$db"
  gen_sql "$rows" | sqlite3 "$db"
  { echo "default sqlite:$db"; echo tiger | "$top/build-bench/tools/vexodslogin" default scott; } > "$home/server/datasources"
  list_input scott/tiger w5 "$q_all" > "$work/w5.in"
  export_input scott/tiger w6 "$q_all" > "$work/w6.in"
  run="cd $home && $server VEXOHOME=$home"
  hyperfine -N -i --warmup 2 --runs 5 --export-json "$work/s.json" \
    "sh -c '$run < $work/w5.in > /dev/null'" \
    "sh -c '$run < $work/w6.in > /dev/null'" \
    "sh -c 'sqlite3 -csv $db \"$q_all\" > /dev/null'" >/dev/null
  w5=$(mean "$work/s.json" 0); w6=$(mean "$work/s.json" 1); csv=$(mean "$work/s.json" 2)
  echo "| $rows | W5 delimited text | ${w5}s | sqlite3 -csv ${csv}s | $(ratio "$w5" "$csv") |"
  echo "| $rows | W6 cached-data export | ${w6}s | sqlite3 -csv ${csv}s | $(ratio "$w6" "$csv") |"
  echo "| $rows | W5 peak memory | $(peak "$work/w5.in") KiB | | |"
  echo "| $rows | W6 peak memory | $(peak "$work/w6.in") KiB | | |"

  # PostgreSQL: the same table, loaded from SQLite through CSV.
  psql -q -X -c "DROP TABLE IF EXISTS facts" -c "CREATE TABLE facts (id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(16), qty INTEGER, price NUMERIC(9,2), sold_on DATE, note VARCHAR(40))" >/dev/null
  sqlite3 -csv "$db" "select * from facts" | psql -q -X -c "\\copy facts from stdin with (format csv)"
  echo "default postgresql:host=$PGHOST port=$PGPORT dbname=$PGDATABASE" > "$home/server/datasources"
  list_input "$PGUSER/x" p5 "$q_all" > "$work/p5.in"
  export_input "$PGUSER/x" p6 "$q_all" > "$work/p6.in"
  hyperfine -N -i --warmup 2 --runs 5 --export-json "$work/p.json" \
    "sh -c '$run < $work/p5.in > /dev/null'" \
    "sh -c '$run < $work/p6.in > /dev/null'" \
    "sh -c 'psql -X -q -c \"COPY ($q_all) TO STDOUT WITH (FORMAT csv)\" > /dev/null'" >/dev/null
  p5=$(mean "$work/p.json" 0); p6=$(mean "$work/p.json" 1); copy=$(mean "$work/p.json" 2)
  echo "| $rows | PG W5 delimited text | ${p5}s | psql COPY ${copy}s | $(ratio "$p5" "$copy") |"
  echo "| $rows | PG W6 cached-data export | ${p6}s | psql COPY ${copy}s | $(ratio "$p6" "$copy") |"
  echo "| $rows | PG W5 peak memory | $(peak "$work/p5.in") KiB | | |"
  echo "| $rows | PG W6 peak memory | $(peak "$work/p6.in") KiB | | |"
done
