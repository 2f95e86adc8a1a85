#!/usr/bin/env bash
# Import of many tag names: how long one POST /api/time-entries/import takes when its entries carry many
# distinct new tag names, and how long another user's POST /api/tags waits meanwhile (the import holds
# the write transaction while it creates the tags).
#
#   bench/import_tags_bench.sh
#
# Cases (each on a fresh account of one SQLite server):
#   one entry with N distinct new tag names, for N in IMPORT_TAG_SIZES (default "100 20000 40000");
#     past the per-entry cap the answer is 400, and the time is what refusing it costs
#   at the caps: 50 entries of 100 tags each, over 5,000 distinct new names
#
# Settings: IMPORT_TAG_SIZES, ORVELLA_SERVER (a release orvella-server; default build/release/server/orvella-server).
# Prints one line per case; exits non-zero only when it could not measure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/server.sh
. "$here/lib/server.sh"
root=$(dirname "$here")
sizes=${IMPORT_TAG_SIZES:-"100 20000 40000"}
server_bin=${ORVELLA_SERVER:-$root/build/release/server/orvella-server}
work=$(mktemp -d /tmp/orvella-import-tags-bench.XXXXXX)
server_pid=""

die() {
  echo "import tags bench: $*" >&2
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

command -v python3 >/dev/null || die "python3 is missing"
[ -x "$server_bin" ] || die "no server at $server_bin (cmake --preset release && cmake --build --preset release --target orvella-server)"

bench_start_server "$work/server.log" ORVELLA_DATA_DIR="$work" -- "$server_bin" || die "the server did not start"

python3 - "$port" "$sizes" <<'PY'
import http.client, json, sys, threading, time, uuid

port, sizes = int(sys.argv[1]), [int(s) for s in sys.argv[2].split()]

def call(method, path, body=None, token=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    headers = {"Content-Type": "application/json", "X-Timezone": "UTC"}
    if token:
        headers["Authorization"] = "Bearer " + token
    c.request(method, path, json.dumps(body) if body is not None else None, headers)
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, data

def account():
    name = uuid.uuid4().hex[:12]
    status, data = call("POST", "/api/auth/register",
                        {"email": name + "@example.test", "password": "bench-password-1", "name": name})
    if status != 201:
        sys.exit(f"register answered {status}: {data[:200]!r}")
    return json.loads(data)["token"]

def run(label, entries, names):
    importer, other = account(), account()
    body = {"entries": entries, "projectMappings": {}, "tagMappings": {n: {"action": "create"} for n in names}}
    waits, done = [], threading.Event()

    def tags_meanwhile():
        # Another user's tag creations while the import runs; the longest wait is what the lock costs.
        while not done.is_set():
            t0 = time.monotonic()
            status, _ = call("POST", "/api/tags", {"name": "other " + uuid.uuid4().hex[:8]}, other)
            waits.append(time.monotonic() - t0)
            if status != 201:
                sys.exit(f"POST /api/tags answered {status}")
            time.sleep(0.02)

    t = threading.Thread(target=tags_meanwhile)
    t.start()
    time.sleep(0.1)
    t0 = time.monotonic()
    status, data = call("POST", "/api/time-entries/import", body, importer)
    took = time.monotonic() - t0
    done.set()
    t.join()
    answer = f"created {json.loads(data)['created']}" if status == 200 else json.loads(data).get("statusMessage", "")[:70]
    print(f"{label:<44} {took * 1000:9.0f} ms  {status}  longest POST /api/tags meanwhile {max(waits) * 1000:7.0f} ms  ({answer})",
          flush=True)

def row(i, tags):
    start = 1772409600000 + i * 3600_000  # 2026-03-02T00:00Z onwards
    iso = lambda ms: time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(ms / 1000))
    return {"startTime": iso(start), "endTime": iso(start + 1800_000), "description": f"row {i}", "billable": True,
            "tagNames": tags, "projectName": None}

print("== import with many tag names")
for n in sizes:
    names = [f"tag {k:06d}" for k in range(n)]
    run(f"one entry, {n} new tag names", [row(0, names)], names)
names = [f"tag {k:05d}" for k in range(5000)]
run("50 entries × 100 tags, 5000 new names", [row(i, names[i * 100:(i + 1) * 100]) for i in range(50)], names)
PY
