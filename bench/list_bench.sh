#!/bin/sh
# List and export throughput against the database's own dump tools, measured
# in one run.
#
#   sh bench/list_bench.sh [ROWS...]     (default: 100000 1000000)
#
# For each size it builds the facts table (bench/common.sh) in SQLite (and in a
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
. bench/common.sh
sizes=${*:-100000 1000000}
bench_tools hyperfine time
bench_build "$(nproc)" vexosql10s vexodslogin
bench_scratch vexo-bench
bench_home
bench_pg_start

# The server's input for one workload: connect, one block, exit.
list_input() {  # login name sql
  printf 'connect=%s\ncsv-start\nrepfile=%s\nstartqry=%s\ncsv-end\nexit\n' "$1" "$2" "$3"
}
export_input() {  # login name sql
  printf 'connect=%s\nreport-start\nrepfile=%s\nstartqry=%s\nout_type=5\nreport-end\nexit\n' "$1" "$2" "$3"
}

q_all="select id, region, year, product, qty, price, sold_on, note from facts order by id"
echo "| rows | workload | report server | baseline | ratio |"
echo "|---|---|---|---|---|"
for rows in $sizes; do
  db=$home/bench.db
  rm -f "$db"
  facts_sql "$rows" | sqlite3 "$db"
  sqlite_source "$db"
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
  pg_load_facts "$db"
  pg_source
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
