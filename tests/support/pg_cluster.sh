#!/bin/sh
# Starts or stops the throwaway PostgreSQL cluster the tests use.
#   pg_cluster.sh start STATEDIR   -> writes STATEDIR/env (PGHOST, PGPORT, PGUSER, PGDATABASE)
#   pg_cluster.sh stop STATEDIR
# The cluster listens on 127.0.0.1 only, on a free port, with trust for the
# test login; its data folder lives under /tmp and is removed on stop.
set -eu
cmd=$1
state=$2
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
run() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
start)
  [ -n "$bindir" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }
  mkdir -p "$state"
  if [ -f "$state/env" ]; then "$0" stop "$state" || true; fi
  data=$(mktemp -d /tmp/vexo-pg-XXXXXX)
  chmod 700 "$data"
  [ "$(id -u)" = 0 ] && chown postgres "$data"
  run "$bindir/initdb" -D "$data" -U vexo --auth=trust -E UTF8 --locale=C >/dev/null
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  run "$bindir/pg_ctl" -D "$data" -l "$data/log" -w -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$data -c fsync=off" start >/dev/null
  run "$bindir/createdb" -h 127.0.0.1 -p "$port" -U vexo vexotest
  cat > "$state/env" <<ENV
PGHOST=127.0.0.1
PGPORT=$port
PGUSER=vexo
PGDATABASE=vexotest
PGDATA_DIR=$data
ENV
  ;;
stop)
  [ -f "$state/env" ] || exit 0
  data=$(sed -n 's/^PGDATA_DIR=//p' "$state/env")
  if [ -n "$data" ] && [ -d "$data" ]; then
    run "$bindir/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$data"
  fi
  rm -f "$state/env"
  ;;
*) echo "usage: $0 start|stop STATEDIR" >&2; exit 2 ;;
esac
