#!/usr/bin/env bash
# The reports view on a month of a 50-member workspace, in headless Chromium against a release server:
# from the report's arrival to the rendered view, and from a filter change to the re-rendered view.
# Prints figures; never judges (exit 0 on a missed goal). See bench/README.md, "UI: the reports view".
#
#   bench/ui_reports.sh            (or bench/run.sh ui-reports)
#
# Settings: BENCH_UI_ENTRIES (entries seeded over two years; default 480000, about 20 000 a month),
# BENCH_RUNS (timed runs of each figure, default 7), BENCH_BUILD (release build folder, default
# build/bench; BENCH_PREBUILT=1 uses the binaries found there as they are), BENCH_KEEP=1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/server.sh
. "$here/lib/server.sh"
root=$(dirname "$here")
ENTRIES=${BENCH_UI_ENTRIES:-480000}
bin=${BENCH_BUILD:-$root/build/bench}
server_bin=$bin/server/orvella-server
seed_bin=$bin/bench/orvella-bench-seed

work=$(mktemp -d /tmp/orvella-bench-ui.XXXXXX)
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

if [ "${BENCH_PREBUILT:-0}" != 1 ]; then
  "$root/scripts/install-deps.sh" bench
  note "building the server and the seed tool${BENCH_BUILD:+ in $BENCH_BUILD}"
  if [ -n "${BENCH_BUILD:-}" ]; then
    cmake -S "$root" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF -DORVELLA_BENCH=ON >/dev/null
  else
    (cd "$root" && cmake --preset bench >/dev/null)
  fi
  cmake --build "$bin" --target orvella-server orvella-bench-seed >"$work/build.log" 2>&1 || {
    tail -40 "$work/build.log" >&2
    die "build failed"
  }
fi
[ -x "$server_bin" ] && [ -x "$seed_bin" ] || die "no server or seed tool in $bin"
[ -f "$root/ui/dist/index.html" ] || "$root/scripts/ui-build.sh"
cp -r "$root/ui/dist" "$work/ui"

note "seeding $ENTRIES entries"
"$seed_bin" "$work/orvella.db" "$ENTRIES" >"$work/params.sh" 2>"$work/seed.log" || {
  cat "$work/seed.log" >&2
  die "seeding failed"
}
# shellcheck disable=SC1091
. "$work/params.sh"

mkdir -p "$work/data"
bench_start_server "$work/server.log" ORVELLA_DATA_DIR="$work/data" ORVELLA_DATABASE_URL="sqlite:$work/orvella.db" \
  ORVELLA_UI_DIR="$work/ui" -- "$server_bin" || die "the server did not start"

note "measuring in Chromium"
cd "$root/ui"
BENCH_BASE="http://127.0.0.1:$port" BENCH_TOKEN="$BENCH_OWNER_TOKEN" BENCH_WORKSPACE="$BENCH_WORKSPACE" \
  BENCH_ZONE="$BENCH_ZONE" BENCH_RUNS="${BENCH_RUNS:-7}" BENCH_ENTRIES="$ENTRIES" node "$here/ui_reports.mjs"
