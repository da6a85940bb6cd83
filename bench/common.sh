# Set-up shared by the benchmark scripts. Sourced from the repository's top
# folder after "set -eu":  cd "$(dirname "$0")/.." && . bench/common.sh
#
#   bench_tools TOOL...          hyperfine and /usr/bin/time, installed when missing
#   bench_build JOBS TARGET...   the Release build of the targets in build-bench
#   bench_scratch NAME           $work, a scratch folder /tmp/NAME-XXXXXX, removed
#                                at exit with the cluster of bench_pg_start
#                                (both kept when VEXO_BENCH_KEEP or KEEP is set)
#   bench_home [FOLDER...]       $home, the sample home in $work (with the
#                                further folders named)
#   bench_pg_start               a throwaway PostgreSQL cluster in $work/pg, its
#                                PGHOST, PGPORT, PGUSER and PGDATABASE exported
#   facts_sql ROWS [NOTE]        the SQL that makes the facts table (NOTE: the
#                                expression of its note column)
#   sqlite_source DB             the data sources: DB as "default", scott/tiger
#   pg_source                    the data sources: the cluster as "default"
#   pg_load_facts DB [ARG...]    the facts table of DB copied into the cluster
#                                (ARG: psql arguments before the DROP and CREATE)
#   ratio A B, mean JSON INDEX, peak INPUT
top=$(pwd)
server=$top/build-bench/vexosql10s

bench_tools() {
  for tool in "$@"; do
    case $tool in
      hyperfine) command -v hyperfine >/dev/null || { apt-get install -y -q hyperfine >/dev/null; } ;;
      time) [ -x /usr/bin/time ] || apt-get install -y -q time >/dev/null ;;
    esac
  done
}

bench_build() {  # jobs target...
  jobs=$1
  shift
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-bench -j"$jobs" --target "$@" >/dev/null
}

bench_pg=""
bench_cleanup() {
  [ -z "${VEXO_BENCH_KEEP:-}${KEEP:-}" ] || return 0
  [ -z "$bench_pg" ] || sh "$top/tests/support/pg_cluster.sh" stop "$bench_pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}

bench_scratch() {  # name
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  trap bench_cleanup EXIT
}

bench_home() {  # further folders
  home=$work/home
  mkdir -p "$home/server" "$home/morvelta/user" "$home/morvelta/tmp"
  for folder in "$@"; do mkdir -p "$home/$folder"; done
  cp -R samples/home-template/. "$home/"
}

bench_pg_start() {
  bench_pg=$work/pg
  sh tests/support/pg_cluster.sh start "$bench_pg" >/dev/null
  . "$bench_pg/env"
  export PGHOST PGPORT PGUSER PGDATABASE
}

facts_sql() {  # rows [note expression]
  note=${2:-"CASE WHEN i % 20 = 0 THEN 'a, \"quoted\" <&> ' || char(10) || ' naïve ✓' ELSE 'plain note ' || (i % 97) END"}
  cat <<SQL
CREATE TABLE facts (id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(16),
                    qty INTEGER, price NUMERIC(9,2), sold_on DATE, note VARCHAR(40));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
INSERT INTO facts SELECT i, 'R' || (i % 17), 2020 + i % 5, 'P' || (i % 250),
  CASE WHEN i % 100 = 7 THEN NULL ELSE (i * 7) % 50 END,
  CASE WHEN i % 100 = 9 THEN NULL ELSE ((i * 13) % 10000) / 100.0 END,
  date('2020-01-01', '+' || (i % 1500) || ' days'),
  $note
FROM n;
SQL
}

sqlite_source() {  # db
  { echo "default sqlite:$1"; echo tiger | "$top/build-bench/tools/vexodslogin" default scott; } > "$home/server/datasources"
}

pg_source() {
  echo "default postgresql:host=$PGHOST port=$PGPORT dbname=$PGDATABASE" > "$home/server/datasources"
}

pg_load_facts() {  # db [psql arguments]
  db_file=$1
  shift
  psql -q -X "$@" -c "DROP TABLE IF EXISTS facts" -c "CREATE TABLE facts (id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(16), qty INTEGER, price NUMERIC(9,2), sold_on DATE, note VARCHAR(40))" >/dev/null
  sqlite3 -csv "$db_file" "select * from facts" | psql -q -X -c "\\copy facts from stdin with (format csv)"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
mean() {  # hyperfine json file, command index
  python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][int(sys.argv[2])]['mean'])" "$1" "$2"
}
peak() {  # input file: peak resident memory of one server run, KiB
  (cd "$home" && /usr/bin/time -f %M "$server" "VEXOHOME=$home" < "$1" > /dev/null) 2>&1 | tail -n 1
}
