# Sourced by the benchmark scripts: start orvella-server on a free loopback port.
#   bench_start_server LOG [NAME=VALUE...] -- SERVER_BINARY
# Sets server_pid and port; on failure prints the server's log and returns 1. The caller stops the server.
bench_start_server() {
  local log=$1
  shift
  local settings=()
  while [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  shift
  env ORVELLA_ADDRESS=127.0.0.1 ORVELLA_PORT=0 ORVELLA_ACCESS_LOG=0 "${settings[@]}" "$@" >"$log" 2>&1 &
  server_pid=$!
  port=""
  for _ in $(seq 1 300); do
    port=$(sed -n 's/^Orvella is running at http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -1)
    [ -n "$port" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$log" >&2
  return 1
}

# The release server to measure: $ORVELLA_SERVER, else one built now in $BENCH_BUILD (default: the bench
# preset's folder). Sets server_bin; the build's output goes to LOG and is shown when it fails.
#   bench_server_binary ROOT LOG
bench_server_binary() {
  local root=$1 log=$2
  server_bin=${ORVELLA_SERVER:-}
  [ -n "$server_bin" ] && return 0
  "$root/scripts/install-deps.sh" bench
  local bin=${BENCH_BUILD:-$root/build/bench}
  echo "» building a release server in $bin" >&2
  if [ -n "${BENCH_BUILD:-}" ]; then
    cmake -S "$root" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF -DORVELLA_BENCH=ON >/dev/null
  else
    (cd "$root" && cmake --preset bench >/dev/null)
  fi
  cmake --build "$bin" --target orvella-server >"$log" 2>&1 || { tail -40 "$log" >&2; echo "build failed" >&2; return 1; }
  server_bin=$bin/server/orvella-server
}

# Stops the server the caller started (server_pid), if any, and waits for it to exit.
stop_server() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=""
}
