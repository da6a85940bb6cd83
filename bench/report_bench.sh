#!/bin/sh
# Report throughput against the database's own dump tools and against the
# floor, all commands of one size interleaved round by round in one run.
#
#   sh bench/report_bench.sh [ROWS...]     (default: 100000 1000000)
#
# Environment: ROUNDS (default 5), BEFORE (another server binary, for
# example a build of an earlier revision, timed in the same rounds).
#
# For each size it builds the `facts` table in SQLite and in a throwaway
# PostgreSQL cluster, then times (bench/interleave.py, one warm-up round):
#   W1  the whole table as one page            vs sqlite3 -html
#   W1C the same page with its CSV copy        vs sqlite3 -csv
#   W2  the page split at 1000 rows per page   vs sqlite3 -html
#   W3  a two-level break report (region, year) with sum, average, minimum,
#       maximum, count and distinct count      vs sqlite3 -csv of the sorted rows
#   W4  distinct counts of the id column per region and over the whole
#       table (peak memory: the one output whose memory grows with the rows)
#   PG W1, PG W3                               vs psql COPY TO STDOUT
# Every command writes its output to files. The floor of W1, W1C and W3 is a
# plain scan of the query (scan_floor, every value read as text) plus writing
# the bytes the server wrote (cat of its files) plus a server run that only
# connects and exits (start-up and the data source's login check).
# Printed: median seconds, the spread (lowest-highest), the median CPU time
# of the command's own processes (for PostgreSQL: the client side), and the
# ratios of the medians.
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
sizes=${*:-100000 1000000}
rounds=${ROUNDS:-5}
before=${BEFORE:-}
bench_tools time
bench_build 4 vexosql10s vexodslogin
c++ -O2 -o build-bench/scan_floor bench/scan_floor.cpp -lsqlite3
floor_scan=$top/build-bench/scan_floor

bench_scratch vexo-report-bench
out=$work/out
mkdir -p "$out"
bench_home
bench_pg_start

report_input() {  # login name sql rowpages extra
  printf 'connect=%s\nreport-start\nrepfile=%s\nstartqry=%s\nrowpages=%s\n%sreport-end\nexit\n' "$1" "$2" "$3" "$4" "$5"
}

q_all="select id, region, year, product, qty, price, sold_on, note from facts order by id"
q_brk="select region, year, product, qty, price, note from facts order by region, year, id"
brk="startbrk=2;1;1
startfun=r_sum;4;2;r_avg;5;2;r_min;5;2;r_max;5;2;r_count;4;2;r_distinctcount;3;2;r_sum;4;0
"
q_dist="select region, id, qty from facts order by region, id"
dist="startbrk=1;1;1
startfun=r_distinctcount;2;1;r_distinctcount;2;0
"
html=$home/morvelta/user/scott/html

# Prints "| rows | workload | seconds (spread) | baseline | ratio | floor |"
# lines from the runner's output: name median low high cpu.
report() {  # results rows
  python3 - "$1" "$2" <<'PY'
import sys
res = {}
for line in open(sys.argv[1]):
    n, med, lo, hi, cpu = line.split()
    res[n] = (float(med), float(lo), float(hi), float(cpu))
rows = sys.argv[2]
def s(n):
    m, lo, hi, cpu = res[n]
    return f"{m:.3f} s ({lo:.3f}-{hi:.3f}), CPU {cpu:.3f} s"
def floor(parts):
    return sum(res[p][0] for p in parts)
table = [
    ("W1 one page", "w1", "html", "sqlite3 -html", ["scan", "write_w1", "connect"]),
    ("W1C page + CSV", "w1c", "csv", "sqlite3 -csv", ["scan", "write_w1c", "connect"]),
    ("W2 paged by 1000", "w2", "html", "sqlite3 -html", None),
    ("W3 two-level breaks", "w3", "sorted", "sorted sqlite3 -csv", ["scan_brk", "write_w3", "connect"]),
    ("PG W1 one page", "p1", "copy1", "psql COPY", None),
    ("PG W3 two-level breaks", "p3", "copy3", "psql COPY", None),
]
for label, n, base, base_label, fl in table:
    for side in ("", "before_"):
        key = side + n
        if key not in res:
            continue
        ratio = res[key][0] / res[base][0]
        f = ""
        if fl:
            fv = floor(fl)
            f = f"{fv:.3f} s, {res[key][0] / fv:.2f}x"
        who = "before" if side else "now"
        print(f"| {rows} | {label} ({who}) | {s(key)} | {base_label} {s(base)} | {ratio:.2f}x | {f} |")
PY
}

echo "| rows | workload | server (spread), CPU | baseline (spread), CPU | ratio | floor, ratio to it |"
echo "|---|---|---|---|---|---|"
for rows in $sizes; do
  db=$home/bench.db
  rm -f "$db"
  facts_sql "$rows" | sqlite3 "$db"
  sqlite_source "$db"
  all=$((rows + 1))
  report_input scott/tiger w1 "$q_all" "$all" "" > "$work/w1.in"
  report_input scott/tiger w1c "$q_all" "$all" "out_type=1
