#!/bin/sh
# The output manager's PDF against the HTML report of the same run.
#
#   sh bench/pdf_bench.sh [ROWS...]     (default: 10000 100000)
#
# For each size it builds the facts table (bench/common.sh) in SQLite and
# runs one report block with output kind 7 (the HTML report with its CSV
# copy, then the output manager's PDF from that copy) three times. JAVAPATH
# points at a wrapper that times the engine launcher, so each run gives the
# whole invocation T and the manager's share M; the ratio is M / (T - M),
# the manager against the HTML part of the same invocation. It also prints
# the manager's peak resident memory at every size (target: flat).
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
sizes=${*:-10000 100000}
bench_tools time
bench_build "$(nproc)" vexosql10s vexodslogin vexoengine
bench_scratch vexo-pdfbench
bench_home bin
cat > "$home/bin/timed-engine" <<SH
#!/bin/sh
exec /usr/bin/time -f "%e %M" -o "$work/manager.time" "$top/build-bench/tools/vexoengine" "\$@"
SH
chmod 755 "$home/bin/timed-engine"
sed -i "s|^JAVAPATH=.*|JAVAPATH=$home/bin/timed-engine|" "$home/morvelta/admin/orbelsql.cfg"

q_all="select id, region, year, product, qty, price, sold_on, note from facts order by id"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "| rows | whole run T | manager M | HTML part T - M | M / (T - M) | manager peak memory | PDF pages | PDF size |"
echo "|---|---|---|---|---|---|---|---|"
for rows in $sizes; do
  db=$home/bench.db
  rm -f "$db"
  facts_sql "$rows" | sqlite3 "$db"
  sqlite_source "$db"
  printf 'connect=scott/tiger\nreport-start\nrepfile=p7\nreptitle=Facts\nstartqry=%s\nrowpages=%s\nout_type=7\nreport-end\nexit\n' \
    "$q_all" "$((rows + 1))" > "$work/p7.in"
  : > "$work/t"; : > "$work/m"; : > "$work/r"; : > "$work/h"
  for run in 1 2 3; do
    rm -f "$work/manager.time"
    # The server ends with status 1 after "exit"; time notes that on a line of its own.
    (cd "$home" && /usr/bin/time -f "%e" -o "$work/total.time" "$server" "VEXOHOME=$home" < "$work/p7.in" > /dev/null) || true
    [ -s "$work/manager.time" ] || { echo "the output manager did not run"; exit 1; }
    t=$(tail -n 1 "$work/total.time"); set -- $(tail -n 1 "$work/manager.time")
    echo "$t" >> "$work/t"; echo "$1" >> "$work/m"; echo "$2" >> "$work/r"
    awk -v t="$t" -v m="$1" 'BEGIN { print t - m }' >> "$work/h"
  done
  pdf=$home/morvelta/user/scott/html/p7.pdf
  grep -q "rows on" "$home/morvelta/user/scott/html/p7.pdf_log" || { cat "$home/morvelta/user/scott/html/p7.pdf_log"; exit 1; }
  t=$(median < "$work/t"); m=$(median < "$work/m"); h=$(median < "$work/h"); r=$(median < "$work/r")
  pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
  size=$(du -k "$pdf" | cut -f1)
  echo "| $rows | ${t}s | ${m}s | ${h}s | $(awk -v a="$m" -v b="$h" 'BEGIN { printf "%.2fx", a / b }') | $((r / 1024)) MB | $pages | ${size} KB |"
done
