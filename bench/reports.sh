# The reports part of bench/run.sh (sourced by it; uses its helpers): the report endpoints on the seeded
# team workspace against the bare SQL that computes the same answer, on SQLite and with BENCH_PG=1 on
# PostgreSQL. See bench/README.md, "Reports".

# The :names of the reports' reference SQL that run.sh's render() does not know.
reports_render_values() {
  RENDER_EXTRA=(
    -e "s/:owner_id\b/'$BENCH_OWNER_ID'/g"
    -e "s/:today_to_ms\b/$BENCH_TODAY_TO_MS/g"
    -e "s/:summary_from_ms\b/$BENCH_SUMMARY_FROM_MS/g" -e "s/:summary_to_ms\b/$BENCH_SUMMARY_TO_MS/g"
    -e "s/:team_from_ms\b/$BENCH_TEAM_FROM_MS/g" -e "s/:history_from_ms\b/$BENCH_HISTORY_FROM_MS/g"
    -e "s/:year_from_ms\b/$BENCH_YEAR_FROM_MS/g" -e "s/:year_to_ms\b/$BENCH_YEAR_TO_MS/g"
    -e "s/:offset_year\b/($BENCH_OFFSET_YEAR)/g" -e "s/:offset_month\b/($BENCH_OFFSET_MONTH)/g"
    -e "s/:offset_summary\b/($BENCH_OFFSET_SUMMARY)/g" -e "s/:offset_team\b/($BENCH_OFFSET_TEAM)/g"
    -e "s/:offset_history\b/($BENCH_OFFSET_HISTORY)/g"
  )
}

# The local day number (days since 1970-01-01) of an instant in the benchmark's zone.
local_day() {
  local date
  date=$(TZ=$BENCH_ZONE date -d "@$(($1 / 1000))" +%F)
  echo $(($(date -u -d "$date" +%s) / 86400))
}

# day|seconds of the reference's project rows ('p'), summed per day, days with time only. $2: the column
# of the seconds.
ref_days() {
  awk -F'|' -v col="$2" '$1 == "p" { s[$2] += $col } END { for (d in s) if (s[d] > 0) print d "|" s[d] }' "$work/$1.ref" |
    sort -n
}

# Whether each API answer equals its reference rows.
same_summary() {
  jq -r '.dailyHours[] | "\((.date + "T00:00:00Z" | fromdate) / 86400)|\(.total)"' "$work/$1.json" >"$work/$1.api"
  ref_days "$2" 7 >"$work/$2.cmp"
  diff -q "$work/$1.api" "$work/$2.cmp" >/dev/null && echo yes || echo NO
}
same_detailed() {
  jq -r '(.byDay[] | "\((.date + "T00:00:00Z" | fromdate) / 86400)|\(.totalDuration)"), (.entries[] | .id)' \
    "$work/$1.json" >"$work/$1.api"
  { ref_days "$2" 7; awk -F'|' '$1 == "e" { print $2 }' "$work/$2.ref"; } >"$work/$2.cmp"
  diff -q "$work/$1.api" "$work/$2.cmp" >/dev/null && echo yes || echo NO
}
same_calendar() {
  jq -r '.days[] | "\((.date + "T00:00:00Z" | fromdate) / 86400)|\(.totalDuration)|\(.entryCount)|\(.scheduledDuration)|\(.scheduledCount)"' \
    "$work/$1.json" >"$work/$1.api"
  awk -F'|' '$1 == "p" { d[$2] = 1; t[$2] += $6; n[$2] += $7 } $1 == "s" { d[$2] = 1; st[$2] += $6; sn[$2] += $7 }
    END { for (k in d) print k "|" t[k] + 0 "|" n[k] + 0 "|" st[k] + 0 "|" sn[k] + 0 }' "$work/$2.ref" | sort -n >"$work/$2.cmp"
  diff -q "$work/$1.api" "$work/$2.cmp" >/dev/null && echo yes || echo NO
}
same_team() {
  jq -r '.memberBreakdown[] | "\(.userId)|\(.hoursToday)|\(.hoursWeek)|\(.hoursMonth)"' "$work/$1.json" | sort >"$work/$1.api"
  awk -F'|' -v today="$(local_day "$BENCH_TODAY_FROM_MS")" -v week="$(local_day "$BENCH_WEEK_FROM_MS")" \
    -v month="$(local_day "$BENCH_MONTH_FROM_MS")" -v upto="$(local_day "$BENCH_MONTH_TO_MS")" '
    $1 == "m" { m[$2] = 1 }
    $1 == "p" { if ($2 == today) t[$3] += $7; if ($2 >= week && $2 < week + 7) w[$3] += $7; if ($2 >= month && $2 < upto) mo[$3] += $7 }
    END { for (u in m) print u "|" t[u] + 0 "|" w[u] + 0 "|" mo[u] + 0 }' "$work/$2.ref" | sort >"$work/$2.cmp"
  diff -q "$work/$1.api" "$work/$2.cmp" >/dev/null && echo yes || echo NO
}

