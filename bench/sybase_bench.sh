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
. bench/common.sh
rows=${1:-100000}
runs=${BENCH_RUNS:-3}
bench_tools hyperfine
bench_build "$(nproc)" vexosql10s vexosybs qoraconn10s qsybconn vexodslogin
bin=$top/build-bench
bench_scratch vexo-sybbench
bench_home
bench_pg_start

db=$home/bench.db
facts_sql "$rows" "CASE WHEN i % 20 = 0 THEN 'a, \"quoted\" <&> naïve' ELSE 'plain note ' || (i % 97) END" | sqlite3 "$db"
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
