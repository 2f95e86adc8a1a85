#!/usr/bin/env bash
# Desktop bench: the desktop app (host + its WebKit processes) against Debian's Chromium in app mode, both
# showing the same signed-in timer page of one local orvella-server, one after the other in one run.
# Prints resident memory, time from launch to first contentful paint, idle wake-ups, and the widget's cost.
#
#   bench/desktop.sh          (bench/run.sh desktop runs this)
#
# Settings (environment):
#   BENCH_DESKTOP_PORT   the server's port; the desktop UI is built to call it (default 18787)
#   BENCH_IDLE           seconds of idle counted for wake-ups (default 10)
#   BENCH_SETTLE         seconds to wait after the first paint before measuring (default 8)
#   BENCH_KEEP=1         keep the work folder
#
# Reports, never judges: exits 0 when a goal is missed, non-zero only when it could not measure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
PORT=${BENCH_DESKTOP_PORT:-18787}
IDLE=${BENCH_IDLE:-10}
SETTLE=${BENCH_SETTLE:-8}
out=$root/build/host-release
origin="http://127.0.0.1:$PORT"

note() { echo "» $*" >&2; }
die() {
  echo "bench: $*" >&2
  exit 1
}

# --- build (outside the display session) -----------------------------------------------------------------

if [ -z "${ORVELLA_BENCH_DESKTOP_INNER:-}" ]; then
  "$root/scripts/install-deps.sh" host-bench
  note "building the web UI twice from the same sources: for the desktop (service at $origin) and for the browser"
  ORVELLA_DESKTOP_API_BASE=$origin "$root/scripts/host-ui-build.sh" "$out/ui-desktop" >&2
  rm -rf "$out/ui-web.next" && mkdir -p "$out"
  # Another build of the same UI may hold Vite's lock for a while: wait for it.
  for attempt in $(seq 60); do
    (cd "$root/ui" && ORVELLA_API_BASE='' npx vite build --logLevel warn --outDir "$out/ui-web.next" --emptyOutDir) \
      2>"$out/ui-web.err" && break
    grep -q "Found another Vite build process" "$out/ui-web.err" && [ "$attempt" -lt 60 ] || {
      cat "$out/ui-web.err" >&2
      die "the web UI build failed"
    }
    sleep 5
  done
  rm -rf "$out/ui-web" && mv "$out/ui-web.next" "$out/ui-web"
  note "building the Release host and server in build/host-release"
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF -DORVELLA_SANITIZE=OFF \
    -DORVELLA_HOST_UI_DIR="$out/ui-desktop" >"$out.configure.log" 2>&1 || {
    tail -30 "$out.configure.log" >&2
    die "configure failed"
  }
  cmake --build "$out" -j2 --target orvella orvella-server >"$out.build.log" 2>&1 || {
    tail -40 "$out.build.log" >&2
    die "build failed"
  }
  export ORVELLA_BENCH_DESKTOP_INNER=1
  if [ -z "${DISPLAY:-}" ]; then
    note "no display: running under xvfb-run and a private D-Bus session"
    export ORVELLA_BENCH_DESKTOP_XVFB=1
    exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$@"
  elif [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" "$@"
  fi
fi

# --- measuring (inside the display session) --------------------------------------------------------------

host_bin=$out/host/orvella
server_bin=$out/server/orvella-server
node_flags=()
node -e 'process.exit(typeof WebSocket === "function" ? 0 : 1)' || node_flags=(--experimental-websocket)
cdp() { node "${node_flags[@]}" "$here/desktop_cdp.mjs" "$@"; }

work=$(mktemp -d /tmp/orvella-bench-desktop.XXXXXX)
server_pid="" app_pid=""
stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  stop_pid "$app_pid"
  stop_pid "$server_pid"
  if [ "${BENCH_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb has no GPU: WebKit's compositing mode needs one (docs/host.md). Chromium falls back by itself.
xvfb=${ORVELLA_BENCH_DESKTOP_XVFB:-0}
webkit_env=()
[ "$xvfb" = 1 ] && webkit_env=(WEBKIT_DISABLE_COMPOSITING_MODE=1)

now_ms() { date +%s%3N; }

# tree PID: the process and all its descendants.
tree() {
  ps -e -o pid=,ppid= | awk -v r="$1" '
    { kids[$2] = kids[$2] " " $1 }
    END { q[1] = r; n = 1; for (i = 1; i <= n; i++) { print q[i]; c = split(kids[q[i]], k, " "); for (j = 1; j <= c; j++) q[++n] = k[j] } }'
}
# sum_kib FIELD PID...: Pss from smaps_rollup, VmRSS from status, in KiB.
sum_kib() {
  local field=$1 p
  shift
  for p in "$@"; do
    if [ "$field" = Pss ]; then cat "/proc/$p/smaps_rollup" 2>/dev/null; else cat "/proc/$p/status" 2>/dev/null; fi
  done | awk -v f="$field:" '$1 == f { s += $2 } END { print s + 0 }'
}
# uss_kib PID...: memory no other process shares (private clean + dirty), unmoved by whatever else runs.
uss_kib() {
  local p
  for p in "$@"; do cat "/proc/$p/smaps_rollup" 2>/dev/null; done |
    awk '$1 == "Private_Clean:" || $1 == "Private_Dirty:" { s += $2 } END { print s + 0 }'
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# sample PID...: "pid tid switches" for every thread (voluntary + involuntary context switches).
sample() {
  local p t
  for p in "$@"; do
    for t in /proc/"$p"/task/*; do
      awk -v p="$p" -v t="${t##*/}" '/ctxt_switches/ { s += $2 } END { if (NR) print p, t, s }' "$t/status" 2>/dev/null || true
    done
  done
}
# idle SELF PID...: counts the tree's context switches over $IDLE s (threads alive at both ends) and sets
# WAKE (per second, whole tree), WAKE_SELF (the app's own process) and WAKE_SPLIT (by process name).
idle() {
  local self=$1
  shift
  sample "$@" >"$work/sw.before"
  sleep "$IDLE"
  sample "$@" >"$work/sw.after"
  awk -v span="$IDLE" 'NR == FNR { b[$1 " " $2] = $3; next } (($1 " " $2) in b) { s[$1] += $3 - b[$1 " " $2] }
    END { for (p in s) printf "%s %.1f\n", p, s[p] / span }' "$work/sw.before" "$work/sw.after" >"$work/sw.rates"
  WAKE=$(awk '{ s += $2 } END { printf "%.1f", s }' "$work/sw.rates")
  WAKE_SELF=$(awk -v p="$self" '$1 == p { printf "%.1f", $2 }' "$work/sw.rates")
  # The app's own process by thread (threads of one name summed), to see which of its parts wake up.
  WAKE_THREADS=$(awk -v p="$self" -v span="$IDLE" 'NR == FNR { b[$1 " " $2] = $3; next }
    $1 == p && (($1 " " $2) in b) { printf "%s %.1f\n", $2, ($3 - b[$1 " " $2]) / span }' "$work/sw.before" "$work/sw.after" |
    while read -r t rate; do echo "$(cat "/proc/$self/task/$t/comm" 2>/dev/null || echo "$t") $rate"; done |
    awk '{ r = $NF; $NF = ""; sub(/ $/, ""); s[$0] += r } END { for (n in s) if (s[n] >= 0.1) printf "%.1f\t%s\n", s[n], n }' |
    sort -rn | awk -F '\t' '{ printf "%s%s %s/s", (NR > 1 ? ", " : ""), $2, $1 }')
  WAKE_SPLIT=$(sort -k2 -rn "$work/sw.rates" | while read -r p rate; do
    echo "$(cat "/proc/$p/comm" 2>/dev/null || echo "$p")[$p] $rate/s"
  done | paste -sd, - | sed 's/,/, /g')
}

# --- the service and the account ---------------------------------------------------------------------------

mkdir -p "$work/data"
ORVELLA_ADDRESS=127.0.0.1 ORVELLA_PORT=$PORT ORVELLA_DATA_DIR="$work/data" ORVELLA_ACCESS_LOG=0 \
  ORVELLA_UI_DIR="$out/ui-web" "$server_bin" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q "running at" "$work/server.log" && break; kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
grep -q "running at $origin" "$work/server.log" || {
  cat "$work/server.log" >&2
  die "the server did not start at $origin (BENCH_DESKTOP_PORT taken?)"
}
token=$(curl -fsS -X POST "$origin/api/auth/register" -H 'Content-Type: application/json' \
  -d '{"email":"bench-desktop@example.test","password":"bench-password-1","name":"Bench"}' | jq -er .token) ||
  die "registration failed"
# A finished entry, so the timer page lists something on both sides; no timer runs.
curl -fsS -X POST "$origin/api/time-entries/start" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
  -d '{"description":"bench entry"}' >/dev/null && curl -fsS -X POST "$origin/api/time-entries/stop" \
  -H "Authorization: Bearer $token" >/dev/null || die "could not record an entry"

# --- the desktop app --------------------------------------------------------------------------------------

# host_launch NAME: a signed-in host with fresh data; sets app_pid and H_PAINT (ms from launch to first paint).
host_launch() {
  local name=$1 xdg="$work/$1-xdg"
  mkdir -p "$xdg/com.ardentwerk.orvella"
  printf '{"token":"%s"}' "$token" >"$xdg/com.ardentwerk.orvella/auth.json"
  printf '{"config":{"base_url":"%s","token":"%s"}}' "$origin" "$token" >"$xdg/com.ardentwerk.orvella/sync.json"
  # The widget starts hidden (its saved preference); the tray's "Toggle Widget" shows it later.
  printf '{"widgetEnabled":false}' >"$xdg/com.ardentwerk.orvella/settings.json"
  local t0
  t0=$(now_ms)
  env XDG_DATA_HOME="$xdg" ORVELLA_HOST_TRACE=1 "${webkit_env[@]}" "$host_bin" >"$work/$name.log" 2>&1 &
  app_pid=$!
  H_PAINT="none" H_LOAD="none"
  for _ in $(seq 600); do
    grep -q "^orvella-trace first-contentful-paint" "$work/$name.log" && break
    kill -0 "$app_pid" 2>/dev/null || die "the desktop app ended: $(tail -5 "$work/$name.log")"
    sleep 0.1
  done
  local fcp load
  fcp=$(awk '$2 == "first-contentful-paint" && $3 == "main" { print $4; exit }' "$work/$name.log")
  load=$(awk '$2 == "load-finished" && $3 == "main" { print $4; exit }' "$work/$name.log")
  [ -n "$fcp" ] && H_PAINT=$(awk -v a="$fcp" -v b="$t0" 'BEGIN { printf "%.0f", a - b }')
  [ -n "$load" ] && H_LOAD=$(awk -v a="$load" -v b="$t0" 'BEGIN { printf "%.0f", a - b }')
  return 0
}

tray_item() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -o "org.kde.StatusNotifierItem-$app_pid-[0-9]*" | head -1
}
widget_visible() {
  local w
  for w in $(xdotool search --onlyvisible --class orvella 2>/dev/null); do
    xdotool getwindowgeometry "$w" | grep -q "Geometry: 140x30" && return 0
  done
  return 1
}

note "desktop app: warm-up launch (untimed)"
host_launch host-warmup
stop_pid "$app_pid"
app_pid=""

note "desktop app: timed launch, then $SETTLE s to settle and $IDLE s of idle"
host_launch host
sleep "$SETTLE"
mapfile -t hp < <(tree "$app_pid")
H_SELF_RSS=$(sum_kib VmRSS "$app_pid")
H_SELF_PSS=$(sum_kib Pss "$app_pid")
H_PSS=$(sum_kib Pss "${hp[@]}")
H_RSS=$(sum_kib VmRSS "${hp[@]}")
H_USS=$(uss_kib "${hp[@]}")
H_PROCS=${#hp[@]}
idle "$app_pid" "${hp[@]}"
H_WAKE=$WAKE H_SELF_WAKE=$WAKE_SELF H_SPLIT=$WAKE_SPLIT H_THREADS=$WAKE_THREADS

# The widget: the tray's "Toggle Widget" asks the UI to show it (it decides whether this system gets one).
W_SHOWN=no W_PSS="none" W_WAKE="none" W_SPLIT=""
tray=$(tray_item)
if [ -n "$tray" ]; then
  gdbus call --session --dest "$tray" --object-path /MenuBar --method com.canonical.dbusmenu.Event 1 clicked '<int32 0>' 0 >/dev/null || true
  for _ in $(seq 50); do widget_visible && W_SHOWN=yes && break; sleep 0.1; done
fi
if [ "$W_SHOWN" = yes ]; then
  note "widget shown: $SETTLE s to settle and $IDLE s of idle"
  sleep "$SETTLE"
  mapfile -t wp < <(tree "$app_pid")
  W_PSS=$(sum_kib Pss "${wp[@]}")
  idle "$app_pid" "${wp[@]}"
  W_WAKE=$WAKE W_SPLIT=$WAKE_SPLIT W_THREADS=$WAKE_THREADS
fi
stop_pid "$app_pid"
app_pid=""

# --- Chromium in app mode ---------------------------------------------------------------------------------

chromium_bin=$(command -v chromium || true)
[ -n "$chromium_bin" ] || die "chromium is not installed"
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox) # Chromium refuses to run as root with its sandbox
chromium_flags=(--no-first-run --disable-background-networking "${sandbox[@]}" --remote-debugging-port=0)

# chromium_launch NAME: a fresh profile holding only the session cookie; sets app_pid and C_PAINT.
chromium_launch() {
  local name=$1 profile="$work/$1-profile"
  mkdir -p "$profile"
  # The cookie goes in through a headless run of the same profile, closed cleanly before the timed launch.
  "$chromium_bin" --headless=new --user-data-dir="$profile" "${chromium_flags[@]}" about:blank >"$work/$name-cookie.log" 2>&1 &
  local cookie_pid=$!
  cdp cookie "$profile" "$origin" orvella_session "$token" || die "could not set the session cookie"
  for _ in $(seq 100); do kill -0 "$cookie_pid" 2>/dev/null || break; sleep 0.1; done
  stop_pid "$cookie_pid"
  rm -f "$profile/DevToolsActivePort"
  local t0 fcp
  t0=$(now_ms)
  "$chromium_bin" --app="$origin/" --user-data-dir="$profile" "${chromium_flags[@]}" >"$work/$name.log" 2>&1 &
  app_pid=$!
  fcp=$(cdp paint "$profile" "$origin" 60000) || die "could not read Chromium's first paint"
  C_PAINT="none"
  [ "$fcp" != none ] && C_PAINT=$(awk -v a="$fcp" -v b="$t0" 'BEGIN { printf "%.0f", a - b }')
  return 0
}

note "Chromium: warm-up launch (untimed)"
chromium_launch chromium-warmup
stop_pid "$app_pid"
app_pid=""

note "Chromium: timed launch, then $SETTLE s to settle and $IDLE s of idle"
chromium_launch chromium
sleep "$SETTLE"
mapfile -t cps < <(tree "$app_pid")
C_PSS=$(sum_kib Pss "${cps[@]}")
C_RSS=$(sum_kib VmRSS "${cps[@]}")
C_USS=$(uss_kib "${cps[@]}")
C_SELF_RSS=$(sum_kib VmRSS "$app_pid")
C_PROCS=${#cps[@]}
idle "$app_pid" "${cps[@]}"
C_WAKE=$WAKE C_SPLIT=$WAKE_SPLIT
stop_pid "$app_pid"
app_pid=""

# --- the table --------------------------------------------------------------------------------------------

row() { printf '%-46s %14s %16s %9s %9s  %s\n' "$@"; }
verdict() {
  awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN {
    if (v == "none" || v == "") { print "no figure"; exit }
    ok = (op == ">=") ? v >= l : v <= l; print ok ? "goal met" : "goal missed" }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a ~ /^[0-9.]+$/) printf "%.2f", a / b; else print "none" }'; }

echo
echo "== Desktop: the timer page, desktop app (WebKitGTK $(pkg-config --modversion webkit2gtk-4.1 2>/dev/null || echo "?")) against $("$chromium_bin" --version 2>/dev/null | head -1) --app"
echo "   $( [ "$xvfb" = 1 ] && echo "Xvfb (WebKit without compositing; Chromium's own fallback)" || echo "display $DISPLAY"), idle counted over $IDLE s after $SETTLE s of settling, no timer running"
row figure desktop chromium ratio goal verdict
ratio_mem=$(ratio "$H_PSS" "$C_PSS")
row "memory, whole tree PSS (MiB)" "$(mib "$H_PSS")" "$(mib "$C_PSS")" "$ratio_mem" "≤ 0.60" "$(verdict "$ratio_mem" "<=" 0.6)"
row "  processes in the tree" "$H_PROCS" "$C_PROCS" "" "-" ""
row "  whole tree private (USS, MiB)" "$(mib "$H_USS")" "$(mib "$C_USS")" "$(ratio "$H_USS" "$C_USS")" "-" ""
row "  whole tree RSS (MiB)" "$(mib "$H_RSS")" "$(mib "$C_RSS")" "$(ratio "$H_RSS" "$C_RSS")" "-" ""
row "  the app's own process RSS (MiB)" "$(mib "$H_SELF_RSS")" "$(mib "$C_SELF_RSS")" "" "≤ 40" \
  "$(verdict "$(mib "$H_SELF_RSS")" "<=" 40)"
row "  the app's own process PSS (MiB)" "$(mib "$H_SELF_PSS")" "" "" "-" ""
row "launch to first contentful paint (ms)" "$H_PAINT" "$C_PAINT" "$(ratio "$H_PAINT" "$C_PAINT")" "-" ""
row "  launch to main page loaded (ms)" "$H_LOAD" "" "" "-" ""
row "idle wake-ups/s, whole tree" "$H_WAKE" "$C_WAKE" "$(ratio "$H_WAKE" "$C_WAKE")" "≤ 1" "$(verdict "$H_WAKE" "<=" 1)"
row "  the host process alone" "$H_SELF_WAKE" "" "" "-" ""
if [ "$W_SHOWN" = yes ]; then
  row "widget shown: tree PSS (MiB)" "$(mib "$W_PSS")" "" "" "-" ""
  row "  its cost over the hidden widget (MiB)" "$(awk -v a="$W_PSS" -v b="$H_PSS" 'BEGIN { printf "%+.1f", (a - b) / 1024 }')" "" "" "-" ""
  row "  idle wake-ups/s, whole tree" "$W_WAKE" "" "" "-" ""
else
  row "widget shown" "not shown" "" "" "-" "the UI did not show it on the tray's Toggle Widget"
fi
echo
echo "wake-ups by process, desktop: $H_SPLIT"
echo "  the host process by thread: $H_THREADS"
if [ "$W_SHOWN" = yes ]; then
  echo "wake-ups by process, widget shown: $W_SPLIT"
  echo "  the host process by thread: $W_THREADS"
fi
echo "wake-ups by process, chromium: $C_SPLIT"
