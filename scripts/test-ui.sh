#!/usr/bin/env bash
# The UI's part of `make test`: unit tests (Vitest), then the end-to-end suite in headless Chromium
# against a real orvella-server with a fresh SQLite database. Expects ui/dist to be built.
# Environment: ORVELLA_SERVER (binary, default build/test/server/orvella-server), UI_E2E_FILTER (substring).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/ui"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
[ -f dist/index.html ] || "$root/scripts/ui-build.sh"

echo "== UI type check"
npx vue-tsc --noEmit -p tsconfig.json

echo "== UI unit tests"
NO_COLOR=1 npx vitest run --reporter=dot

echo "== UI end-to-end tests"
server=$(cd "$root" && realpath "${ORVELLA_SERVER:-build/test/server/orvella-server}")
data=$(mktemp -d /tmp/orvella-ui-e2e.XXXXXX)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
log="$data/server.log"
# Serve a private copy: a rebuild of ui/dist during the run must not pull chunks from under the pages.
cp -r "$root/ui/dist" "$data/ui"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} ORVELLA_PORT=$port ORVELLA_DATA_DIR="$data" ORVELLA_UI_DIR="$data/ui" \
  "$server" >"$log" 2>&1 &
pid=$!
cleanup() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT INT TERM
for _ in $(seq 1 100); do
  grep -q "Orvella is running at" "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { cat "$log"; echo "server did not start" >&2; exit 1; }
  sleep 0.1
done
grep -q "Orvella is running at" "$log" || { cat "$log"; echo "server did not start" >&2; exit 1; }
if ! ORVELLA_E2E_BASE="http://127.0.0.1:$port" node e2e/run.mjs; then
  kill -0 "$pid" 2>/dev/null || echo "The server under test exited during the run."
  echo "--- last lines of the server log"
  tail -n 40 "$log"
  exit 1
fi
