"""Driver of bench/import_writers_bench.sh: starts each server, runs each import while another user creates
tags, and prints one line per server, engine and case."""
import http.client
import json
import os
import re
import subprocess
import sys
import threading
import time
import uuid

work, after, before, pg_conn = sys.argv[1:5]
big_rows, names_rows, names, pause_ms = (int(a) for a in sys.argv[5:9])


def iso(ms):
    return time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(ms // 1000))


def body(rows, projects, tags):
    """rows entries, one hour apart from 2024-01-01, row i with project i % len and tag i % len (every other
    row only for the first case's three tags)."""
    entries = []
    for i in range(rows):
        start = 1704067200000 + i * 3600_000
        entries.append({"description": f"Task {i}", "billable": i % 3 != 0, "startTime": iso(start),
                        "endTime": iso(start + 1800_000 + (i % 7) * 60_000), "projectName": projects[i % len(projects)],
                        "tagNames": [tags[i % len(tags)]] if len(tags) > 3 or i % 2 else []})
    return json.dumps({"entries": entries, "projectMappings": {p: {"action": "create"} for p in projects},
                       "tagMappings": {t: {"action": "create"} for t in tags}}, separators=(",", ":")).encode()


# Settings of the "before" server only, e.g. "ORVELLA_IMPORT_BATCH_ROWS=200000 ORVELLA_IMPORT_BATCH_MS=3600000"
# to measure this build writing each import in one transaction.
before_settings = dict(kv.split("=", 1) for kv in os.environ.get("IMPORT_BEFORE_SETTINGS", "").split())


def start(binary, name, database, extra):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    env = dict(os.environ, ORVELLA_ADDRESS="127.0.0.1", ORVELLA_PORT="0", ORVELLA_DATA_DIR=folder,
               ORVELLA_ACCESS_LOG="0", ORVELLA_IMPORT_BODY_LIMIT=str(64 << 20), ORVELLA_REQUEST_TIMEOUT="3600",
               ORVELLA_REGISTRATIONS_PER_ADDRESS="1000")
    if database:
        env["ORVELLA_DATABASE_URL"] = database
    env.update(extra)
    log = open(os.path.join(folder, "server.log"), "w+")
    proc = subprocess.Popen([binary], env=env, stdout=log, stderr=subprocess.STDOUT)
    for _ in range(300):
        log.seek(0)
        m = re.search(r"Orvella is running at http://127\.0\.0\.1:(\d+)", log.read())
        if m:
            return proc, int(m.group(1))
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    log.seek(0)
    sys.exit(f"{binary} did not start:\n{log.read()[-2000:]}")


def call(port, method, path, payload=None, token=None, timeout=3600):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    headers = {"Content-Type": "application/json", "X-Timezone": "UTC"}
    if token:
        headers["Authorization"] = "Bearer " + token
    c.request(method, path, payload if isinstance(payload, (bytes, type(None))) else json.dumps(payload), headers)
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, data


def account(port):
    name = uuid.uuid4().hex[:12]
    status, data = call(port, "POST", "/api/auth/register",
                        {"email": name + "@example.test", "password": "bench-password-1", "name": name})
    if status != 201:
        sys.exit(f"register answered {status}: {data[:200]!r}")
    return json.loads(data)["token"]


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    k = max(0, min(len(sorted_values) - 1, int(round(p / 100 * len(sorted_values) + 0.5)) - 1))
    return sorted_values[k]


def run(port, payload, rows):
    importer, other = account(port), account(port)
    waits, done, failed = [], threading.Event(), []

    def tags_meanwhile():
        while not done.is_set():
            t0 = time.monotonic()
            status, data = call(port, "POST", "/api/tags", {"name": "other " + uuid.uuid4().hex[:8]}, other)
            waits.append(time.monotonic() - t0)
            if status != 201:
                failed.append(f"POST /api/tags answered {status}: {data[:200]!r}")
                return
            time.sleep(pause_ms / 1000)

    writer = threading.Thread(target=tags_meanwhile)
    writer.start()
    time.sleep(0.2)
    t0 = time.monotonic()
    status, data = call(port, "POST", "/api/time-entries/import", payload, importer)
    took = time.monotonic() - t0
    done.set()
    writer.join()
    if failed:
        sys.exit(failed[0])
    if status != 200 or json.loads(data)["created"] != rows:
        sys.exit(f"import answered {status}: {data[:300]!r}")
    w = sorted(waits)
    return took, len(w), percentile(w, 50), percentile(w, 99), w[-1]


cases = [(f"{big_rows} rows, 20 projects, 3 tags", big_rows, body(big_rows, [f"Project {i}" for i in range(20)],
                                                                   ["design", "backend", "meeting"])),
         (f"{names_rows} rows, {names} new projects + {names} new tags", names_rows,
          body(names_rows, [f"Project {i:05d}" for i in range(names)], [f"tag {i:05d}" for i in range(names)]))]
servers = [("before", before)] if before else []
servers.append(("after", after))
engines = [("sqlite", "")] + ([("postgresql", pg_conn)] if pg_conn else [])

print("== imports while another user creates tags (goal: their p99 ≤ 250 ms)")
print(f"{'server':<7} {'engine':<11} {'case':<46} {'import':>9} {'tags made':>9} {'p50':>8} {'p99':>8} {'longest':>8}")
n = 0
for engine, conn in engines:
    for label, rows, payload in cases:
        for server, binary in servers:
            n += 1
            database = ""
            if conn:
                subprocess.run(["psql", conn, "-q", "-c", f"CREATE DATABASE import_writers_{n}"], check=True,
                               stdout=subprocess.DEVNULL)
                database = f"{conn} dbname=import_writers_{n}"
            proc, port = start(binary, f"{server}-{engine}-{n}", database, before_settings if server == "before" else {})
            try:
                took, count, p50, p99, longest = run(port, payload, rows)
            finally:
                proc.terminate()
                proc.wait()
            print(f"{server:<7} {engine:<11} {label:<46} {took:8.1f}s {count:9d} {p50 * 1000:6.0f}ms {p99 * 1000:6.0f}ms "
                  f"{longest * 1000:6.0f}ms", flush=True)