# reports_on ENGINE: seed, start a server on that database, time every report over HTTP, then its SQL.
reports_on() {
  local engine=$1 target label
  if [ "$engine" = sqlite ]; then
    mkdir -p "$work/reports"
    target="$work/reports/orvella.db"
    label="SQLite"
  else
    pg_dir=/tmp/pg-bench-$PG_PORT
    target=$("$root/scripts/pg-test-cluster.sh" start "$pg_dir" "$PG_PORT")
    label="PostgreSQL"
  fi
  note "reports ($label): seeding $ENTRIES entries"
  local seeded_at=$SECONDS
  "$seed_bin" "$target" "$ENTRIES" >"$work/params.reports.$engine.sh" 2>"$work/seed.reports.$engine.log" || {
    cat "$work/seed.reports.$engine.log" >&2
    die "seeding failed"
  }
  note "reports ($label): seeded in $((SECONDS - seeded_at)) s"
  # shellcheck disable=SC1090
  . "$work/params.reports.$engine.sh"
  sql_target=$target
  reports_render_values

  if [ "$engine" = sqlite ]; then start_server reports ORVELLA_DATABASE_URL="sqlite:$target"; else
    start_server reports-pg ORVELLA_DATABASE_URL="$target"
  fi
  local auth=(-H "Authorization: Bearer $BENCH_OWNER_TOKEN" -H "X-Workspace-Id: $BENCH_WORKSPACE"
    -H "X-Timezone: $BENCH_ZONE")
  local year="from=$BENCH_YEAR_FROM_ISO&to=$BENCH_YEAR_TO_ISO" month="from=$BENCH_MONTH_FROM_ISO&to=$BENCH_MONTH_TO_ISO"

  note "reports ($label): the reports over HTTP (median of $RUNS)"
  local s_api dm_api dw_api c_api t_api
  s_api=$(http_median r_summary "/api/reports/summary" "${auth[@]}")
  dm_api=$(http_median r_detailed_member "/api/reports/detailed?$year&memberId=$BENCH_MEMBER_ID" "${auth[@]}")
  dw_api=$(http_median r_detailed_workspace "/api/reports/detailed?$month" "${auth[@]}")
  c_api=$(http_median r_calendar "/api/reports/calendar?year=$BENCH_MONTH_YEAR&month=$BENCH_MONTH_NUMBER" "${auth[@]}")
  t_api=$(http_median r_team "/api/workspaces/$BENCH_WORKSPACE/dashboard" "${auth[@]}")
  stop_server

  note "reports ($label): the same answers in the engine's CLI (median of $RUNS)"
  local s_sql dm_sql dw_sql c_sql t_sql
  s_sql=$(sql_median "$engine" reports_summary)
  dm_sql=$(sql_median "$engine" reports_detailed_member)
  dw_sql=$(sql_median "$engine" reports_detailed_workspace)
  c_sql=$(sql_median "$engine" reports_calendar)
  t_sql=$(sql_median "$engine" reports_team)
  RENDER_EXTRA=()
  local cli=sqlite3
  [ "$engine" = postgres ] && cli=psql
  local entries_year entries_month
  entries_year=$(jq '.entries | length' "$work/r_detailed_member.json")
  entries_month=$(jq '.entries | length' "$work/r_detailed_workspace.json")

  table_head "Reports: $label, $(printf "%'d" "$BENCH_ENTRIES") entries, 50 members (owner's token, $BENCH_ZONE)"
  reports_row() {
    row "$1" "$2" "$3 $cli" "$(factor "$2" "$3")" "≤ 2×" "$(verdict "$(ratio "$2" "$3")" "<=" 2)"
    row "  same answer as the SQL" "$4" "" "" "yes" ""
  }
  # Figures of the whole workspace that pages load on every visit: a fixed budget, whatever the scan costs.
  summed_row() {
    row "$1" "$2" "$3 $cli" "$(factor "$2" "$3")" "≤ 50 ms" "$(verdict "$2" "<=" 50)"
    row "  same answer as the SQL" "$4" "" "" "yes" ""
  }
  summed_row "summary, workspace, week+month (ms)" "$s_api" "$s_sql" "$(same_summary r_summary reports_summary)"
  reports_row "detailed, 1 member, 1 year (ms)" "$dm_api" "$dm_sql" \
    "$(same_detailed r_detailed_member reports_detailed_member)"
  row "  entries in the answer" "$entries_year" "" "" "-" ""
  reports_row "detailed, workspace, 1 month (ms)" "$dw_api" "$dw_sql" \
    "$(same_detailed r_detailed_workspace reports_detailed_workspace)"
  row "  entries in the answer" "$entries_month" "" "" "-" ""
  reports_row "calendar, workspace, 1 month (ms)" "$c_api" "$c_sql" "$(same_calendar r_calendar reports_calendar)"
  summed_row "team dashboard (ms)" "$t_api" "$t_sql" "$(same_team r_team reports_team)"

  if [ "$engine" = postgres ]; then
    "$root/scripts/pg-test-cluster.sh" stop "$pg_dir"
    pg_dir=""
  else
    rm -f "$work/reports/orvella.db" "$work/reports/orvella.db-wal" "$work/reports/orvella.db-shm"
  fi
}

bench_reports() {
  reports_on sqlite
  if [ "$PG" = 1 ]; then reports_on postgres; fi
}