" > "$work/w1c.in"
  report_input scott/tiger w2 "$q_all" 1000 "" > "$work/w2.in"
  report_input scott/tiger w3 "$q_brk" "$all" "$brk" > "$work/w3.in"
  report_input scott/tiger w4 "$q_dist" "$all" "$dist" > "$work/w4.in"
  printf 'connect=scott/tiger\nexit\n' > "$work/connect.in"
  # The interactive server always ends with status 1; its reply is checked
  # after the rounds instead.
  run() { echo "cd $home && { $1 VEXOHOME=$home < $work/$2.in > $out/$2.reply || true; }"; }
  # With BEFORE, both servers' files of a workload must be the same bytes
  # (but for the report date line).
  same() {  # workload user files...
    [ -n "$before" ] || return 0
    w=$1; u=$2; shift 2
    for bin in "$before" "$server"; do
      sh -c "$(run "$bin" "$w")"
      mkdir -p "$out/same.$w"
      for f in "$@"; do grep -v "Report Date:" "$home/morvelta/user/$u/html/$f" > "$out/same.$w/$f.$(basename "$bin")_$([ "$bin" = "$server" ] && echo now || echo before)"; done
    done
    for f in "$@"; do
      cmp -s "$out/same.$w/$f".*_before "$out/same.$w/$f".*_now || { echo "$w: $f differs from the earlier build's" >&2; exit 1; }
    done
    echo "| $rows | $w files the same bytes as the earlier build's | $* | | | |"
  }
  check() { for w in "$@"; do grep -q "^htmlfile=" "$out/$w.reply" || { echo "no page from $w" >&2; exit 1; }; done; }
  # One run of each first: the files the floor's writing copies.
  for w in w1 w1c w3; do sh -c "$(run "$server" $w)"; done
  set -- \
    w1 "$(run "$server" w1)" \
    w1c "$(run "$server" w1c)" \
    w2 "$(run "$server" w2)" \
    w3 "$(run "$server" w3)" \
    html "sqlite3 -html $db \"$q_all\" > $out/sqlite.html" \
    csv "sqlite3 -csv $db \"$q_all\" > $out/sqlite.csv" \
    sorted "sqlite3 -csv $db \"$q_brk\" > $out/sorted.csv" \
    scan "$floor_scan $db \"$q_all\" > /dev/null" \
    scan_brk "$floor_scan $db \"$q_brk\" > /dev/null" \
    write_w1 "cat $html/w1.html > $out/copy_w1" \
    write_w1c "cat $html/w1c.html $html/w1c.csv > $out/copy_w1c" \
    write_w3 "cat $html/w3.html > $out/copy_w3" \
    connect "$(run "$server" connect)"
  if [ -n "$before" ]; then
    set -- "$@" before_w1 "$(run "$before" w1)" before_w1c "$(run "$before" w1c)" \
      before_w2 "$(run "$before" w2)" before_w3 "$(run "$before" w3)"
  fi
  python3 bench/interleave.py --rounds "$rounds" "$@" > "$work/sqlite.res"
  check w1 w1c w2 w3
  report "$work/sqlite.res" "$rows"
  same w1c scott w1c.html w1c.csv
  same w3 scott w3.html
  same w4 scott w4.html
  for w in w1 w1c w3 w4; do
    for bin in "$server" $before; do
      rss=$( (cd "$home" && /usr/bin/time -f %M "$bin" "VEXOHOME=$home" < "$work/$w.in" > /dev/null) 2>&1 | tail -n 1)
      who=now; [ "$bin" = "$server" ] || who=before
      echo "| $rows | $w peak memory ($who) | $((rss / 1024)) MB | | | |"
    done
  done

  # PostgreSQL: the same table, loaded from SQLite through CSV.
  pg_load_facts "$db" -c "SET client_min_messages = warning"
  psql -q -X -c "VACUUM ANALYZE facts" >/dev/null
  pg_source
  report_input "$PGUSER/x" p1 "$q_all" "$all" "" > "$work/p1.in"
  report_input "$PGUSER/x" p3 "$q_brk" "$all" "$brk" > "$work/p3.in"
  set -- \
    p1 "$(run "$server" p1)" \
    p3 "$(run "$server" p3)" \
    copy1 "psql -X -q -c \"COPY ($q_all) TO STDOUT\" > $out/copy1" \
    copy3 "psql -X -q -c \"COPY ($q_brk) TO STDOUT\" > $out/copy3"
  if [ -n "$before" ]; then
    set -- "$@" before_p1 "$(run "$before" p1)" before_p3 "$(run "$before" p3)"
  fi
  python3 bench/interleave.py --rounds "$rounds" "$@" > "$work/pg.res"
  check p1 p3
  report "$work/pg.res" "$rows"
  same p1 "$PGUSER" p1.html
  same p3 "$PGUSER" p3.html
  for w in p1 p3; do
    for bin in "$server" $before; do
      rss=$( (cd "$home" && /usr/bin/time -f %M "$bin" "VEXOHOME=$home" < "$work/$w.in" > /dev/null) 2>&1 | tail -n 1)
      who=now; [ "$bin" = "$server" ] || who=before
      echo "| $rows | PG $w peak memory ($who) | $((rss / 1024)) MB | | | |"
    done
  done
done
