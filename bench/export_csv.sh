#!/usr/bin/env bash
# Export benchmark: the export view's CSV file of BENCH_EXPORT_ENTRIES entries, built in headless Chromium.
#
#   bench/export_csv.sh
#
# Settings (environment):
#   BENCH_EXPORT_ENTRIES  entries listed and exported (default 20000)
#   BENCH_RUNS            timed presses of "CSV" after one warm-up (default 7); the median is shown
#   ORVELLA_SERVER        the orvella-server that serves the UI and the data (default: build/bench, else build/test)
#
# Needs ui/dist (built when missing) and the UI's node_modules. The server only serves the page and the
# entries; the figure is the page's own work. Prints the figure next to its goal (at most 1 s) and exits
# non-zero only when it could not measure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/server.sh
. "$here/lib/server.sh"
root=$(dirname "$here")
N=${BENCH_EXPORT_ENTRIES:-20000}
RUNS=${BENCH_RUNS:-7}
work=$(mktemp -d /tmp/orvella-export-bench.XXXXXX)
server_pid=""

die() {
  echo "export bench: $*" >&2
  exit 1
}
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

server_bin=${ORVELLA_SERVER:-}
for candidate in "$root/build/bench/server/orvella-server" "$root/build/test/server/orvella-server"; do
  [ -n "$server_bin" ] && break
  [ -x "$candidate" ] && server_bin=$candidate
done
[ -n "$server_bin" ] || die "no orvella-server: build one (cmake --preset bench) or set ORVELLA_SERVER"
[ -d "$root/ui/node_modules/playwright-core" ] || die "the UI's node_modules are missing (npm ci in ui/)"
[ -f "$root/ui/dist/index.html" ] || "$root/scripts/ui-build.sh"
cp -r "$root/ui/dist" "$work/ui"

bench_start_server "$work/server.log" ORVELLA_DATA_DIR="$work" ORVELLA_UI_DIR="$work/ui" \
  ORVELLA_IMPORT_BODY_LIMIT=$((64 * 1024 * 1024)) ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" -- "$server_bin" ||
  die "the server did not start"

result=$(node "$here/export_csv.mjs" "http://127.0.0.1:$port" "$N" "$RUNS") || die "the measurement failed"
python3 - "$result" "$N" "$RUNS" <<'PY'
import json, sys
r, n, runs = json.loads(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
goal = 1000
print(f"CSV export in the page, {n:,} entries ({r['bytes'] / 1e6:.1f} MB), median of {runs} after a warm-up")
print(f"  {'figure':<36} {'value':>10}   goal")
print(f"  {'click to file handed over (median)':<36} {r['medianMs']:>7.0f} ms   <= {goal} ms: {'goal met' if r['medianMs'] <= goal else 'goal missed'}")
print(f"  {'fastest / slowest run':<36} {r['minMs']:>4.0f}/{r['maxMs']:.0f} ms")
print(f"  {'page opened until all listed':<36} {r['loadMs']:>7.0f} ms   (no goal)")
print(f"  {'  of which the report request alone':<36} {r['reportMs']:>7.0f} ms   (GET /api/reports/detailed, outside the page)")
PY
