#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and the benchmarks:
#   test-cluster.sh start STATE   initdb into a new temporary folder, start the
#                                 server on 127.0.0.1 at a free port, and write
#                                 the connection details to the file STATE
#   test-cluster.sh stop STATE    stop that server and delete its folder
#   test-cluster.sh restart STATE stop and start the same cluster again
#   test-cluster.sh run CMD...    start, run CMD with FAKTURI_TEST_SERVER set
#                                 to the state file, and always stop
# PostgreSQL refuses to run as root, so under root the cluster belongs to the
# user nobody. The superuser is "postgres" with a password of the state file;
# connections over TCP need it (scram-sha-256), so wrong passwords can be tested.
set -euo pipefail

bindir=${PG_BINDIR:-}
if [[ -z "$bindir" ]]; then
  for candidate in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    if [[ -x "$candidate/initdb" ]]; then bindir=$candidate; break; fi
  done
fi
[[ -n "$bindir" && -x "$bindir/initdb" ]] || { echo "test-cluster: no PostgreSQL server (install postgresql-15)" >&2; exit 1; }

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# Values of the state file: KEY=VALUE lines.
state_value() { sed -n "s/^$2=//p" "$1"; }

start_server() {
  local dir=$1 port=$2
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir" start >/dev/null
}

start() {
  local state=$1
  local dir
  dir=$(mktemp -d /tmp/fakturi-pg.XXXXXX)
  chmod 755 "$dir"
  if [[ $(id -u) -eq 0 ]]; then chown nobody "$dir"; fi
  local password=test-$RANDOM-$RANDOM
  printf '%s\n' "$password" >"$dir/pwfile"
  if [[ $(id -u) -eq 0 ]]; then chown nobody "$dir/pwfile"; fi
  as_owner "$bindir/initdb" -D "$dir/data" -U postgres --pwfile="$dir/pwfile" -E UTF8 \
    --locale=C.UTF-8 --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
  # A certificate of its own for 127.0.0.1, so that encrypted connections that
  # verify the server can be tested too.
  local ssl=off
  if command -v openssl >/dev/null; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj "/CN=127.0.0.1" \
      -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
      -keyout "$dir/server.key" -out "$dir/server.crt" >/dev/null 2>&1 && ssl=on
    chmod 600 "$dir/server.key"
    chmod 644 "$dir/server.crt"
    if [[ $(id -u) -eq 0 ]]; then chown nobody "$dir/server.key" "$dir/server.crt"; fi
  fi
  cat >>"$dir/data/postgresql.conf" <<CONF
ssl = $ssl
ssl_cert_file = '$dir/server.crt'
ssl_key_file = '$dir/server.key'
CONF
  # The tests' server writes nothing to disk that it waits for; with
  # FAKTURI_TEST_FSYNC=on (the benchmarks) it syncs and guards its pages as a
  # real server does, and times its WAL flushes, so that the benchmarks can
  # tell the disk's share of a save from the program's (pg_stat_wal).
  cat >>"$dir/data/postgresql.conf" <<CONF
max_connections = 200
shared_buffers = 256MB
fsync = ${FAKTURI_TEST_FSYNC:-off}
synchronous_commit = ${FAKTURI_TEST_FSYNC:-off}
full_page_writes = ${FAKTURI_TEST_FSYNC:-off}
track_wal_io_timing = ${FAKTURI_TEST_FSYNC:-off}
CONF
  local port tries=0
  until port=$(free_port) && start_server "$dir" "$port"; do
    tries=$((tries + 1))
    if ((tries >= 5)); then cat "$dir/server.log" >&2; rm -rf "$dir"; exit 1; fi
  done
  mkdir -p "$(dirname "$state")"
  cat >"$state" <<STATE
dir=$dir
host=127.0.0.1
port=$port
user=postgres
password=$password
certificate=$([[ $ssl == on ]] && echo "$dir/server.crt")
STATE
  echo "test-cluster: PostgreSQL on 127.0.0.1:$port in $dir"
}

stop() {
  local state=$1
  [[ -f "$state" ]] || return 0
  local dir
  dir=$(state_value "$state" dir)
  if [[ -n "$dir" && -d "$dir/data" ]]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  [[ -n "$dir" && "$dir" == /tmp/fakturi-pg.* ]] && rm -rf "$dir"
  rm -f "$state"
}

restart() {
  local state=$1 dir port
  dir=$(state_value "$state" dir)
  port=$(state_value "$state" port)
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  start_server "$dir" "$port"
}

case "${1:-}" in
  start) start "$2" ;;
  stop) stop "$2" ;;
  restart) restart "$2" ;;
  run)
    shift
    state=$(mktemp -u /tmp/fakturi-pg-state.XXXXXX)
    trap 'stop "$state"' EXIT
    trap 'exit 130' INT TERM
    start "$state" >&2
    FAKTURI_TEST_SERVER=$state "$@"
    ;;
  *) echo "usage: $0 start STATE | stop STATE | restart STATE | run COMMAND..." >&2; exit 2 ;;
esac
