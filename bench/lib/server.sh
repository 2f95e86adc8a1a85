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
