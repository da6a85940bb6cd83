#!/bin/sh
# Times the connector's "sexec=" over 10^5 rows and prints it as a ratio to
# `sqlite3 -list` and `psql -At` running the same query in the same run
# (best of several runs each; target: within 1.5x).
#
#   bench/sexec_bench.sh [BUILD_DIR]      (default: build)
#
# The PostgreSQL part uses a throwaway cluster started with the tests' own
# script (or the cluster PGHOST/PGPORT/PGUSER/PGDATABASE name when set);
# without PostgreSQL server binaries it is skipped.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case "$build" in /*) ;; *) build=$(pwd)/$build ;; esac
conn=$build/dbaccess/qoraconn10s
[ -x "$conn" ] || { echo "connector not built: $conn" >&2; exit 1; }
rows=100000
runs=${BENCH_RUNS:-5}
query="SELECT id, name, amount FROM bench_rows"

work=$(mktemp -d /tmp/vexo-sexec-bench-XXXXXX)
pgstate=""
cleanup() {
  [ -n "$pgstate" ] && (cd / && sh "$root/tests/support/pg_cluster.sh" stop "$pgstate" >/dev/null 2>&1) || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
cd "$work"

# Nanoseconds of the best of $runs runs of the command in "$@" (output discarded).
best_ns() {
  best=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    t=$((t1 - t0))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    i=$((i + 1))
  done
  echo "$best"
}

# A login line for the data-source file (PBKDF2-SHA256, as the layer checks it).
login_line() {
  python3 - "$1" "$2" "$3" <<'PY'
import hashlib, os, sys
alias, user, password = sys.argv[1:4]
salt = os.urandom(16)
key = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, 1000, 32)
print(f"{alias} login {user} pbkdf2-sha256$1000${salt.hex()}${key.hex()}")
PY
}

run_connector() {  # alias
  printf 'connect=bench/bench@%s\nsexec=%s\nEXIT\n' "$1" "$query" | VEXO_DATASOURCES="$work/datasources" "$conn"
}
run_sqlite3() { sqlite3 -list "$work/bench.db" "$query"; }
run_psql() { psql -X -q -At -c "$query"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.1f", a / 1e6 }'; }

# ------------------------------------------------------------------ SQLite
sqlite3 bench.db >/dev/null <<SQL
CREATE TABLE bench_rows (id INTEGER, name VARCHAR(30), amount NUMERIC(12,2));
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < $rows)
INSERT INTO bench_rows SELECT i, 'name ' || i, i * 1.25 FROM c;
SQL
{
  echo "lite sqlite:bench.db"
  login_line lite bench bench
} > datasources

got=$(run_connector lite | grep -c '~|;' || true)
[ "$got" -ge 1 ] || { echo "the connector returned no rows" >&2; exit 1; }
c_ns=$(best_ns run_connector lite)
s_ns=$(best_ns run_sqlite3)
echo "SQLite, $rows rows: sexec= $(ms "$c_ns") ms, sqlite3 -list $(ms "$s_ns") ms, ratio $(ratio "$c_ns" "$s_ns")"

# -------------------------------------------------------------- PostgreSQL
if [ -z "${PGHOST:-}" ]; then
  if ls -d /usr/lib/postgresql/*/bin >/dev/null 2>&1; then
    pgstate=$work/pg
    (cd / && sh "$root/tests/support/pg_cluster.sh" start "$pgstate" >/dev/null)
    # shellcheck disable=SC1090
    set -a; . "$pgstate/env"; set +a
  else
    echo "PostgreSQL: skipped (no server binaries)"
    exit 0
  fi
fi
psql -X -q -v ON_ERROR_STOP=1 >/dev/null <<SQL
SET client_min_messages = warning;
DROP TABLE IF EXISTS bench_rows;
CREATE TABLE bench_rows (id INTEGER, name VARCHAR(30), amount NUMERIC(12,2));
INSERT INTO bench_rows SELECT i, 'name ' || i, i * 1.25 FROM generate_series(1, $rows) AS g(i);
SQL
echo "pg postgresql:host=$PGHOST port=${PGPORT:-5432} dbname=${PGDATABASE:-postgres}" >> datasources
pguser=${PGUSER:-$(id -un)}
run_connector_pg() {
  printf 'connect=%s/bench@pg\nsexec=%s\nEXIT\n' "$pguser" "$query" | VEXO_DATASOURCES="$work/datasources" "$conn"
}
got=$(run_connector_pg | grep -c '~|;' || true)
[ "$got" -ge 1 ] || { echo "the connector returned no rows from PostgreSQL" >&2; exit 1; }
c_ns=$(best_ns run_connector_pg)
p_ns=$(best_ns run_psql)
echo "PostgreSQL, $rows rows: sexec= $(ms "$c_ns") ms, psql -At $(ms "$p_ns") ms, ratio $(ratio "$c_ns" "$p_ns")"
