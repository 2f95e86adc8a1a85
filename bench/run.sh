#!/usr/bin/env bash
# Orvella benchmarks: builds a release server and prints its figures next to their references.
#
#   bench/run.sh [all|core|entries|reports|stream|fdlimit|zones|desktop|ui-reports|push|calendar|metrics|import-memory|pdf|import]
#
# `desktop` (bench/desktop.sh: the desktop app against Chromium) is not part of `all`: it needs the
# desktop packages, a display or Xvfb, and builds its own Release host. Nor is `ui-reports`
# (bench/ui_reports.sh: the reports view in headless Chromium on a seeded month), nor `push`
# (bench/push_redmine.sh: pushes to a throw-away Redmine, and a Redmine that hangs), nor `calendar`
# (bench/calendar_week.sh: the calendar's week view with 500 entries in headless Chromium), nor `metrics`
# (bench/metrics.sh: GET /api/time-entries with /metrics recording on and off), nor `import-memory`
# (bench/import_memory.sh: the server's memory around 48 parallel 38 MiB imports), nor `pdf` (bench/pdf.sh:
# PDF reports of 200 and 2,500 entries rendered with Chromium), nor `import` (bench/import_writers_bench.sh:
# imports at the limits while another user writes; several minutes).
#
# Settings (environment):
#   BENCH_ENTRIES    entries seeded for the entries benchmark (default 1000000)
#   BENCH_PG=1       run the entries benchmark on PostgreSQL too (a throw-away cluster)
#   BENCH_PG_PORT    port of that cluster (default 55433)
#   BENCH_STREAMS    event streams to open (default 20000; capped by the open-file limit)
#   BENCH_FD_LIMIT   open-file limit of the server in the fdlimit benchmark (default 1024)
#   BENCH_FD_PROBES  /healthz requests timed during that flood (default 300)
#   BENCH_DURATION   length of each wrk run (default 10s)
#   BENCH_RUNS       timed runs per aggregate, after one warm-up (default 7)
#   BENCH_KEEP=1     keep the work folder (databases, logs, answers) instead of deleting it
#   BENCH_BUILD      build folder of the release build (default build/bench, the bench preset)
#
# It reports and never judges: it exits 0 when a goal is missed, and non-zero only when it could not
# measure (build failed, server did not start, a request failed).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
part=${1:-all}
case "$part" in all | core | entries | reports | stream | fdlimit | zones | desktop | ui-reports | push | calendar | metrics | import-memory | pdf | import) ;; *)
  echo "usage: $0 [all|core|entries|reports|stream|fdlimit|zones|desktop|ui-reports|push|calendar|metrics|import-memory|pdf|import]" >&2
  exit 2
  ;;
esac
if [ "$part" = desktop ]; then exec "$here/desktop.sh"; fi
if [ "$part" = ui-reports ]; then exec "$here/ui_reports.sh"; fi
if [ "$part" = push ]; then exec "$here/push_redmine.sh"; fi
if [ "$part" = calendar ]; then exec "$here/calendar_week.sh"; fi
if [ "$part" = metrics ]; then exec "$here/metrics.sh"; fi
if [ "$part" = import-memory ]; then exec "$here/import_memory.sh"; fi
if [ "$part" = pdf ]; then exec "$here/pdf.sh"; fi
if [ "$part" = import ]; then exec "$here/import_writers_bench.sh"; fi

ENTRIES=${BENCH_ENTRIES:-1000000}
STREAMS=${BENCH_STREAMS:-20000}
FD_LIMIT=${BENCH_FD_LIMIT:-1024}
FD_PROBES=${BENCH_FD_PROBES:-300}
DURATION=${BENCH_DURATION:-10s}
RUNS=${BENCH_RUNS:-7}
PG=${BENCH_PG:-0}
PG_PORT=${BENCH_PG_PORT:-55433}
bin=${BENCH_BUILD:-$root/build/bench}
server_bin=$bin/server/orvella-server
seed_bin=$bin/bench/orvella-bench-seed
stream_bin=$bin/bench/orvella-bench-stream
fdflood_bin=$bin/bench/orvella-bench-fdflood

work=$(mktemp -d /tmp/orvella-bench.XXXXXX)
server_pid=""
pg_dir=""

