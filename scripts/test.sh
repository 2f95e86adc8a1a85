#!/usr/bin/env bash
# Everything `make test` does after the build: a throw-away PostgreSQL, every suite, cleanup.
# Extra arguments go to ctest (for example: -R api_sqlite).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pgdir=$(mktemp -d /tmp/orvella-pg.XXXXXX)
port=${ORVELLA_TEST_PG_PORT:-54329}
cleanup() { "$root/scripts/pg-test-cluster.sh" stop "$pgdir"; }
trap cleanup EXIT INT TERM
export ORVELLA_TEST_PG=$("$root/scripts/pg-test-cluster.sh" start "$pgdir" "$port")
echo "PostgreSQL test cluster: $ORVELLA_TEST_PG"
# The server under test is built with AddressSanitizer; keep its reports on failure and fail loudly.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$root/build/test"
ctest --output-on-failure -j2 "$@"
