#!/usr/bin/env bash
# Push benchmark: what pushing linked time to Redmine adds to a stop, and whether a Redmine that hangs
# slows anyone else down.
#
#   bench/push_redmine.sh            (or: bench/run.sh push)
#
# 1. A timer linked to two Redmine instances is stopped PUSH_RUNS times. The stop's time less that of a stop
#    without links, per push, is set against a bare curl of the same Redmine call (POST /time_entries.json).
#    Goal: ≤ 1.2× the bare call.
# 2. One user stops a timer and edits PUSH_HUNG entries at once, all linked to an instance whose address is a
#    listener that accepts and never answers (more calls than the bound per Redmine server), while another
#    user, whose entries have no links, reads GET /api/time-entries, stops a timer and edits an entry
#    PUSH_PROBES times each. Their latencies are set against the same requests with nothing hanging.
#    Goal: unchanged (entries without links never wait on the outbound pool, and one user or one hung server
#    holds at most its bound of outbound threads).
#
# Settings (environment):
#   ORVELLA_SERVER       a release orvella-server; otherwise one is built in build/push-bench
#   PUSH_RUNS            timed stops (default 10)
#   PUSH_PROBES          reads, stops and edits timed per phase of part 2 (default 50)
#   PUSH_HUNG            edits hung on the silent Redmine in part 2 (default 12)
#   PUSH_REDMINE_PORT    port of the throw-away Redmine (default 54359)
# Reports and never judges: exits non-zero only when it could not measure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
RUNS=${PUSH_RUNS:-10}
PROBES=${PUSH_PROBES:-50}
HUNG=${PUSH_HUNG:-12}
RM_PORT=${PUSH_REDMINE_PORT:-54359}
work=$(mktemp -d /tmp/orvella-push-bench.XXXXXX)
server_pid="" hang_pid="" redmine_dir=""

die() { echo "push bench: $*" >&2; exit 1; }
note() { echo "» $*" >&2; }
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$hang_pid" ]; then kill "$hang_pid" 2>/dev/null || true; fi
  if [ -n "$redmine_dir" ]; then "$root/scripts/redmine-test.sh" stop "$redmine_dir" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
for tool in curl jq python3 sqlite3; do command -v "$tool" >/dev/null || die "$tool is missing"; done
# shellcheck source=bench/lib/server.sh
. "$here/lib/server.sh"

server_bin=${ORVELLA_SERVER:-}
if [ -z "$server_bin" ]; then
  note "building a release server in build/push-bench"
  { cmake -S "$root" -B "$root/build/push-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF &&
    flock /tmp/orvella-build.lock cmake --build "$root/build/push-bench" --target orvella-server -j2; } \
    >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; die "build failed"; }
  server_bin=$root/build/push-bench/server/orvella-server
fi

note "starting a throw-away Redmine on port $RM_PORT"
redmine_dir=$work/redmine
rm_url=$("$root/scripts/redmine-test.sh" start "$redmine_dir" "$RM_PORT") || die "Redmine did not start"
seed=$redmine_dir/seed.json
user_key=$(jq -r .userKey "$seed")
issue=$(jq -r .issues.loginBug "$seed")
activity=$(jq -r .activities.development "$seed")

# The throw-away Redmine and the silent listener are on loopback, which trackers may not be by default.
bench_start_server "$work/server.log" ORVELLA_DATA_DIR="$work/data" ORVELLA_REGISTRATIONS_PER_ADDRESS=1000 \
  ORVELLA_TRACKER_ALLOWED_NETWORKS=127.0.0.0/8 -- "$server_bin" ||
  die "the server did not start"
api=http://127.0.0.1:$port

