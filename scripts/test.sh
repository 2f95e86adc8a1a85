#!/usr/bin/env bash
# Everything `make test` does after the build: a throw-away PostgreSQL, every suite, cleanup.
# Extra arguments go to ctest (for example: -R api_sqlite).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pgdir=$(mktemp -d /tmp/orvella-pg.XXXXXX)
port=${ORVELLA_TEST_PG_PORT:-54329}
redminedir=""
# Cleanup never decides the result: the suites' own exit status does.
cleanup() {
  "$root/scripts/pg-test-cluster.sh" stop "$pgdir" || echo "test.sh: the PostgreSQL test cluster did not stop cleanly" >&2
  if [ -n "$redminedir" ]; then "$root/scripts/redmine-test.sh" stop "$redminedir" || true; fi
}
trap cleanup EXIT INT TERM
export ORVELLA_TEST_PG=$("$root/scripts/pg-test-cluster.sh" start "$pgdir" "$port")
echo "PostgreSQL test cluster: $ORVELLA_TEST_PG"
# The tests labelled redmine talk to a real Redmine (Debian's package, installed on first use); it takes a
# while to start, so only when the selected tests include one of them.
selected=$(cd "$root/build/test" && ctest -N -L redmine "$@")
if grep -q "^ *Test *#" <<<"$selected"; then
  redminedir=$(mktemp -d /tmp/orvella-redmine.XXXXXX)
  ORVELLA_TEST_REDMINE_URL=$("$root/scripts/redmine-test.sh" start "$redminedir" "${ORVELLA_TEST_REDMINE_PORT:-54339}")
  export ORVELLA_TEST_REDMINE_URL ORVELLA_TEST_REDMINE_SEED=$redminedir/seed.json
  echo "Test Redmine: $ORVELLA_TEST_REDMINE_URL"
fi
# The server under test is built with AddressSanitizer; keep its reports on failure and fail loudly.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$root/build/test"
status=0
ctest --output-on-failure -j2 "$@" || status=$?
# ctest can fail after printing "100% tests passed" (a test it could not run, a signal); say so plainly.
[ "$status" -eq 0 ] || echo "test.sh: ctest exited with status $status" >&2
exit "$status"
