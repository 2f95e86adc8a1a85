#!/usr/bin/env bash
# PDF report benchmark: POST /api/reports/export-pdf of 200 entries and of the most one PDF may hold (2,500;
# PDF_LARGE) against a release server that renders its own UI with Chromium. Shown: the first PDF (which starts
# Chromium), the median of the later ones, the pages and size of the PDF, and the most memory Chromium held
# while rendering. Goals: 200 entries within 1 s with Chromium running; the largest within the render time
# limit (ORVELLA_PDF_TIMEOUT, 20 s by default).
#
#   bench/pdf.sh            (or: bench/run.sh pdf)
#
# Settings (environment):
#   ORVELLA_SERVER   a release orvella-server; otherwise the bench preset's is built (or BENCH_BUILD's)
#   PDF_RUNS         timed runs of 200 entries after the first (default 7)
#   PDF_LARGE        entries of the large PDF (default 2500, the most the service takes)
#   PDF_LARGE_RUNS   timed runs of it (default 3)
#   BENCH_KEEP=1     keep the work folder (server log, the PDFs)
# Reports and never judges: exits non-zero only when it could not measure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
RUNS=${PDF_RUNS:-7}
LARGE_RUNS=${PDF_LARGE_RUNS:-3}
SMALL=200
LARGE=${PDF_LARGE:-2500}
work=$(mktemp -d /tmp/orvella-pdf-bench.XXXXXX)
server_pid=""
sampler_pid=""

die() { echo "pdf bench: $*" >&2; exit 1; }
note() { echo "» $*" >&2; }
cleanup() {
  if [ -n "$sampler_pid" ]; then kill "$sampler_pid" 2>/dev/null || true; fi
  stop_server
  if [ "${BENCH_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
source "$here/lib/server.sh"

for tool in curl jq python3 pdfinfo; do command -v "$tool" >/dev/null || die "$tool is missing (poppler-utils for pdfinfo)"; done
chromium=""
for c in /usr/lib/chromium/chromium /usr/bin/chromium; do [ -x "$c" ] && chromium=$c && break; done
[ -n "$chromium" ] || die "Chromium is missing (apt-get install chromium)"

bench_server_binary "$root" "$work/build.log" || die "build failed"
[ -f "$root/ui/dist/index.html" ] || "$root/scripts/ui-build.sh"
cp -r "$root/ui/dist" "$work/ui"

# The print view is loaded from the server's public address, so the port is chosen before it starts.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port"
env ORVELLA_ADDRESS=127.0.0.1 ORVELLA_PORT="$port" ORVELLA_DATA_DIR="$work/data" ORVELLA_UI_DIR="$work/ui" \
  ORVELLA_PUBLIC_URL="$base" ORVELLA_CHROMIUM="$chromium" "$server_bin" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 300); do
  grep -q "Orvella is running" "$work/server.log" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; die "the server did not start"; }
  sleep 0.1
done

token=$(curl -fsS -X POST "$base/api/auth/register" -H 'Content-Type: application/json' \
  -d '{"email":"pdf@example.test","password":"bench-password-1","name":"Pdf"}' | jq -er .token) || die "registration failed"
auth=(-H "Authorization: Bearer $token" -H "X-Timezone: UTC")