# now_ms, and a request's time in ms: [OUT=FILE] ms CURL-ARGS... (the answer goes to OUT, else nowhere)
now_ms() { date +%s%3N; }
ms() { curl -sS -o "${OUT:-/dev/null}" -w '%{time_total}\n' "$@" | awk '{ printf "%.2f\n", $1 * 1000 }'; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
p95() { sort -n | awk '{ a[NR] = $1 } END { i = int(NR * 0.95 + 0.999); print a[i < 1 ? 1 : i] }'; }

register() {
  curl -fsS "$api/api/auth/register" -H 'content-type: application/json' \
    -d "{\"email\":\"$1@bench.test\",\"password\":\"bench-password-123\",\"name\":\"$1\"}" | jq -r .token
}
token_a=$(register pusher) && token_b=$(register reader) || die "registration failed"
[ -n "$token_a" ] && [ "$token_a" != null ] || die "registration failed: $(tail -5 "$work/server.log")"
auth_a=(-H "authorization: Bearer $token_a" -H 'content-type: application/json' -H 'X-Timezone: Europe/Prague')
auth_b=(-H "authorization: Bearer $token_b" -H 'content-type: application/json' -H 'X-Timezone: Europe/Prague')

instance() {
  curl -fsS "$api/api/integrations" "${auth_a[@]}" \
    -d "{\"integrationId\":\"redmine\",\"name\":\"$1\",\"enabled\":true,\"settings\":{\"url\":\"$rm_url\",\"apiKey\":\"$user_key\"}}" |
    jq -r .instanceId
}
inst1=$(instance one) && inst2=$(instance two) || die "could not connect the instances"
[ -n "$inst1" ] && [ "$inst1" != null ] || die "could not connect the instances"

link_body="{\"externalIssueId\":\"$issue\",\"externalIssueKey\":\"#$issue\",\"externalIssueUrl\":\"$rm_url/issues/$issue\",\"activityId\":$activity}"
# Starts a timer a minute ago and links it to the given instances; prints the entry id.
linked_timer() {
  local id
  id=$(curl -fsS "$api/api/time-entries/start" "${auth_a[@]}" \
    -d "{\"description\":\"push bench\",\"startTime\":\"$(date -u -d '-1 minute' +%Y-%m-%dT%H:%M:%SZ)\"}" | jq -r .id)
  for inst in "$@"; do curl -fsS -X PUT "$api/api/time-entries/$id/links/$inst" "${auth_a[@]}" -d "$link_body" >/dev/null; done
  echo "$id"
}

note "part 1: $RUNS stops with two pushes, $RUNS without, $RUNS bare Redmine calls"
for _ in $(seq "$RUNS"); do
  linked_timer >/dev/null
  ms -X POST "$api/api/time-entries/stop" "${auth_a[@]}" -d '{}' >>"$work/stop-bare"
  linked_timer "$inst1" "$inst2" >/dev/null
  OUT=$work/stop.json ms -X POST "$api/api/time-entries/stop" "${auth_a[@]}" -d '{}' >>"$work/stop-pushed"
  [ "$(jq '[.pushResults[] | select(.ok)] | length' "$work/stop.json")" = 2 ] || die "a push failed: $(cat "$work/stop.json")"
  ms -X POST "$rm_url/time_entries.json" -H "X-Redmine-API-Key: $user_key" -H 'content-type: application/json' \
    -d "{\"time_entry\":{\"issue_id\":$issue,\"hours\":0.0167,\"spent_on\":\"$(date +%F)\",\"activity_id\":$activity,\"comments\":\"push bench\"}}" \
    >>"$work/curl"
done
bare=$(median <"$work/stop-bare") pushed=$(median <"$work/stop-pushed") direct=$(median <"$work/curl")
per_push=$(awk -v p="$pushed" -v b="$bare" 'BEGIN { printf "%.2f", (p - b) / 2 }')
ratio=$(awk -v x="$per_push" -v d="$direct" 'BEGIN { printf "%.2f", x / d }')
echo "stop without links          median ${bare} ms"
echo "stop with two pushes        median ${pushed} ms"
echo "added per push              ${per_push} ms"
echo "bare curl of the same call  median ${direct} ms"
echo "per push / bare call        ${ratio}×   (goal ≤ 1.2×)"

note "part 2: another user's reads, stops and edits while a Redmine hangs"
# The entries that will hang, linked and pushed while Redmine still answers.
hung_entries=()
for _ in $(seq "$HUNG"); do
  hung_entries+=("$(linked_timer "$inst2")")
  curl -fsS -o /dev/null -X POST "$api/api/time-entries/stop" "${auth_a[@]}" -d '{}'
done
hang_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
python3 -c '
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(64)
held = []
while True:
    c, _ = s.accept(); held.append(c)  # accepted, never answered
' "$hang_port" &
hang_pid=$!
sqlite3 "$work/data/orvella.db" \
  "UPDATE integration_instances SET settings = '{\"url\":\"http://127.0.0.1:$hang_port\"}' WHERE id = '$inst2'"
b_entry=$(curl -fsS "$api/api/time-entries" "${auth_b[@]}" \
  -d "{\"description\":\"reader\",\"startTime\":\"$(date -u -d '-2 hour' +%Y-%m-%dT%H:%M:%SZ)\",\"endTime\":\"$(date -u -d '-1 hour' +%Y-%m-%dT%H:%M:%SZ)\"}" |
  jq -r .id)
[ -n "$b_entry" ] && [ "$b_entry" != null ] || die "could not create the reader's entry"
# PROBES rounds of the reader's read, stop (of a timer started untimed) and edit; figures into *-$1.
probe() {
  for i in $(seq "$PROBES"); do
    ms "$api/api/time-entries" "${auth_b[@]}" >>"$work/read-$1"
    curl -fsS -o /dev/null "$api/api/time-entries/start" "${auth_b[@]}" -d '{}'
    ms -X POST "$api/api/time-entries/stop" "${auth_b[@]}" -d '{}' >>"$work/stop-$1"
    ms -X PUT "$api/api/time-entries/$b_entry" "${auth_b[@]}" -d "{\"description\":\"edit $i\"}" >>"$work/edit-$1"
  done
}
curl -fsS -o /dev/null "$api/api/time-entries" "${auth_b[@]}"
probe calm
linked_timer "$inst2" >/dev/null
started=$(now_ms)
curl -sS -o "$work/hung-stop.json" -X POST "$api/api/time-entries/stop" "${auth_a[@]}" -d '{}' &
hung_pids=($!)
for id in "${hung_entries[@]}"; do
  curl -sS -o "$work/hung-edit-$id.json" -X PUT "$api/api/time-entries/$id" "${auth_a[@]}" -d '{"description":"hangs"}' &
  hung_pids+=($!)
done
sleep 0.5
probe hung
probed=$(( $(now_ms) - started ))
for pid in "${hung_pids[@]}"; do wait "$pid" || true; done
took=$(( $(now_ms) - started ))
busy=$(cat "$work"/hung-edit-*.json | jq -s '[.[].pushResults[]? | select(.error // "" | test("too many calls"; "i"))] | length')
for what in read stop edit; do
  echo "$what, nothing hanging      median $(median <"$work/$what-calm") ms, p95 $(p95 <"$work/$what-calm") ms"
  echo "$what, a Redmine hanging    median $(median <"$work/$what-hung") ms, p95 $(p95 <"$work/$what-hung") ms"
done
echo "the reader's requests while it hung took ${probed} ms in all (the hung calls end after 20 s)"
echo "$((HUNG + 1)) hung pushes answered after ${took} ms; $busy refused at once as busy (bounds per user and per server)"
echo "the hung stop: $(jq -c '.pushResults' "$work/hung-stop.json")"
