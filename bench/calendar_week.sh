#!/usr/bin/env bash
# The calendar's week view with 500 recorded entries and 100 planned blocks, in headless Chromium against a
# release server: from the week's data arriving to the painted grid, and the cost of each frame while an
# edge or a whole block is dragged. Prints figures; never judges (exit 0 on a missed goal). See bench/README.md.
#
#   bench/calendar_week.sh            (or bench/run.sh calendar)
#
# Settings: BENCH_RUNS (timed renders, default 7), BENCH_BUILD (release build folder, default build/bench;
# BENCH_PREBUILT=1 uses the server found there as it is), BENCH_SERVER (any server binary instead),
# BENCH_KEEP=1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/server.sh
. "$here/lib/server.sh"
root=$(dirname "$here")
bin=${BENCH_BUILD:-$root/build/bench}
server_bin=${BENCH_SERVER:-$bin/server/orvella-server}

work=$(mktemp -d /tmp/orvella-bench-calendar.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ "${BENCH_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
note() { echo "» $*" >&2; }
die() {
  echo "bench: $*" >&2
  exit 1
}

if [ -z "${BENCH_SERVER:-}" ] && [ "${BENCH_PREBUILT:-0}" != 1 ]; then
  "$root/scripts/install-deps.sh" bench
  note "building the server${BENCH_BUILD:+ in $BENCH_BUILD}"
  if [ -n "${BENCH_BUILD:-}" ]; then
    cmake -S "$root" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF -DORVELLA_BENCH=ON >/dev/null
  else
    (cd "$root" && cmake --preset bench >/dev/null)
  fi
  cmake --build "$bin" --target orvella-server >"$work/build.log" 2>&1 || {
    tail -40 "$work/build.log" >&2
    die "build failed"
  }
fi
[ -x "$server_bin" ] || die "no server at $server_bin"
[ -f "$root/ui/dist/index.html" ] || "$root/scripts/ui-build.sh"
cp -r "$root/ui/dist" "$work/ui"

mkdir -p "$work/data"
bench_start_server "$work/server.log" ORVELLA_DATA_DIR="$work/data" ORVELLA_UI_DIR="$work/ui" \
  ORVELLA_REGISTRATIONS_PER_ADDRESS=10000 -- "$server_bin" || die "the server did not start"

note "seeding a week and measuring in Chromium"
cd "$root/ui"
BENCH_BASE="http://127.0.0.1:$port" BENCH_RUNS="${BENCH_RUNS:-7}" node "$here/calendar_week.mjs"