# The large PDF's entries an hour apart from 2024-01-01 (the default 2,500: about 3½ months), descriptions of everyday length,
# 20 projects and 3 tags, imported in one request.
python3 - "$LARGE" "$work/import.json" <<'PY'
import datetime, json, sys
n, out = int(sys.argv[1]), sys.argv[2]
projects = [f"Project {chr(65 + i)}" for i in range(20)]
tags = ["design", "backend", "meeting"]
words = ["Review", "of the", "quarterly", "plan", "with", "the client", "and", "notes", "for the team", "follow-up"]
def iso(ms):
    return datetime.datetime.fromtimestamp(ms / 1000, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z")
entries = []
for i in range(n):
    start = 1704067200000 + i * 3600_000
    entries.append({"description": " ".join(words[: 3 + i % 8]) + f" #{i}", "billable": i % 3 != 0,
                    "startTime": iso(start), "endTime": iso(start + 1800_000 + (i % 7) * 60_000),
                    "projectName": projects[i % len(projects)], "tagNames": [tags[i % 3]] if i % 2 else []})
json.dump({"entries": entries, "projectMappings": {p: {"action": "create"} for p in projects},
           "tagMappings": {t: {"action": "create"} for t in tags}}, open(out, "w"), separators=(",", ":"))
PY
note "importing $LARGE entries"
curl -fsS -o /dev/null -X POST "$base/api/time-entries/import" "${auth[@]}" -H 'Content-Type: application/json' \
  --data-binary @"$work/import.json" || die "the import failed"

# export_body N: the ids of the first N entries and their period, as the export view sends them.
export_body() {
  local n=$1 last_day
  last_day=$(python3 -c "import datetime; print((datetime.date(2024, 1, 1) + datetime.timedelta(hours=$n - 1)).isoformat())")
  curl -fsS "$base/api/reports/detailed?from=2024-01-01T00:00:00.000Z&to=${last_day}T23:59:59.999Z" "${auth[@]}" |
    jq -c --arg to "${last_day}T00:00:00.000Z" --argjson n "$n" \
      '{entryIds: ([.entries[].id] | reverse | .[:$n]), from: "2024-01-01T00:00:00.000Z", to: $to}' >"$work/body-$n.json" ||
    die "the detailed report failed"
  [ "$(jq '.entryIds | length' "$work/body-$n.json")" = "$n" ] || die "the report did not list $n entries"
}
export_body "$SMALL"
export_body "$LARGE"

# export_ms N NAME: one export; prints its time in ms, keeps the PDF as NAME.pdf.
export_ms() {
  local code t
  read -r code t < <(curl -s -o "$work/$2.pdf" -w '%{http_code} %{time_total}\n' -X POST "$base/api/reports/export-pdf" \
    "${auth[@]}" -H 'Content-Type: application/json' --data-binary @"$work/body-$1.json")
  [ "$code" = 200 ] || { head -c 400 "$work/$2.pdf" >&2; echo >&2; die "export of $1 entries answered $code"; }
  awk -v t="$t" 'BEGIN { printf "%.0f\n", t * 1000 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
# Resident memory of the server's Chromium and everything in its process group, in MiB (0 when none runs).
chromium_mib() {
  local main
  main=$(ps -o pid= --ppid "$server_pid" | head -1 | tr -d ' ')
  [ -n "$main" ] || { echo 0; return; }
  ps -e -o pgid=,rss= | awk -v g="$main" '$1 == g { s += $2 } END { printf "%d\n", s / 1024 }'
}

note "$SMALL entries: the first PDF, then $RUNS more"
first=$(export_ms "$SMALL" small-first)
small=()
for _ in $(seq 1 "$RUNS"); do small+=("$(export_ms "$SMALL" small)"); done

note "$LARGE entries: $LARGE_RUNS PDFs"
: >"$work/rss"
(while true; do chromium_mib >>"$work/rss"; sleep 0.2; done) &
sampler_pid=$!
large=()
for _ in $(seq 1 "$LARGE_RUNS"); do large+=("$(export_ms "$LARGE" large)"); done
kill "$sampler_pid" 2>/dev/null || true
wait "$sampler_pid" 2>/dev/null || true
sampler_pid=""
peak=$(sort -n "$work/rss" | tail -1)

pages() { pdfinfo "$work/$1.pdf" | awk '/^Pages:/ { print $2 }'; }
size_kib() { echo $(($(stat -c %s "$work/$1.pdf") / 1024)); }
m_small=$(median "${small[@]}")
m_large=$(median "${large[@]}")
timeout_ms=$((${ORVELLA_PDF_TIMEOUT:-20} * 1000))
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "goal met" : "goal missed" }'; }

printf '\nPDF report: POST /api/reports/export-pdf, one user, UTC (%s CPUs)\n' "$(nproc)"
printf '%-44s %10s   %-12s %s\n' "" "ms" "goal" ""
printf '%-44s %10s   %-12s %s\n' "$SMALL entries, first PDF (starts Chromium)" "$first" "-" ""
printf '%-44s %10s   %-12s %s\n' "$SMALL entries, median of $RUNS" "$m_small" "≤ 1000" "$(verdict "$m_small" 1000)"
printf '%-44s %10s   %-12s %s\n' "$LARGE entries, median of $LARGE_RUNS" "$m_large" "≤ $timeout_ms" "$(verdict "$m_large" "$timeout_ms")"
printf '%-44s %10s\n' "  pages / size (KiB)" "$(pages large) / $(size_kib large)"
printf '%-44s %10s\n' "  Chromium's most memory while rendering (MiB)" "$peak"
printf 'runs of %s: %s\nruns of %s: %s\n' "$SMALL" "${small[*]}" "$LARGE" "${large[*]}"
