#!/bin/sh
# The Sybase build against the release-7 build on the same data, same run:
#   W1 the whole table as a one-page report and W3 a two-level break report
#      (as in report_bench.sh) through vexosybs, as ratios to vexosql10s
#   "sexec=" of the whole table through qsybconn, as a ratio to qoraconn10s
# on SQLite and on a throwaway PostgreSQL cluster (target: within 1.3x).
#
#   sh bench/sybase_bench.sh [ROWS]     (default: 100000)
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
rows=${1:-100000}
runs=${BENCH_RUNS:-3}
command -v hyperfine >/dev/null || { apt-get install -y -q hyperfine >/dev/null; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target vexosql10s vexosybs qoraconn10s qsybconn vexodslogin >/dev/null
bin=$top/build-bench

work=$(mktemp -d /tmp/vexo-sybbench-XXXXXX)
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
  CASE WHEN i % 20 = 0 THEN 'a, "quoted" <&> naïve' ELSE 'plain note ' || (i % 97) END
FROM n;
SQL
}

db=$home/bench.db
gen_sql "$rows" | sqlite3 "$db"
sqlite3 -csv "$db" "select * from facts" > "$work/facts.csv"
psql -X -q -c "DROP TABLE IF EXISTS facts; CREATE TABLE facts (id INTEGER PRIMARY KEY, region VARCHAR(12),
  year INTEGER, product VARCHAR(16), qty INTEGER, price NUMERIC(9,2), sold_on DATE, note VARCHAR(40));"
psql -X -q -c "\\copy facts from '$work/facts.csv' with (format csv)"
{
  echo "default sqlite:$db"
  echo tiger | "$bin/tools/vexodslogin" default scott
  echo "pg postgresql:host=$PGHOST port=$PGPORT dbname=$PGDATABASE"
} > "$home/server/datasources"

q_all="select id, region, year, product, qty, price, sold_on, note from facts order by id"
q_brk="select region, year, product, qty, price, note from facts order by region, year, id"
brk="startbrk=2;1;1
startfun=r_sum;4;2;r_avg;5;2;r_min;5;2;r_max;5;2;r_count;4;2;r_distinctcount;3;2;r_sum;4;0
"
report_input() {  # login name sql extra
  printf 'connect=%s\nreport-start\nrepfile=%s\nstartqry=%s\nrowpages=%s\nout_type=1\n%sreport-end\nexit\n' \
    "$1" "$2" "$3" "$((rows + 1))" "$4"
}
mean() {  # hyperfine json file, command index
  python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][int(sys.argv[2])]['mean'])" "$1" "$2"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

# compare NAME SYBASE_COMMAND ORACLE_COMMAND: one table line.
compare() {
  hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/c.json" "sh -c '$2'" "sh -c '$3'" >/dev/null
  s=$(mean "$work/c.json" 0)
  o=$(mean "$work/c.json" 1)
  printf '| %s | %s | %.3f s | %.3f s | %s |\n' "$rows" "$1" "$s" "$o" "$(ratio "$s" "$o")"
}

echo "| rows | workload | Sybase build | release-7 build | ratio |"
echo "|---|---|---|---|---|"
for source in sqlite pg; do
  if [ "$source" = sqlite ]; then syb_login="scott/tiger@default"; ora_login="scott/tiger"; label="SQLite"
  else syb_login="$PGUSER/x@pg"; ora_login="$PGUSER/x@pg"; label="PostgreSQL"; fi
  report_input "$syb_login" w1 "$q_all" "" > "$work/w1s.in"
  report_input "$ora_login" w1 "$q_all" "" > "$work/w1o.in"
  report_input "$syb_login" w3 "$q_brk" "$brk" > "$work/w3s.in"
  report_input "$ora_login" w3 "$q_brk" "$brk" > "$work/w3o.in"
  compare "$label W1 one page" "cd $home && $bin/vexosybs VEXOHOME=$home < $work/w1s.in > /dev/null" \
    "cd $home && $bin/vexosql10s VEXOHOME=$home < $work/w1o.in > /dev/null"
  compare "$label W3 two-level breaks" "cd $home && $bin/vexosybs VEXOHOME=$home < $work/w3s.in > /dev/null" \
    "cd $home && $bin/vexosql10s VEXOHOME=$home < $work/w3o.in > /dev/null"
  if [ "$source" = sqlite ]; then conn_alias=default; else conn_alias=pg; fi
  printf 'connect=%s\nsexec=%s\nEXIT\n' "$(echo "$syb_login" | sed 's/@.*//')@$conn_alias" "$q_all" > "$work/sx.in"
  printf 'connect=%s\nsexec=%s\nEXIT\n' "$(echo "$ora_login" | sed 's/@.*//')@$conn_alias" "$q_all" > "$work/ox.in"
  compare "$label sexec=" "cd $work && VEXO_SERVERS=$home/server/datasources $bin/dbaccess/qsybconn < $work/sx.in > /dev/null" \
    "cd $work && VEXO_DATASOURCES=$home/server/datasources $bin/dbaccess/qoraconn10s < $work/ox.in > /dev/null"
done
