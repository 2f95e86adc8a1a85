#!/usr/bin/env bash
# Metrics benchmark: what recording /metrics costs on the hot path. Throughput of GET /api/time-entries
# (one user, a page of 50 of their entries) with ORVELLA_METRICS=0 and =1 on the same data, in alternating
# runs so that the machine's other load falls on both alike; the medians and their ratio are printed.
# Goal: with metrics within 3 % of without.
#
#   bench/metrics.sh            (or: bench/run.sh metrics)
#
# Settings (environment):
#   ORVELLA_SERVER     a release orvella-server; otherwise the bench preset's is built (or BENCH_BUILD's)
#   METRICS_RUNS       timed runs per setting (default 5)
#   BENCH_DURATION     length of each wrk run (default 10s)
#   METRICS_ENTRIES    entries created before measuring (default 200)
# Reports and never judges: exits non-zero only when it could not measure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
RUNS=${METRICS_RUNS:-5}
DURATION=${BENCH_DURATION:-10s}
ENTRIES=${METRICS_ENTRIES:-200}
work=$(mktemp -d /tmp/orvella-metrics-bench.XXXXXX)
server_pid=""

die() { echo "metrics bench: $*" >&2; exit 1; }
note() { echo "» $*" >&2; }
cleanup() { stop_server; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM
source "$here/lib/server.sh"

"$root/scripts/install-deps.sh" bench
bench_server_binary "$root" "$work/build.log" || die "build failed"

start() { # start METRICS(0|1)
  bench_start_server "$work/server-$1.log" ORVELLA_DATA_DIR="$work/data" ORVELLA_METRICS="$1" -- "$server_bin" ||
    die "the server did not start"
}

start 0
base="http://127.0.0.1:$port"
token=$(curl -fsS -X POST "$base/api/auth/register" -H 'Content-Type: application/json' \
  -d '{"email":"metrics@example.test","password":"bench-password-1","name":"Metrics"}' | jq -er .token)
note "creating $ENTRIES entries"
for i in $(seq 1 "$ENTRIES"); do
  day=$(( (i % 28) + 1 ))
  curl -fsS -o /dev/null -X POST "$base/api/time-entries" -H "Authorization: Bearer $token" \
    -H 'Content-Type: application/json' \
    -d "{\"description\":\"entry $i\",\"startTime\":\"2026-01-$(printf %02d $day)T09:00:00.000Z\",\"endTime\":\"2026-01-$(printf %02d $day)T10:00:00.000Z\"}" ||
    die "creating an entry failed"
done
stop_server

# run METRICS: one wrk run; prints requests per second.
run() {
  start "$1"
  local url="http://127.0.0.1:$port/api/time-entries?limit=50"
  curl -fsS -o /dev/null -H "Authorization: Bearer $token" "$url" || die "GET /api/time-entries failed"
  wrk -t2 -c32 -d"$DURATION" -H "Authorization: Bearer $token" "$url" >"$work/wrk.txt" || die "wrk failed"
  grep -q "Non-2xx" "$work/wrk.txt" && die "non-2xx answers under load: $(cat "$work/wrk.txt")"
  [ "$1" = 1 ] && { curl -fsS "http://127.0.0.1:$port/metrics" | grep -q 'route="/api/time-entries"' || die "no figures recorded"; }
  stop_server
  awk '/Requests\/sec/ {print $2}' "$work/wrk.txt"
}

off=() on=()
for r in $(seq 1 "$RUNS"); do
  note "run $r/$RUNS ($DURATION each, metrics off then on)"
  off+=("$(run 0)")
  on+=("$(run 1)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
m_off=$(median "${off[@]}")
m_on=$(median "${on[@]}")
ratio=$(awk -v a="$m_on" -v b="$m_off" 'BEGIN {printf "%.3f", a / b}')
verdict=$(awk -v r="$ratio" 'BEGIN {print (r >= 0.97) ? "goal met" : "goal missed"}')
printf '\nGET /api/time-entries?limit=50, wrk -t2 -c32, %s runs of %s each (median req/s)\n' "$RUNS" "$DURATION"
printf '%-22s %12s\n' "metrics off" "$m_off" "metrics on" "$m_on"
printf '%-22s %12s   goal ≥ 0.970   %s\n' "on / off" "$ratio" "$verdict"
printf 'runs off: %s\nruns on:  %s\n' "${off[*]}" "${on[*]}"
