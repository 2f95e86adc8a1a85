#!/usr/bin/env bash
# Import benchmark: one POST /api/time-entries/import of N entries through HTTP, against a bare bulk
# INSERT of the same rows (entries and their tag rows) straight into the database with sqlite3 / psql.
#
#   bench/import_bench.sh
#
# Settings (environment):
#   IMPORT_ENTRIES   entries in the request (default 100000)
#   IMPORT_PG=1      also measure on PostgreSQL (a throw-away cluster)
#   IMPORT_PG_PORT   port of that cluster (default 55436)
#   ORVELLA_SERVER   a release orvella-server to use; otherwise one is built in build/import-bench
#
# 100,000 rows as the client sends them are about 14 MB; the bench's servers allow 64 MiB whatever the
# default is. Prints both times and their ratio (goal: the import within 5× the bare insert). Exits non-zero only
# when it could not measure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
N=${IMPORT_ENTRIES:-100000}
PG=${IMPORT_PG:-0}
PG_PORT=${IMPORT_PG_PORT:-55436}
work=$(mktemp -d /tmp/orvella-import-bench.XXXXXX)
server_pid=""
pg_dir=""

die() {
  echo "import bench: $*" >&2
  exit 1
}
note() { echo "» $*" >&2; }

stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
cleanup() {
  stop_server
  if [ -n "$pg_dir" ]; then "$root/scripts/pg-test-cluster.sh" stop "$pg_dir" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in curl jq python3 sqlite3; do command -v "$tool" >/dev/null || die "$tool is missing"; done

server_bin=${ORVELLA_SERVER:-}
if [ -z "$server_bin" ]; then
  note "building a release server in build/import-bench"
  cmake -S "$root" -B "$root/build/import-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF >"$work/build.log" 2>&1 &&
    cmake --build "$root/build/import-bench" --target orvella-server -j2 >>"$work/build.log" 2>&1 ||
    {
      tail -40 "$work/build.log" >&2
      die "build failed"
    }
  server_bin=$root/build/import-bench/server/orvella-server
fi

# start_server NAME [KEY=VALUE...]: a fresh server on a free port; sets base.
start_server() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  env ORVELLA_ADDRESS=127.0.0.1 ORVELLA_PORT=0 ORVELLA_DATA_DIR="$work/$name" ORVELLA_ACCESS_LOG=0 \
    ORVELLA_IMPORT_BODY_LIMIT=$((64 * 1024 * 1024)) "$@" \
    "$server_bin" >"$work/$name.log" 2>&1 &
  server_pid=$!
  local port=""
  for _ in $(seq 1 300); do
    port=$(sed -n 's/^Orvella is running at http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/$name.log" | head -1)
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || {
    cat "$work/$name.log" >&2
    die "the server did not start"
  }
  base="http://127.0.0.1:$port"
}

# account NAME: registers; sets TOKEN, USER_ID, WORKSPACE_ID.
account() {
  local out
  out=$(curl -fsS -X POST "$base/api/auth/register" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$1@example.test\",\"password\":\"bench-password-1\",\"name\":\"$1\"}")
  TOKEN=$(jq -er .token <<<"$out")
  USER_ID=$(jq -er .user.id <<<"$out")
  WORKSPACE_ID=$(curl -fsS "$base/api/workspaces" -H "Authorization: Bearer $TOKEN" | jq -er '.[] | select(.personal) | .id')
}

# The request body, and the same rows as SQL for the bare insert (ids made up front, tags of 3 kinds,
# 500 rows per INSERT as a bulk loader would write them).
python3 - "$N" "$work" <<'PY'
import json, random, secrets, sys
n, work = int(sys.argv[1]), sys.argv[2]
random.seed(7)
projects = [f"Project {i}" for i in range(20)]
tags = ["design", "backend", "meeting"]
entries = []
for i in range(n):
    start = 1704067200000 + i * 3600_000
    entries.append({
        "description": f"Task {i}",
        "billable": i % 3 != 0,
        "startTime": f"{start}",
        "endTime": f"{start + 1800_000 + (i % 7) * 60_000}",
        "projectName": projects[i % len(projects)],
        "tagNames": [tags[i % 3]] if i % 2 else [],
    })
def iso(ms):
    import datetime
    return datetime.datetime.fromtimestamp(ms / 1000, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z")
for e in entries:
    e["startTime"] = iso(int(e["startTime"]))
    e["endTime"] = iso(int(e["endTime"]))
body = {"entries": entries,
        "projectMappings": {p: {"action": "create"} for p in projects},
        "tagMappings": {t: {"action": "create"} for t in tags}}
with open(f"{work}/import.json", "w") as f:
    json.dump(body, f, separators=(",", ":"))
# The SQL has placeholders for the ids that exist only once a server has made the account.
rows, tagrows = [], []
for i, e in enumerate(entries):
    eid = secrets.token_urlsafe(16)
    start = 1704067200000 + i * 3600_000
    end = start + 1800_000 + (i % 7) * 60_000
    rows.append(f"('{eid}', '@WS@', '@USER@', '{e['description']}', '@P{i % len(projects)}@', {1 if e['billable'] else 0}, {start}, {end}, 0, 0)")
    if e["tagNames"]:
        tagrows.append(f"('{eid}', '@T{i % 3}@')")
def inserts(head, values):
    return "".join(f"{head} VALUES {', '.join(values[k:k + 500])};\n" for k in range(0, len(values), 500))
with open(f"{work}/bare.sql", "w") as f:
    f.write("BEGIN;\n")
    f.write(inserts("INSERT INTO time_entries (id, workspace_id, user_id, description, project_id, billable, start_time, end_time, created_at, updated_at)", rows))
    f.write(inserts("INSERT INTO time_entry_tags (entry_id, tag_id)", tagrows))
    f.write("COMMIT;\n")
with open(f"{work}/names.sql", "w") as f:
    for k, p in enumerate(projects):
        f.write(f"INSERT INTO projects (id, workspace_id, name, name_key, color, currency, created_at) VALUES ('p{k}', '@WS@', '{p}', '{p.lower()}', '#10b981', 'CZK', 0);\n")
    for k, t in enumerate(tags):
        f.write(f"INSERT INTO tags (id, workspace_id, name, name_key, color, created_at) VALUES ('t{k}', '@WS@', '{t}', '{t}', '#6366f1', 0);\n")
PY
sed -i -E 's/@P([0-9]+)@/p\1/g; s/@T([0-9]+)@/t\1/g' "$work/bare.sql"
note "request body: $(du -h "$work/import.json" | cut -f1) for $N entries"

now() { date +%s.%N; }
elapsed_ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }

# import_ms: times the import request (one run: it creates the rows); sets IMPORT_MS.
import_ms() {
  local code t
  read -r code t < <(curl -s -o "$work/import.out" -w '%{http_code} %{time_total}\n' -X POST "$base/api/time-entries/import" \
    -H "Authorization: Bearer $TOKEN" -H 'Content-Type: application/json' -H 'X-Timezone: UTC' --data-binary @"$work/import.json")
  [ "$code" = 200 ] || {
    head -c 400 "$work/import.out" >&2
    echo >&2
    die "import answered $code"
  }
  [ "$(jq -r .created "$work/import.out")" = "$N" ] || die "import created $(jq -r .created "$work/import.out") entries"
  IMPORT_MS=$(awk -v t="$t" 'BEGIN { printf "%.0f", t * 1000 }')
}

report() {
  printf '%-12s %10s ms import over HTTP  %10s ms bare INSERT  ratio %s (goal ≤ 5)\n' "$1" "$2" "$3" \
    "$(awk -v a="$2" -v b="$3" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
}

echo "== import of $N entries"

# --- SQLite ---
start_server sqlite-import
account importer
import_ms
sqlite_import=$IMPORT_MS
stop_server
# The reference runs on a database of the same schema, with its own account, projects and tags.
start_server sqlite-ref
account reference
stop_server
db=$work/sqlite-ref/orvella.db
sed -e "s/@WS@/$WORKSPACE_ID/g" "$work/names.sql" | sqlite3 "$db"
sed -e "s/@WS@/$WORKSPACE_ID/g" -e "s/@USER@/$USER_ID/g" "$work/bare.sql" >"$work/bare-sqlite.sql"
t0=$(now)
sqlite3 -cmd "PRAGMA journal_mode=WAL" -cmd "PRAGMA synchronous=NORMAL" -cmd "PRAGMA foreign_keys=ON" "$db" <"$work/bare-sqlite.sql" >/dev/null
t1=$(now)
report sqlite "$sqlite_import" "$(elapsed_ms "$t0" "$t1")"

# --- PostgreSQL ---
if [ "$PG" = 1 ]; then
  command -v psql >/dev/null || die "psql is missing"
  pg_dir=/tmp/orvella-import-bench-pg.$$
  conn=$("$root/scripts/pg-test-cluster.sh" start "$pg_dir" "$PG_PORT")
  psql "$conn" -q -c "CREATE DATABASE import_run" -c "CREATE DATABASE import_ref" >/dev/null
  start_server pg-import ORVELLA_DATABASE_URL="$conn dbname=import_run"
  account importer
  import_ms
  pg_import=$IMPORT_MS
  stop_server
  start_server pg-ref ORVELLA_DATABASE_URL="$conn dbname=import_ref"
  account reference
  stop_server
  sed -e "s/@WS@/$WORKSPACE_ID/g" "$work/names.sql" | psql "$conn dbname=import_ref" -q >/dev/null
  sed -e "s/@WS@/$WORKSPACE_ID/g" -e "s/@USER@/$USER_ID/g" "$work/bare.sql" >"$work/bare-pg.sql"
  t0=$(now)
  psql "$conn dbname=import_ref" -q -v ON_ERROR_STOP=1 -f "$work/bare-pg.sql" >/dev/null
  t1=$(now)
  report postgresql "$pg_import" "$(elapsed_ms "$t0" "$t1")"
fi