cleanup() {
  stop_server
  if [ -n "$pg_dir" ]; then "$root/scripts/pg-test-cluster.sh" stop "$pg_dir" || true; fi
  if [ "${BENCH_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

note() { echo "» $*" >&2; }
die() {
  echo "bench: $*" >&2
  exit 1
}

# --- set-up -------------------------------------------------------------------------------------------

"$root/scripts/install-deps.sh" bench
note "building the bench preset${BENCH_BUILD:+ in $BENCH_BUILD}"
# Another folder (BENCH_BUILD) keeps two people benchmarking on one machine out of each other's build.
if [ -n "${BENCH_BUILD:-}" ]; then
  cmake -S "$root" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF -DORVELLA_BENCH=ON >/dev/null
else
  cmake --preset bench >/dev/null
fi
cmake --build "$bin" --target orvella-server orvella-bench-seed orvella-bench-stream orvella-bench-fdflood \
  >"$work/build.log" 2>&1 ||
  {
    tail -40 "$work/build.log" >&2
    die "build failed"
  }

# Every stream is a descriptor in the server and in the client; children inherit this limit.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# --- the server -----------------------------------------------------------------------------------------

port=""
base=""

# start_server NAME [KEY=VALUE...]: a fresh server on a free port, its data in $work/NAME. With
# SERVER_FD_LIMIT set, the server runs under that open-file limit (soft and hard, so it cannot raise it).
SERVER_FD_LIMIT=""
start_server() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  : >"$work/$name.log"
  (
    if [ -n "$SERVER_FD_LIMIT" ]; then ulimit -n "$SERVER_FD_LIMIT"; fi
    exec env ORVELLA_ADDRESS=127.0.0.1 ORVELLA_PORT=0 ORVELLA_DATA_DIR="$work/$name" ORVELLA_ACCESS_LOG=0 "$@" \
      "$server_bin"
  ) >"$work/$name.log" 2>&1 &
  server_pid=$!
  port=""
  for _ in $(seq 1 300); do
    port=$(sed -n 's/^Orvella is running at http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/$name.log" | head -1)
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    cat "$work/$name.log" >&2
    die "the server did not start"
  fi
  base="http://127.0.0.1:$port"
  curl -fsS "$base/healthz" >/dev/null || die "GET /healthz failed"
}

stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}

# register NAME: a new account; prints its token.
register() {
  curl -fsS -X POST "$base/api/auth/register" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$1@example.test\",\"password\":\"bench-password-1\",\"name\":\"$1\"}" | jq -er .token
}

# check_ok PATH [curl args...]: the request must answer 200 before it is measured.
check_ok() {
  local path=$1
  shift
  local code
  code=$(curl -s -o "$work/check.out" -w '%{http_code}' "$@" "$base$path")
  [ "$code" = 200 ] || {
    head -c 400 "$work/check.out" >&2
    echo >&2
    die "GET $path answered $code"
  }
}

# --- figures --------------------------------------------------------------------------------------------

# wrk_run NAME PATH [-H header...]: sets W_RPS, W_P50, W_P90, W_P99 (ms) and W_BAD (non-2xx + socket
# errors); wrk's own report stays in $work/wrk-NAME.out. The long time-out keeps slow answers in the
# latency figures instead of dropping them as errors.
wrk_run() {
  local name=$1 path=$2
  shift 2
  local out="$work/wrk-$name.out"
  wrk -t2 -c64 -d"$DURATION" --timeout 30s --latency "$@" "$base$path" >"$out" 2>&1 || {
    cat "$out" >&2
    die "wrk failed on $path"
  }
  W_RPS=$(awk '/^Requests\/sec:/ {print $2}' "$out")
  W_DONE=$(awk '/ requests in / {print $1}' "$out")
  local lat
  lat=$(awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Latency Distribution/ { d = 1; next }
    d && $1 == "50%" { p50 = ms($2) } d && $1 == "90%" { p90 = ms($2) } d && $1 == "99%" { p99 = ms($2) }
    END { printf "%.2f %.2f %.2f", p50, p90, p99 }' "$out")
  read -r W_P50 W_P90 W_P99 <<<"$lat"
  # No answer within the run: there is no latency to show, only that none came.
  if [ "${W_DONE:-0}" = 0 ]; then W_P50="none in $DURATION" W_P90="none" W_P99="none"; fi
  W_BAD=$(awk '/Non-2xx or 3xx responses:/ {n += $NF} /Socket errors:/ {gsub(",", ""); n += $4 + $6 + $8 + $10} END {print n + 0}' "$out")
}

# Tables: one header, then rows of figure | ours | reference | ratio | goal | verdict.
table_head() {
  echo
  echo "== $1"
  printf '%-44s %14s %22s %9s %9s  %s\n' figure ours reference ratio goal verdict
}
row() { printf '%-44s %14s %22s %9s %9s  %s\n' "$@"; }

# verdict VALUE OP LIMIT: "goal met" or "goal missed" (awk compares the decimals).
verdict() {
  awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN {
    if (v == "none") { print "no figure"; exit }
    ok = (op == ">=") ? v >= l : v <= l; print ok ? "goal met" : "goal missed" }'
}
# a / b, "none" when a figure is missing; as a percentage; as a factor.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a ~ /^[0-9.]+$/) print a / b; else print "none" }'; }
pct() { awk -v r="$(ratio "$1" "$2")" 'BEGIN { if (r == "none") print "-"; else printf "%.1f %%", 100 * r }'; }
factor() { awk -v r="$(ratio "$1" "$2")" 'BEGIN { if (r == "none") print "-"; else printf "%.2f×", r }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else printf "%.2f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# http_median NAME PATH [curl args...]: median milliseconds of RUNS requests after one warm-up; the last
# answer stays in $work/NAME.json.
http_median() {
  local name=$1 path=$2
  shift 2
  local code t
  for i in $(seq 0 "$RUNS"); do
    read -r code t < <(curl -s -o "$work/$name.json" -w '%{http_code} %{time_total}\n' "$@" "$base$path")
    [ "$code" = 200 ] || {
      head -c 400 "$work/$name.json" >&2
      die "GET $path answered $code"
    }
    [ "$i" -gt 0 ] && awk -v t="$t" 'BEGIN { printf "%.3f\n", t * 1000 }'
  done | median
}

# render FILE: the reference SQL with the seeded ids and instants in place of its :names; RENDER_EXTRA holds
# further sed expressions of a part's own names.
RENDER_EXTRA=()
render() {
  sed -e "s/:workspace_id\b/'$BENCH_WORKSPACE'/g" -e "s/:member_id\b/'$BENCH_MEMBER_ID'/g" \
    -e "s/:from_ms\b/$BENCH_YEAR_FROM_MS/g" -e "s/:to_ms\b/$BENCH_YEAR_TO_MS/g" \
    -e "s/:span0_to_ms\b/$BENCH_SPAN0_TO_MS/g" -e "s/:span0_offset_ms\b/$BENCH_SPAN0_OFFSET_MS/g" \
    -e "s/:span1_to_ms\b/$BENCH_SPAN1_TO_MS/g" -e "s/:span1_offset_ms\b/$BENCH_SPAN1_OFFSET_MS/g" \
    -e "s/:span2_to_ms\b/$BENCH_SPAN2_TO_MS/g" -e "s/:span2_offset_ms\b/$BENCH_SPAN2_OFFSET_MS/g" \
    -e "s/:span3_offset_ms\b/$BENCH_SPAN3_OFFSET_MS/g" \
    -e "s/:month_from_ms\b/$BENCH_MONTH_FROM_MS/g" -e "s/:month_to_ms\b/$BENCH_MONTH_TO_MS/g" \
    -e "s/:period0_ms\b/$BENCH_PERIOD0_MS/g" -e "s/:period1_ms\b/$BENCH_PERIOD1_MS/g" \
    -e "s/:period2_ms\b/$BENCH_PERIOD2_MS/g" \
    -e "s/:rated_tag0\b/'$BENCH_RATED_TAG0'/g" -e "s/:rated_tag1\b/'$BENCH_RATED_TAG1'/g" \
    ${RENDER_EXTRA[@]+"${RENDER_EXTRA[@]}"} "$1"
}

# sql_median ENGINE NAME: runs bench/sql/NAME.sql RUNS+1 times in one CLI session (the first warms the
# cache) and prints the median of the timed runs in ms; the rows of one run stay in $work/NAME.ref.
# A file of several statements counts as the sum of its statements.
sql_median() {
  local engine=$1 name=$2
  local sql="$work/$name.rendered.sql" script="$work/$name.script"
  render "$here/sql/$name.sql" >"$sql"
  local statements
  statements=$(grep -c ';[[:space:]]*$' "$sql")
  if [ "$engine" = sqlite ]; then
    sqlite3 -batch "$sql_target" <"$sql" >"$work/$name.ref"
    {
      echo ".timer on"
      echo ".output /dev/null"
      for _ in $(seq 0 "$RUNS"); do cat "$sql"; done
    } >"$script"
    sqlite3 -batch "$sql_target" <"$script" | awk '/^Run Time: real/ { print $4 * 1000 }' >"$work/$name.times"
  else
    psql "$sql_target" -X -q -A -t -v ON_ERROR_STOP=1 -f "$sql" >"$work/$name.ref"
    {
      echo '\timing on'
      echo '\o /dev/null'
      for _ in $(seq 0 "$RUNS"); do cat "$sql"; done
    } >"$script"
    psql "$sql_target" -X -q -A -t -v ON_ERROR_STOP=1 -f "$script" | awk '/^Time:/ { print $2 }' >"$work/$name.times"
  fi
  # Sum the statements of each run, drop the warm-up run.
  awk -v k="$statements" '{ s += $1 } NR % k == 0 { print s; s = 0 }' "$work/$name.times" | tail -n +2 | median
}

# Whether the API's answer equals the reference rows (same figures, same days or projects).
same_daily() {
  jq -r '.dailyTotals[] | "\((.date + "T00:00:00Z" | fromdate) / 86400)|\(.totalDuration)"' "$work/$1.json" >"$work/$1.api"
  diff -q "$work/$1.api" "$work/$2.ref" >/dev/null && echo yes || echo NO
}
same_stats() {
  jq -r 'to_entries[] | "\(.key)|\(.value.totalDuration)|\(.value.monthDuration)"' "$work/$1.json" | sort >"$work/$1.api"
  # The first statement's rows have five columns (project, period, total, month, billable).
  awk -F'|' 'NF == 5 { t[$1] += $3; m[$1] += $4 } END { for (p in t) print p "|" t[p] "|" m[p] }' "$work/$2.ref" |
    sort >"$work/$2.cmp"
  diff -q "$work/$1.api" "$work/$2.cmp" >/dev/null && echo yes || echo NO
}

same_tag_stats() {
  jq -r 'to_entries[] | "\(.key)|\(.value.totalDuration)|\(.value.monthDuration)"' "$work/$1.json" | sort >"$work/$1.api"
  sort "$work/$2.ref" >"$work/$2.cmp"
  diff -q "$work/$1.api" "$work/$2.cmp" >/dev/null && echo yes || echo NO
}

# stats_row LABEL API_MS SQL_MS: statistics must not scan: at most 50 ms, and 30 times faster than the scan.
stats_row() {
  local met=no
  [ "$(verdict "$2" "<=" 50)" = "goal met" ] && [ "$(verdict "$(ratio "$3" "$2")" ">=" 30)" = "goal met" ] && met=yes
  row "$1" "$2" "$3 $cli" "$(factor "$3" "$2") less" "≤ 50, 30× less" "$([ $met = yes ] && echo "goal met" || echo "goal missed")"
}

# --- core -----------------------------------------------------------------------------------------------

bench_core() {
  note "core: fresh SQLite server"
  start_server core
  local token
  token=$(register bench-core) || die "registration failed"
  check_ok /api/auth/me -H "Authorization: Bearer $token"
  note "core: wrk on /healthz and /api/auth/me ($DURATION each)"
  wrk_run core-healthz /healthz
  local h_rps=$W_RPS h_50=$W_P50 h_90=$W_P90 h_99=$W_P99 h_bad=$W_BAD
  wrk_run core-me /api/auth/me -H "Authorization: Bearer $token"
  stop_server

  table_head "Core: HTTP on SQLite (wrk -t2 -c64 -d$DURATION; ours GET /api/auth/me, reference GET /healthz)"
  row "requests/s" "$W_RPS" "$h_rps" "$(pct "$W_RPS" "$h_rps")" "≥ 50 %" \
    "$(verdict "$(ratio "$W_RPS" "$h_rps")" ">=" 0.5)"
  row "latency p50 (ms)" "$W_P50" "$h_50" "$(factor "$W_P50" "$h_50")" "-" ""
  row "latency p90 (ms)" "$W_P90" "$h_90" "$(factor "$W_P90" "$h_90")" "-" ""
  row "latency p99 (ms)" "$W_P99" "$h_99" "$(factor "$W_P99" "$h_99")" "-" ""
  row "failed requests" "$W_BAD" "$h_bad" "" "0" "$([ "$W_BAD" = 0 ] && [ "$h_bad" = 0 ] && echo "goal met" || echo "goal missed")"
}

# --- zones ----------------------------------------------------------------------------------------------

bench_zones() {
  note "zones: 10,000 spellings of real zones in X-Timezone against one server"
  start_server zones
  local token
  token=$(register bench-zones) || die "registration failed"
  check_ok /api/streak/current -H "Authorization: Bearer $token" -H "X-Timezone: Europe/Prague"
  echo
  echo "Zones: server memory while X-Timezone takes ever new spellings (GET /api/streak/current)"
  python3 "$here/zones.py" "$port" "$server_pid" "$token" 10000 || die "the zone run failed"
  stop_server
}

# --- entries --------------------------------------------------------------------------------------------

# entries_on ENGINE: seed, start a server on that database, measure, print the table.
entries_on() {
  local engine=$1 target label
  if [ "$engine" = sqlite ]; then
    mkdir -p "$work/entries"
    target="$work/entries/orvella.db"
    label="SQLite"
  else
    pg_dir=/tmp/pg-bench
    target=$("$root/scripts/pg-test-cluster.sh" start "$pg_dir" "$PG_PORT")
    label="PostgreSQL"
  fi
  note "entries ($label): seeding $ENTRIES entries"
  local seeded_at=$SECONDS
  "$seed_bin" "$target" "$ENTRIES" >"$work/params.$engine.sh" 2>"$work/seed.$engine.log" || {
    cat "$work/seed.$engine.log" >&2
    die "seeding failed"
  }
  note "entries ($label): seeded in $((SECONDS - seeded_at)) s"
  # shellcheck disable=SC1090
  . "$work/params.$engine.sh"
  sql_target=$target

  if [ "$engine" = sqlite ]; then start_server entries ORVELLA_DATABASE_URL="sqlite:$target"; else
    start_server entries-pg ORVELLA_DATABASE_URL="$target"
  fi
  local auth=(-H "Authorization: Bearer $BENCH_OWNER_TOKEN" -H "X-Workspace-Id: $BENCH_WORKSPACE")
  local zone=(-H "X-Timezone: $BENCH_ZONE")
  check_ok "/api/time-entries?limit=50" "${auth[@]}"

  note "entries ($label): wrk on /healthz and /api/time-entries?limit=50 ($DURATION each)"
  wrk_run "$engine-healthz" /healthz
  local h_rps=$W_RPS h_50=$W_P50 h_90=$W_P90 h_99=$W_P99
  wrk_run "$engine-entries" "/api/time-entries?limit=50" "${auth[@]}"
  local e_rps=$W_RPS e_50=$W_P50 e_90=$W_P90 e_99=$W_P99 e_bad=$W_BAD
  # The same page alone, one request at a time: what a single user waits.
  local e_one
  e_one=$(http_median entries_page "/api/time-entries?limit=50" "${auth[@]}")

  note "entries ($label): aggregates over HTTP and in the engine's CLI (median of $RUNS)"
  local year="from=$BENCH_YEAR_FROM_ISO&to=$BENCH_YEAR_TO_ISO"
  local d_api d_sql w_api w_sql s_api s_sql
  d_api=$(http_median daily_member "/api/time-entries/daily-totals?$year&memberId=$BENCH_MEMBER_ID" "${auth[@]}" "${zone[@]}")
  w_api=$(http_median daily_workspace "/api/time-entries/daily-totals?$year" "${auth[@]}" "${zone[@]}")
  s_api=$(http_median project_stats "/api/projects/stats" "${auth[@]}" "${zone[@]}")
  local g_api g_sql
  g_api=$(http_median tag_stats "/api/tags/stats" "${auth[@]}" "${zone[@]}")
  stop_server

  # The runs above are served from kept pages after the first; this one reads every page afresh.
  note "entries ($label): the page again with no pages kept ($DURATION)"
  local fresh_db=(ORVELLA_DATABASE_URL="$target")
  [ "$engine" = sqlite ] && fresh_db=(ORVELLA_DATABASE_URL="sqlite:$target")
  start_server "entries-fresh-$engine" "${fresh_db[@]}" ORVELLA_ENTRY_PAGE_CACHE=0
  wrk_run "$engine-entries-fresh" "/api/time-entries?limit=50" "${auth[@]}"
  local f_rps=$W_RPS f_99=$W_P99
  stop_server
  local page_sql count_sql
  page_sql=$(sql_median "$engine" entries_page)
  count_sql=$(sql_median "$engine" entries_count)
  d_sql=$(sql_median "$engine" daily_totals_member)
  w_sql=$(sql_median "$engine" daily_totals_workspace)
  s_sql=$(sql_median "$engine" project_stats)
  g_sql=$(sql_median "$engine" tag_stats)
  local cli=sqlite3
  [ "$engine" = postgres ] && cli=psql

  table_head "Entries: $label, $(printf "%'d" "$BENCH_ENTRIES") entries, 50 members (owner's token)"
  # PostgreSQL's own processes share the two cores with the server and wrk: its goal is half SQLite's.
  local page_goal=30
  [ "$engine" = postgres ] && page_goal=15
  row "GET /api/time-entries?limit=50 req/s" "$e_rps" "$h_rps /healthz" "$(pct "$e_rps" "$h_rps")" "≥ $page_goal %" \
    "$(verdict "$(ratio "$e_rps" "$h_rps")" ">=" "0.$page_goal")"
  row "  latency p50 (ms)" "$e_50" "$h_50" "$(factor "$e_50" "$h_50")" "-" ""
  row "  latency p90 (ms)" "$e_90" "$h_90" "$(factor "$e_90" "$h_90")" "-" ""
  row "  latency p99 (ms)" "$e_99" "$h_99" "$(factor "$e_99" "$h_99")" "-" ""
  row "  failed requests" "$e_bad" "" "" "0" "$([ "$e_bad" = 0 ] && echo "goal met" || echo "goal missed")"
  row "  no pages kept: req/s (p99 ms)" "$f_rps ($f_99)" "$h_rps /healthz" "$(pct "$f_rps" "$h_rps")" "-" ""
  row "  one request alone, median (ms)" "$e_one" "" "" "-" ""
  row "  its SQL: newest 50 + their tags (ms)" "" "$page_sql $cli" "" "-" ""
  row "  its SQL: the total, COUNT(*) (ms)" "" "$count_sql $cli" "" "-" ""
  row "daily totals, 1 member, 1 year (ms)" "$d_api" "$d_sql $cli" "$(factor "$d_api" "$d_sql")" "≤ 1.5×" \
    "$(verdict "$(ratio "$d_api" "$d_sql")" "<=" 1.5)"
  row "  same answer as the SQL" "$(same_daily daily_member daily_totals_member)" "" "" "yes" ""
  stats_row "project stats, whole workspace (ms)" "$s_api" "$s_sql"
  row "  same durations as the SQL" "$(same_stats project_stats project_stats)" "" "" "yes" ""
  stats_row "tag stats, whole workspace (ms)" "$g_api" "$g_sql"
  row "  same durations as the SQL" "$(same_tag_stats tag_stats tag_stats)" "" "" "yes" ""
  row "daily totals, workspace, 1 year (ms)" "$w_api" "$w_sql $cli" "$(factor "$w_api" "$w_sql")" "-" ""
  row "  same answer as the SQL" "$(same_daily daily_workspace daily_totals_workspace)" "" "" "yes" ""

  if [ "$engine" = postgres ]; then
    "$root/scripts/pg-test-cluster.sh" stop "$pg_dir"
    pg_dir=""
  else
    rm -f "$work/entries/orvella.db" "$work/entries/orvella.db-wal" "$work/entries/orvella.db-shm"
  fi
}

bench_entries() {
  entries_on sqlite
  if [ "$PG" = 1 ]; then entries_on postgres; fi
}

# --- reports -------------------------------------------------------------------------------------------

# shellcheck source=bench/reports.sh
. "$here/reports.sh"

# --- streams --------------------------------------------------------------------------------------------

bench_stream() {
  note "stream: fresh SQLite server, $STREAMS streams of one user"
  start_server stream
  local token ws
  token=$(register bench-stream) || die "registration failed"
  ws=$(curl -fsS "$base/api/workspaces" -H "Authorization: Bearer $token" | jq -er '.[0].id') || die "no workspace"
  "$stream_bin" --port "$port" --token "$token" --workspace "$ws" --server-pid "$server_pid" \
    --streams "$STREAMS" >"$work/stream.out" || {
    cat "$work/stream.out" >&2
    die "the stream benchmark failed"
  }
  stop_server
  local STREAM_REQUESTED STREAM_OPENED STREAM_FAILED STREAM_OPEN_S STREAM_RSS_BEFORE_KIB STREAM_RSS_AFTER_KIB \
    STREAM_KIB_PER_STREAM STREAM_START_ANSWER_MS STREAM_DELIVERED STREAM_FANOUT_FIRST_MS STREAM_FANOUT_MEDIAN_MS \
    STREAM_FANOUT_P99_MS STREAM_FANOUT_LAST_MS STREAM_CAPPED_BY_FD_LIMIT=""
  # shellcheck disable=SC1090
  . "$work/stream.out"

  table_head "Streams: GET /api/time-entries/stream on SQLite, one user"
  if [ -n "$STREAM_CAPPED_BY_FD_LIMIT" ]; then
    row "streams asked" "$STREAM_REQUESTED" "$STREAMS wanted" "$(pct "$STREAM_REQUESTED" "$STREAMS")" "100 %" \
      "goal missed: open-file limit $STREAM_CAPPED_BY_FD_LIMIT"
  fi
  row "streams open (first ping seen)" "$STREAM_OPENED" "$STREAM_REQUESTED asked" "$(pct "$STREAM_OPENED" "$STREAM_REQUESTED")" \
    "100 %" "$([ "$STREAM_OPENED" -ge "$STREAM_REQUESTED" ] && echo "goal met" || echo "goal missed")"
  row "  failed to open" "$STREAM_FAILED" "" "" "0" ""
  row "  time to open all (s)" "$STREAM_OPEN_S" "" "" "-" ""
  row "server RSS before / after (MiB)" "$((STREAM_RSS_AFTER_KIB / 1024))" "$((STREAM_RSS_BEFORE_KIB / 1024)) before" "" "-" ""
  row "  memory per stream (KiB)" "$STREAM_KIB_PER_STREAM" "" "" "-" ""
  row "POST /api/time-entries/start answer (ms)" "$STREAM_START_ANSWER_MS" "" "" "-" ""
  row "\"started\" delivered to" "$STREAM_DELIVERED" "$STREAM_OPENED open" "$(pct "$STREAM_DELIVERED" "$STREAM_OPENED")" "100 %" \
    "$([ "$STREAM_DELIVERED" -ge "$STREAM_OPENED" ] && echo "goal met" || echo "goal missed")"
  row "  fan-out first (ms after the POST)" "${STREAM_FANOUT_FIRST_MS:-}" "" "" "-" ""
  row "  fan-out median (ms)" "${STREAM_FANOUT_MEDIAN_MS:-}" "" "" "-" ""
  row "  fan-out p99 (ms)" "${STREAM_FANOUT_P99_MS:-}" "" "" "-" ""
  row "  fan-out last (ms)" "${STREAM_FANOUT_LAST_MS:-}" "" "" "-" ""
}

# --- open-file limit -----------------------------------------------------------------------------------

# fdlimit_run NAME REOPEN: a fresh server under the limit, the flood tool against it; its figures in
# $work/NAME.out, the log's growth in FD_LOG_GREW.
fdlimit_run() {
  local name=$1 reopen=$2
  SERVER_FD_LIMIT=$FD_LIMIT start_server "$name"
  local log_before
  log_before=$(stat -c %s "$work/$name.log")
  "$fdflood_bin" --port "$port" --connections "$((2 * FD_LIMIT))" --reopen "$reopen" --probes "$FD_PROBES" \
    --server-pid "$server_pid" >"$work/$name.out" || {
    cat "$work/$name.out" >&2
    die "the flood benchmark failed"
  }
  FD_LOG_GREW=$(($(stat -c %s "$work/$name.log") - log_before))
  stop_server
}

# fdlimit_table TITLE GOALS(0|1): the figures of the last fdlimit_run.
fdlimit_table() {
  local goals=$2
  # shellcheck disable=SC2034  # FD_FAILED is set by the tool; the table shows its parts
  local FD_CONNECTIONS FD_STILL_OPEN FD_OPENED FD_CLOSED_BY_SERVER FD_OPEN_FAILURES FD_PROBES FD_ANSWERED FD_FAILED \
    FD_TIMED_OUT FD_DROPPED FD_REFUSED FD_P50_MS FD_P99_MS FD_MAX_MS FD_SECONDS FD_SERVER_CPU_PCT
  # shellcheck disable=SC1090
  . "$work/$3.out"
  table_head "$1"
  if [ "$goals" = 1 ]; then
    row "probes answered 200" "$FD_ANSWERED" "$FD_PROBES sent" "$(pct "$FD_ANSWERED" "$FD_PROBES")" "100 %" \
      "$([ "$FD_ANSWERED" -ge "$FD_PROBES" ] && echo "goal met" || echo "goal missed")"
  else
    row "probes answered 200" "$FD_ANSWERED" "$FD_PROBES sent" "$(pct "$FD_ANSWERED" "$FD_PROBES")" "-" ""
  fi
  row "  failed: timed out (5 s) / closed / refused" "$FD_TIMED_OUT / $FD_DROPPED / $FD_REFUSED" "" "" "-" ""
  row "  latency p50 (ms)" "$FD_P50_MS" "" "" "-" ""
  if [ "$goals" = 1 ]; then
    row "  latency p99 (ms)" "$FD_P99_MS" "" "" "≤ 100" "$(verdict "$FD_P99_MS" "<=" 100)"
  else
    row "  latency p99 (ms)" "$FD_P99_MS" "" "" "-" ""
  fi
  row "  latency max (ms)" "$FD_MAX_MS" "" "" "-" ""
  row "idle connections opened" "$FD_OPENED" "$FD_CONNECTIONS at once" "" "-" "$FD_OPEN_FAILURES failed to open"
  row "  closed by the server to make room" "$FD_CLOSED_BY_SERVER" "$FD_STILL_OPEN still open" "" "-" ""
  row "server CPU during the run (% of a core)" "$FD_SERVER_CPU_PCT" "$FD_SECONDS s" "" "-" ""
  row "server log growth (bytes)" "$FD_LOG_GREW" "" "" "-" ""
}

bench_fdlimit() {
  local flood=$((2 * FD_LIMIT))
  note "fdlimit: server under ulimit -n $FD_LIMIT, $flood idle connections held, $FD_PROBES probes of /healthz"
  fdlimit_run fdlimit-held 0
  fdlimit_table "Open-file limit: GET /healthz after $flood idle connections against ulimit -n $FD_LIMIT" 1 fdlimit-held
  note "fdlimit: the same, every closed idle connection opened again at once"
  fdlimit_run fdlimit-storm 1
  fdlimit_table "Open-file limit: GET /healthz while $flood idle connections are reopened as fast as they close" 0 \
    fdlimit-storm
}

# --- run ------------------------------------------------------------------------------------------------

echo "Orvella benchmarks ($(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown), $(nproc) CPUs," \
  "open-file limit $(ulimit -n))"
case "$part" in
  core) bench_core ;;
  entries) bench_entries ;;
  reports) bench_reports ;;
  stream) bench_stream ;;
  fdlimit) bench_fdlimit ;;
  zones) bench_zones ;;
  all)
    bench_core
    bench_entries
    bench_reports
    bench_stream
    bench_fdlimit
    bench_zones
    ;;
esac
echo
