#!/bin/sh
# Crosstab throughput against the database's own GROUP BY, measured in one run.
#
#   sh bench/crosstab_bench.sh [ROWS...]     (default: 100000 1000000)
#
# For each size it builds the `facts` table (bench/common.sh, plain notes) in SQLite (and
# in a throwaway PostgreSQL cluster), then times with hyperfine a crosstab of
# region (down) by year (across) with the sums of qty and price, a total
# column per measure and the grand total rows, against the equivalent
# GROUP BY query in sqlite3 (psql on PostgreSQL):
#   X1 the crosstab over the grouped query (the database sums)
#   X2 the crosstab over the raw rows (the crosstab sums the rows that share
#      a region and a year)
# Every total of both crosstabs (CSV output) is checked against the SQL
# aggregates, and the peak resident memory of each run is printed.
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
sizes=${*:-100000 1000000}
bench_tools hyperfine time
bench_build "$(nproc)" vexosql10s vexodslogin
bench_scratch vexo-xbench
bench_home
bench_pg_start

q_grp="select region, year, sum(qty), sum(price) from facts group by region, year order by min(id)"
q_raw="select region, year, qty, price from facts"
xtab_input() {  # name sql user
  printf 'connect=%s\ncross-start\nrepfile=%s\nstartqry=%s\naxis1=region\naxis3=year\naxis2=Measures;Qty;Price\nmeasumm=1|1;1|1\nrepstyle=1\ncross-end\nexit\n' "$3" "$1" "$2"
}

mean() {  # hyperfine json file, command index (to the millisecond)
  python3 -c "import json,sys; print('%.3f' % json.load(open(sys.argv[1]))['results'][int(sys.argv[2])]['mean'])" "$1" "$2"
}

# The expected lines of the crosstab's CSV: one per region with its sums by
# year and its totals, then the grand total line; `sql` runs a query.

# Compares the crosstab CSV (region lines and grand total line) with the SQL
# figures; prints the number of lines checked or fails the run.
check_totals() {  # csv-file label
  db=$home/bench.db
  sqlite3 "$db" "with r as (select region, min(id) k from facts group by region),
                      y as (select year, min(id) k from facts group by year)
                 select r.region || ',' || (select group_concat(v, ',') from (
                     select printf('%.2f,%.2f', sum(f.qty), sum(f.price)) v from y
                     left join facts f on f.region = r.region and f.year = y.year group by y.year order by y.k))
                   || ',' || (select printf('%.2f,%.2f', sum(qty), sum(price)) from facts f where f.region = r.region)
                 from r order by r.k;
                 with y as (select year, min(id) k from facts group by year)
                 select 'Grand Total,' || (select group_concat(v, ',') from (
                     select printf('%.2f,%.2f', sum(f.qty), sum(f.price)) v from y join facts f on f.year = y.year
                     group by y.year order by y.k))
                   || ',' || (select printf('%.2f,%.2f', sum(qty), sum(price)) from facts);" > "$work/expected.csv"
  # The crosstab's lines after its two header lines (the columns follow the
  # years' first appearance, which both queries keep); the lines as a set.
  tail -n +3 "$1" | sort > "$work/got.csv"
  sort "$work/expected.csv" > "$work/want.csv"
  if ! cmp -s "$work/got.csv" "$work/want.csv"; then
    { echo "TOTALS DIFFER ($2):"; diff "$work/want.csv" "$work/got.csv" | head -20; } >&2; exit 1
  fi
  wc -l < "$work/want.csv" | tr -d ' '
}

echo "| rows | workload | report server | baseline | ratio | peak memory |"
echo "|---|---|---|---|---|---|"
for rows in $sizes; do
  db=$home/bench.db
  rm -f "$db"
  facts_sql "$rows" "'plain note ' || (i % 97)" | sqlite3 "$db"
  sqlite_source "$db"
  xtab_input x1 "$q_grp" scott/tiger > "$work/x1.in"
  xtab_input x2 "$q_raw" scott/tiger > "$work/x2.in"
  run="cd $home && $server VEXOHOME=$home"
  hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/x.json" \
    "sh -c '$run < $work/x1.in > /dev/null'" \
    "sh -c '$run < $work/x2.in > /dev/null'" \
    "sh -c 'sqlite3 $db \"$q_grp\" > /dev/null'" >/dev/null
  x1=$(mean "$work/x.json" 0); x2=$(mean "$work/x.json" 1); g=$(mean "$work/x.json" 2)
  n1=$(check_totals "$home/morvelta/user/scott/crosstab/x1.csv" "X1 sqlite")
  n2=$(check_totals "$home/morvelta/user/scott/crosstab/x2.csv" "X2 sqlite")
  echo "| $rows | X1 crosstab of the grouped query ($n1 lines checked) | ${x1}s | sqlite3 GROUP BY ${g}s | $(ratio "$x1" "$g") | $(peak "$work/x1.in") KiB |"
  echo "| $rows | X2 crosstab of the raw rows ($n2 lines checked) | ${x2}s | sqlite3 GROUP BY ${g}s | $(ratio "$x2" "$g") | $(peak "$work/x2.in") KiB |"

  # PostgreSQL: the same table, loaded from SQLite through CSV.
  pg_load_facts "$db" -c "SET client_min_messages = warning"
  pg_source
  xtab_input p1 "$q_grp" "$PGUSER/x" > "$work/p1.in"
  xtab_input p2 "$q_raw" "$PGUSER/x" > "$work/p2.in"
  hyperfine -N -i --warmup 1 --runs 3 --export-json "$work/p.json" \
    "sh -c '$run < $work/p1.in > /dev/null'" \
    "sh -c '$run < $work/p2.in > /dev/null'" \
    "sh -c 'psql -X -q -c \"$q_grp\" > /dev/null'" >/dev/null
  p1=$(mean "$work/p.json" 0); p2=$(mean "$work/p.json" 1); pg=$(mean "$work/p.json" 2)
  m1=$(check_totals "$home/morvelta/user/$PGUSER/crosstab/p1.csv" "X1 PostgreSQL")
  m2=$(check_totals "$home/morvelta/user/$PGUSER/crosstab/p2.csv" "X2 PostgreSQL")
  echo "| $rows | PG X1 crosstab of the grouped query ($m1 lines checked) | ${p1}s | psql GROUP BY ${pg}s | $(ratio "$p1" "$pg") | $(peak "$work/p1.in") KiB |"
  echo "| $rows | PG X2 crosstab of the raw rows ($m2 lines checked) | ${p2}s | psql GROUP BY ${pg}s | $(ratio "$p2" "$pg") | $(peak "$work/p2.in") KiB |"
done
