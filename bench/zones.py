#!/usr/bin/env python3
"""Memory of a running server while a signed-in client sends ever new spellings of real zones in
X-Timezone (paths with "./" and "//", "file:" names into the zone folder, real names). Prints the
server's resident memory before, along the way and after; the goal is a flat line.

usage: zones.py PORT PID TOKEN [COUNT]"""
import http.client
import sys

port, pid, token = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
count = int(sys.argv[4]) if len(sys.argv) > 4 else 10000


def rss_kib():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


real = [l.split()[1] for l in open("/usr/share/zoneinfo/tzdata.zi") if l.startswith("Z ")]


def spelling(i):
    zone = real[i % len(real)]
    area, _, rest = zone.partition("/")
    dots = "./" * (i // len(real) + 1)
    kind = i % 3
    if kind == 0 and rest:
        return f"{area}/{dots}{rest}"
    if kind == 1 and rest:
        return f"{area}//{dots}{rest}"
    return f"file:/usr/share/zoneinfo/{dots}{zone}"


conn = http.client.HTTPConnection("127.0.0.1", port)
headers = {"Authorization": f"Bearer {token}"}
rows = [("before", 0, rss_kib())]
checkpoints = {count // 10, count // 2, count}
for i in range(1, count + 1):
    headers["X-Timezone"] = spelling(i)
    conn.request("GET", "/api/streak/current", headers=headers)
    r = conn.getresponse()
    r.read()
    if r.status != 200:
        sys.exit(f"GET /api/streak/current answered {r.status} for X-Timezone {headers['X-Timezone']!r}")
    if i in checkpoints:
        rows.append((f"after {i}", i, rss_kib()))

print(f"{'':<14}{'requests':>10}{'RSS (MiB)':>12}")
for label, n, kib in rows:
    print(f"{label:<14}{n:>10}{kib / 1024:>12.1f}")
growth = (rows[-1][2] - rows[1][2]) / 1024
print(f"growth from the first {count // 10} to {count} spellings: {growth:.1f} MiB "
      f"(goal: flat, under 2 MiB) — {'goal met' if growth < 2 else 'goal missed'}")
