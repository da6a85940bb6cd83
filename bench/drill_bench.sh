#!/bin/sh
# Drill-down, master/detail and level-style report throughput against the
# database's own dump tools, measured in one run.
#
#   sh bench/drill_bench.sh [ROWS...]     (default: 100000 1000000)
#
# For each size it builds the facts table (bench/common.sh) in SQLite (and in a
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
. bench/common.sh
sizes=${*:-100000 1000000}
bench_tools hyperfine time
bench_build "$(nproc)" vexosql10s vexodslogin
bench_scratch vexo-bench
bench_home
bench_pg_start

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

echo "| rows | workload | report server | baseline | ratio |"
echo "|---|---|---|---|---|"
for rows in $sizes; do
  db=$home/bench.db
  rm -f "$db"
  facts_sql "$rows" | sqlite3 "$db"
  sqlite_source "$db"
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
  pg_load_facts "$db"
  pg_source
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
