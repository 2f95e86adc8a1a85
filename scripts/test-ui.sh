#!/usr/bin/env bash
# The UI's part of `make test`: type check (vue-tsc), lint (ESLint), unit tests (Vitest), then the end-to-end
# suite in headless Chromium against a real orvella-server with a fresh SQLite database. Expects ui/dist to be built.
# Environment: ORVELLA_SERVER (binary, default build/test/server/orvella-server), UI_E2E_FILTER (substring).
#
# No result may depend on when the suite runs: the unit tests run in a fixed zone, and every end-to-end
# run starts the service under libfaketime at a chosen local date and time (the browser pages get the
# same clock and zone from the harness). The timer flow runs once more just before and just after
# midnight, where day boundaries bite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/ui"
"$root/scripts/ui-deps.sh"
[ -f dist/index.html ] || "$root/scripts/ui-build.sh"

export ORVELLA_E2E_TZ=Europe/Prague

echo "== UI type check"
npx vue-tsc --noEmit -p tsconfig.json

echo "== UI lint"
npx eslint --max-warnings=0 .

echo "== UI unit tests"
TZ=$ORVELLA_E2E_TZ NO_COLOR=1 npx vitest run --reporter=dot

server=$(cd "$root" && realpath "${ORVELLA_SERVER:-build/test/server/orvella-server}")
faketime_lib=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketimeMT\.so\.1$' | head -n1 || true)
[ -n "$faketime_lib" ] || { echo "libfaketime is missing (scripts/install-deps.sh test installs it)" >&2; exit 1; }

pid=
data=
redmine=
stop_server() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  [ -n "$data" ] && rm -rf "$data"
  pid= data=
}
stop_all() {
  stop_server
  if [ -n "$redmine" ]; then "$root/scripts/redmine-test.sh" stop "$redmine" || true; fi
}
trap stop_all EXIT INT TERM

# The integration flows link entries to issues of a throw-away Redmine (its seed names keys and ids).
if [ -z "${UI_E2E_FILTER:-}" ] || [[ ${UI_E2E_FILTER} == integrations* ]]; then
  redmine=$(mktemp -d /tmp/orvella-ui-redmine.XXXXXX)
  echo "== Test Redmine: $("$root/scripts/redmine-test.sh" start "$redmine" "${ORVELLA_E2E_REDMINE_PORT:-54345}")"
  export ORVELLA_E2E_REDMINE_SEED=$redmine/seed.json
fi

# e2e_run "<local date and time in $ORVELLA_E2E_TZ>" [filter]
e2e_run() {
  local at=$1 filter=${2:-${UI_E2E_FILTER:-}}
  data=$(mktemp -d /tmp/orvella-ui-e2e.XXXXXX)
  local port log="$data/server.log" offset
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
  # Serve a private copy: a rebuild of ui/dist during the run must not pull chunks from under the pages.
  cp -r "$root/ui/dist" "$data/ui"
  offset=$(( $(TZ=$ORVELLA_E2E_TZ date -d "$at" +%s) - $(date +%s) ))
  # The Chromium that renders PDF reports runs on the real clock: libfaketime stalls it, and what it prints
  # comes from the service's data, not from its own clock.
  printf '#!/bin/sh\nunset LD_PRELOAD FAKETIME FAKETIME_DONT_FAKE_MONOTONIC\nexec %s "$@"\n' \
    "${ORVELLA_CHROMIUM:-/usr/lib/chromium/chromium}" >"$data/chromium" && chmod +x "$data/chromium"
  echo "== UI end-to-end tests at $at ($ORVELLA_E2E_TZ)${filter:+, only \"$filter\"}"
  # A relative offset keeps the service's clock flowing; its timers (monotonic) stay real. The sanitizer
  # runtime tolerates being second in the preload list. Every flow registers its own users from loopback,
  # more than the per-address registration limit lets one address make in an hour. The test Redmine listens
  # on loopback, which tracker calls may reach only when the operator allows it.
  LD_PRELOAD="$faketime_lib" FAKETIME="$( [ "$offset" -ge 0 ] && echo "+" )${offset}" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}:verify_asan_link_order=0 \
    ORVELLA_PORT=$port ORVELLA_DATA_DIR="$data" ORVELLA_UI_DIR="$data/ui" ORVELLA_CHROMIUM="$data/chromium" \
    ORVELLA_REGISTRATIONS_PER_ADDRESS=10000 ORVELLA_TRACKER_ALLOWED_NETWORKS=127.0.0.0/8,::1 \
    "$server" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do
    grep -q "Orvella is running at" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "Orvella is running at" "$log" || { cat "$log"; echo "server did not start" >&2; exit 1; }
  # The flows read mail from the outbox and make administrators with the server's own command.
  if ! ORVELLA_E2E_BASE="http://127.0.0.1:$port" ORVELLA_E2E_CLOCK_OFFSET_MS=$((offset * 1000)) UI_E2E_FILTER="$filter" \
      ORVELLA_E2E_DATA_DIR="$data" ORVELLA_E2E_SERVER="$server" \
      node e2e/run.mjs; then
    kill -0 "$pid" 2>/dev/null || echo "The server under test exited during the run."
    echo "--- last lines of the server log"
    tail -n 40 "$log"
    exit 1
  fi
  stop_server
}

e2e_run "2026-03-11 10:00"
if [ -z "${UI_E2E_FILTER:-}" ]; then
  e2e_run "2026-03-11 23:50" "timer: start with project"
  e2e_run "2026-03-12 00:10" "timer: start with project"
fi
