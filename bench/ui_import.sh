#!/usr/bin/env bash
# The import view with a large Toggl Track file in headless Chromium, against a fresh server
# (bench/ui_import.mjs does the measuring; see bench/README.md, "Import view").
#
#   bench/ui_import.sh
#
# Settings (environment):
#   BENCH_IMPORT_ROWS  rows of the generated file (default 100000)
#   ORVELLA_SERVER     a release orvella-server to use; otherwise one is built in build/import-bench
#   CHROMIUM_PATH      the browser (default /usr/lib/chromium/chromium)
#
# The web UI is built into ui/dist when it is missing. Prints figures; exits non-zero only when it could
# not measure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/server.sh
. "$here/lib/server.sh"
root=$(dirname "$here")
work=$(mktemp -d /tmp/orvella-ui-import-bench.XXXXXX)
server_pid=""

die() {
  echo "ui import bench: $*" >&2
  exit 1
}
note() { echo "» $*" >&2; }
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
if [ -z "$server_bin" ]; then
  note "building a release server in build/import-bench"
  { cmake -S "$root" -B "$root/build/import-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF &&
    flock /tmp/orvella-build.lock cmake --build "$root/build/import-bench" --target orvella-server -j2; } >"$work/build.log" 2>&1 ||
    {
      tail -40 "$work/build.log" >&2
      die "build failed"
    }
  server_bin=$root/build/import-bench/server/orvella-server
fi
[ -f "$root/ui/dist/index.html" ] || "$root/scripts/ui-build.sh"
# a private copy: a rebuild of ui/dist meanwhile must not pull chunks from under the page
cp -r "$root/ui/dist" "$work/ui"

mkdir -p "$work/data"
bench_start_server "$work/server.log" ORVELLA_DATA_DIR="$work/data" ORVELLA_UI_DIR="$work/ui" -- "$server_bin" ||
  die "the server did not start"

note "server: $server_bin"
node "$here/ui_import.mjs" "http://127.0.0.1:$port" "$work"
echo "  server peak resident memory (MiB)                $(awk '/^VmHWM/ { printf "%8.0f", $2 / 1024 }' "/proc/$server_pid/status")"
