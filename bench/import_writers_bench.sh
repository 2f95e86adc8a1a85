#!/usr/bin/env bash
# Imports at the limits while another user writes: how long each import takes and how long the other
# user's POST /api/tags waits meanwhile (p50, p99, longest).
#
#   bench/import_writers_bench.sh        (or bench/run.sh import)
#
# Cases, each on a fresh server and database:
#   IMPORT_ROWS rows (default 200000, the most one import takes) over 20 projects and 3 tags
#   IMPORT_NAMES_ROWS rows (default 100000) over IMPORT_NAMES new projects and as many new tags (default 5000,
#     the most one import creates), each row with one of each
#
# Settings (environment):
#   ORVELLA_SERVER         the release server measured (default: $BENCH_BUILD/server/orvella-server, else
#                          build/release/server/orvella-server)
#   ORVELLA_SERVER_BEFORE  another release server (an earlier commit's) measured the same way first, so both
#                          figures land side by side in one run
#   IMPORT_BEFORE_SETTINGS settings of that server only ("K=V K=V"); with ORVELLA_SERVER_BEFORE the same binary and
#                          "ORVELLA_IMPORT_BATCH_ROWS=200000 ORVELLA_IMPORT_BATCH_MS=3600000", each import in one transaction
#   IMPORT_PG=1            PostgreSQL too (a throw-away cluster on IMPORT_PG_PORT, default 55437)
#   IMPORT_WRITER_PAUSE_MS pause between the other user's requests (default 20)
# Reports and never judges (goal: p99 ≤ 250 ms); exits non-zero only when it could not measure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
after=${ORVELLA_SERVER:-}
if [ -z "$after" ]; then
  if [ -n "${BENCH_BUILD:-}" ]; then after=$BENCH_BUILD/server/orvella-server; else after=$root/build/release/server/orvella-server; fi
fi
before=${ORVELLA_SERVER_BEFORE:-}
PG=${IMPORT_PG:-0}
PG_PORT=${IMPORT_PG_PORT:-55437}
work=$(mktemp -d /tmp/orvella-import-writers.XXXXXX)
pg_dir=""

cleanup() {
  if [ -n "$pg_dir" ]; then "$root/scripts/pg-test-cluster.sh" stop "$pg_dir" >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

die() {
  echo "import writers bench: $*" >&2
  exit 1
}
command -v python3 >/dev/null || die "python3 is missing"
[ -x "$after" ] || die "no server at $after (cmake --preset release && cmake --build --preset release --target orvella-server)"
[ -z "$before" ] || [ -x "$before" ] || die "no server at $before"

pg_conn=""
if [ "$PG" = 1 ]; then
  command -v psql >/dev/null || die "psql is missing"
  pg_dir=/tmp/orvella-import-writers-pg.$$
  pg_conn=$("$root/scripts/pg-test-cluster.sh" start "$pg_dir" "$PG_PORT")
fi

python3 "$here/import_writers.py" "$work" "$after" "$before" "$pg_conn" \
  "${IMPORT_ROWS:-200000}" "${IMPORT_NAMES_ROWS:-100000}" "${IMPORT_NAMES:-5000}" "${IMPORT_WRITER_PAUSE_MS:-20}"
