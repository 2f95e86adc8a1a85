#!/usr/bin/env bash
# Import memory benchmark: the server's resident memory before, at the peak of, and after many parallel
# large imports that are all refused at their last row (the worst case: every body is received and parsed
# in full, and nothing is stored). Shows how many were let in (answered 400) and how many were turned away
# for the large-body budget (503), the budget, and how far the peak rose past the start.
# Goals: the peak above the start within 6 times the budget (a body takes about five times its size while it
# is parsed and read), and the memory after within 20 % of the start.
#
#   bench/import_memory.sh         (or: bench/run.sh import-memory)
#
# Settings (environment):
#   ORVELLA_SERVER        a release orvella-server; otherwise the bench preset's is built (or BENCH_BUILD's)
#   IMPORT_MEMORY_CLIENTS imports sent at once (default 48)
#   IMPORT_MEMORY_MIB     size of each import body in MiB (default 38; the import limit is 40)
#   IMPORT_MEMORY_BUDGET  ORVELLA_LARGE_BODY_BUDGET of the server (default: the server's own default)
# Reports and never judges: exits non-zero only when it could not measure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
CLIENTS=${IMPORT_MEMORY_CLIENTS:-48}
MIB=${IMPORT_MEMORY_MIB:-38}
BUDGET=${IMPORT_MEMORY_BUDGET:-}
work=$(mktemp -d /tmp/orvella-import-memory.XXXXXX)
server_pid=""

die() { echo "import memory bench: $*" >&2; exit 1; }
note() { echo "» $*" >&2; }
cleanup() { stop_server; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM
source "$here/lib/server.sh"

for tool in curl jq python3; do command -v "$tool" >/dev/null || die "$tool is missing"; done
bench_server_binary "$root" "$work/build.log" || die "build failed"

note "writing a $MIB MiB import whose last row is refused"
python3 - "$MIB" "$work/import.json" <<'PY'
import json, sys
target = int(sys.argv[1]) * 1024 * 1024
row = {"description": "Review of the quarterly figures with the team, notes sent round afterwards " * 2,
       "startTime": "2026-01-05T09:00:00Z", "endTime": "2026-01-05T10:30:00Z", "billable": True, "tagNames": []}
size = len(json.dumps(row)) + 1
n = min(200000, target // size)
rows = [row] * n
rows[-1] = dict(row, startTime="not a time")
text = json.dumps({"entries": rows})
open(sys.argv[2], "w").write(text)
print(n, len(text), file=sys.stderr)
PY

settings=(ORVELLA_DATA_DIR="$work/data")
[ -n "$BUDGET" ] && settings+=(ORVELLA_LARGE_BODY_BUDGET="$BUDGET")
bench_start_server "$work/server.log" "${settings[@]}" -- "$server_bin" || die "the server did not start"
base="http://127.0.0.1:$port"
budget=${BUDGET:-$("$server_bin" --help 2>/dev/null | sed -n 's/.*ORVELLA_LARGE_BODY_BUDGET.*(default \([0-9]*\)).*/\1/p')}
[ -n "$budget" ] || die "could not read the server's default budget"
token=$(curl -fsS -X POST "$base/api/auth/register" -H 'Content-Type: application/json' \
  -d '{"email":"imports@example.test","password":"bench-password-1","name":"Imports"}' | jq -er .token)
# One small import first, so that the start already holds what any import leaves (caches, thread pools).
curl -fsS -o /dev/null -X POST "$base/api/time-entries/import" -H "Authorization: Bearer $token" \
  -H 'Content-Type: application/json' \
  -d '{"entries":[{"startTime":"2026-01-01T09:00:00Z","endTime":"2026-01-01T10:00:00Z"}]}' || die "a small import failed"
sleep 1

kib() { awk -v f="$1" '$1 == f":" {print $2}' "/proc/$server_pid/status"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
start_kib=$(kib VmRSS)
# Start the high-water mark afresh at the current size.
echo 5 >"/proc/$server_pid/clear_refs"

note "$CLIENTS imports of $MIB MiB at once"
began=$(date +%s.%N)
for i in $(seq 1 "$CLIENTS"); do
  # No Expect: 100-continue, as browsers send: every body travels whether it is let in or not.
  curl -s -o "$work/answer-$i.json" -w '%{http_code}\n' -X POST "$base/api/time-entries/import" \
    -H "Authorization: Bearer $token" -H 'Content-Type: application/json' -H 'Expect:' \
    --data-binary "@$work/import.json" >"$work/status-$i" 2>/dev/null &
done
wait_pids=$(jobs -p | grep -v "^$server_pid\$" || true)
# shellcheck disable=SC2086
wait $wait_pids 2>/dev/null || true
took=$(awk -v b="$began" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - b }')
kill -0 "$server_pid" 2>/dev/null || die "the server died: $(tail -5 "$work/server.log")"
peak_kib=$(kib VmHWM)
sleep 2
after_kib=$(kib VmRSS)

refused=$(cat "$work"/status-* | grep -c '^400$' || true)
busy=$(cat "$work"/status-* | grep -c '^503$' || true)
other=$((CLIENTS - refused - busy))
grep -l "Invalid startTime" "$work"/answer-*.json >/dev/null || die "no import was refused at its last row"
curl -fsS -o /dev/null "$base/healthz" || die "GET /healthz failed after the imports"

rise=$(( (peak_kib - start_kib) / 1024 ))
budget_mib=$(( budget / 1024 / 1024 ))
echo
echo "== $CLIENTS parallel imports of $MIB MiB, each refused at its last row (budget $budget_mib MiB)"
printf '%-44s %14s %22s %9s %9s  %s\n' figure ours reference ratio goal verdict
printf '%-44s %14s %22s %9s %9s  %s\n' "resident memory at the start (MiB)" "$(mib "$start_kib")" "" "" "-" ""
printf '%-44s %14s %22s %9s %9s  %s\n' "peak during the imports (MiB)" "$(mib "$peak_kib")" "" "" "-" ""
printf '%-44s %14s %22s %9s %9s  %s\n' "  rise above the start (MiB)" "$rise" "$budget_mib budget" \
  "$(awk -v a="$rise" -v b="$budget_mib" 'BEGIN { printf "%.2f×", a / b }')" "≤ 6×" \
  "$(awk -v a="$rise" -v b="$budget_mib" 'BEGIN { print (a <= 6 * b) ? "goal met" : "goal missed" }')"
printf '%-44s %14s %22s %9s %9s  %s\n' "after, 2 s later (MiB)" "$(mib "$after_kib")" "$(mib "$start_kib") at the start" \
  "$(awk -v a="$after_kib" -v b="$start_kib" 'BEGIN { printf "%.2f×", a / b }')" "≤ 1.2×" \
  "$(awk -v a="$after_kib" -v b="$start_kib" 'BEGIN { print (a <= 1.2 * b) ? "goal met" : "goal missed" }')"
printf '%-44s %14s %22s %9s %9s  %s\n' "answered 400 (let in, refused at the last row)" "$refused" "$CLIENTS sent" "" "-" ""
printf '%-44s %14s %22s %9s %9s  %s\n' "answered 503 (over the budget)" "$busy" "" "" "-" ""
printf '%-44s %14s %22s %9s %9s  %s\n' "other answers or failures" "$other" "" "" "-" ""
printf '%-44s %14s %22s %9s %9s  %s\n' "seconds for all of them" "$took" "" "" "-" ""
