#!/usr/bin/env bash
# End-to-end: the real host under Xvfb and its own D-Bus session, against a real orvella-server.
# Usage: desktop_e2e.sh <orvella binary> <orvella-server binary> <orvella-release binary> <release secret key>
# (re-runs itself under xvfb-run/dbus-run-session). The orvella binary must trust the secret key's public half.
set -euo pipefail
host=$1 server=$2 release_tool=$3 release_key=$4
# The embedded UI calls the service at the address it was built with (scripts/host-ui-build.sh, default
# http://127.0.0.1:8787), so the test's server listens there. In a private network namespace, when this
# user may make one, that port is free whatever else runs on the machine.
api=${ORVELLA_E2E_API_BASE:-http://127.0.0.1:8787}
if [ -z "${ORVELLA_E2E_INNER:-}" ]; then
  export ORVELLA_E2E_INNER=1
  inner=(xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$@")
  if unshare -n true 2>/dev/null; then
    exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "${inner[@]}"
  fi
  exec "${inner[@]}"
fi
work=$(mktemp -d /tmp/orvella-host-e2e.XXXXXX)
spid="" hpid="" fpid=""
cleanup() {
  [ -n "$hpid" ] && kill "$hpid" 2>/dev/null || true
  [ -n "$spid" ] && kill "$spid" 2>/dev/null || true
  [ -n "$fpid" ] && kill "$fpid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${ORVELLA_E2E_KEEP:-}" ] && { echo "kept $work"; return; }
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- host log"; tail -30 "$work/host.log" || true; exit 1; }
# Software rendering: Xvfb has no GPU for WebKit's compositing.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=$work/xdg
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$(cd "$(dirname "$0")" && pwd)/ubsan.supp"

# The app installed per user (docs/updates.md), as release 0.2.7.
root=$work/home/.local/lib/orvella
mkdir -p "$root/versions/0.2.7/bin"
cp "$host" "$root/versions/0.2.7/bin/orvella"
ln -s versions/0.2.7 "$root/current"
# Release 0.2.8, signed with the test's throw-away key: a program that only reports which version started.
# The service offers it from its releases folder; a plain file server hosts the package.
mkdir -p "$work/pkg/bin" "$work/files" "$work/releases"
printf '#!/bin/sh\necho "orvella 0.2.8 started as $0" > "$XDG_DATA_HOME/restarted"\n' > "$work/pkg/bin/orvella"
chmod 755 "$work/pkg/bin/orvella"
tar -czf "$work/files/orvella-0.2.8.tar.gz" -C "$work/pkg" bin
python3 -m http.server --bind 127.0.0.1 8799 --directory "$work/files" > "$work/files.log" 2>&1 &
fpid=$!
"$release_tool" sign --secret-key "$release_key" --package "$work/files/orvella-0.2.8.tar.gz" --version 0.2.8 \
  --url http://127.0.0.1:8799/orvella-0.2.8.tar.gz --notes "e2e" --manifest "$work/releases/0.2.8.json" ||
  fail "could not sign the release"

port=${api##*:}
ORVELLA_ADDRESS=127.0.0.1 ORVELLA_PORT=$port ORVELLA_DATA_DIR=$work/data ORVELLA_RELEASES_DIR=$work/releases \
  "$server" > "$work/server.log" 2>&1 &
spid=$!
for _ in $(seq 100); do grep -q "running at" "$work/server.log" && break; sleep 0.1; done
base=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/server.log" | head -1)
[ "$base" = "$api" ] || { cat "$work/server.log"; fail "server did not start at $api (port taken?)"; }
token=$(curl -sf -X POST "$base/api/auth/register" -H 'Content-Type: application/json' \
  -d '{"email":"e2e@example.test","password":"correct horse battery","name":"E2E"}' | sed 's/.*"token":"\([^"]*\)".*/\1/')
[ -n "$token" ] || fail "could not register"
# Signed in, as an earlier build left it: plain tokens are read, used, and sealed on the next write. The UI
# hands the same address and token to the sync loop, which keeps going.
mkdir -p "$work/xdg/com.ardentwerk.orvella"
printf '{"config":{"base_url":"%s","token":"%s"}}' "$base" "$token" > "$work/xdg/com.ardentwerk.orvella/sync.json"
printf '{"token":"%s"}' "$token" > "$work/xdg/com.ardentwerk.orvella/auth.json"
api_call() { curl -sf -X POST "$base/api/time-entries/$1" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' -d "${2:-}"; }

# "red" or "plain": the tray's 16 px image over D-Bus (IconPixmap, ARGB), by its opaque pixels' colour.
tray_colour() {
  gdbus call --session --dest "$tray" --object-path /StatusNotifierItem --method org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem IconPixmap | grep -o '\[byte [^]]*\]' | head -1 | sed 's/^\[byte //; s/\]$//' | tr ',' '\n' | awk '
    function hex(s,  i, v) { v = 0; s = tolower(substr(s, 3)); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    { b[NR % 4] = hex($1) }
    NR % 4 == 0 && b[1] >= 128 { r += b[2]; g += b[3]; n++ }
    END { if (n == 0) print "none"; else print (r > 2 * g + 40 * n) ? "red" : "plain" }'
}
wait_colour() {
  for _ in $(seq 60); do [ "$(tray_colour)" = "$1" ] && return 0; sleep 0.5; done
  return 1
}

"$root/current/bin/orvella" > "$work/host.log" 2>&1 &
hpid=$!
tray=""
for _ in $(seq 100); do
  tray=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -o 'org.kde.StatusNotifierItem-[0-9]*-[0-9]*' | head -1 || true)
  [ -n "$tray" ] && break
  sleep 0.2
done
[ -n "$tray" ] || fail "no tray item on the bus"

# The visible widget window (140 × 30), and the visible main window (any other).
widget_window() {
  local w
  for w in $(xdotool search --onlyvisible --class orvella 2>/dev/null); do
    xdotool getwindowgeometry "$w" | grep -q "Geometry: 140x30" && { echo "$w"; return 0; }
  done
  return 1
}
main_window() {
  local w
  for w in $(xdotool search --onlyvisible --class orvella 2>/dev/null); do
    xdotool getwindowgeometry "$w" | grep -q "Geometry: 140x30" || { echo "$w"; return 0; }
  done
  return 1
}

# The main window shows the UI: wait until the screen holds more than a blank page.
ok=""
for _ in $(seq 40); do
  sleep 1
  import -window root "$work/shot.png"
  colours=$(convert "$work/shot.png" -format %k info:)
  if [ "$colours" -gt 20 ]; then ok=1; break; fi
done
[ -n "$ok" ] || fail "the main window stayed blank ($colours colours)"
echo "ok - main window shows the UI ($colours colours)"

menu=$(gdbus call --session --dest "$tray" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')
echo "$menu" | grep -q "'Toggle Widget'" || fail "menu lacks Toggle Widget: $menu"
echo "$menu" | grep -q "'Quit'" || fail "menu lacks Quit: $menu"
[ "$(gdbus call --session --dest "$tray" --object-path /StatusNotifierItem --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ItemIsMenu)" = "(<false>,)" ] || fail "ItemIsMenu"
echo "ok - tray menu has Toggle Widget and Quit; left click is not the menu"

# Take main off the screen (Xvfb has no window manager to press its close button), then a tray left
# click (Activate) brings it back.
wid=$(main_window) || fail "main window not found"
xdotool windowunmap "$wid"
sleep 1
main_window >/dev/null && fail "main still visible"
gdbus call --session --dest "$tray" --object-path /StatusNotifierItem --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
sleep 1
main_window >/dev/null || fail "tray Activate did not show main"
echo "ok - tray Activate shows main"

# A second launch exits and shows the first instance's main window.
xdotool windowunmap "$(main_window)"
sleep 1
timeout 30 "$host" > "$work/second.log" 2>&1 || fail "second launch failed ($?)"
sleep 1
kill -0 "$hpid" || fail "first instance gone"
main_window >/dev/null || fail "second launch did not show main"
echo "ok - a second launch exits and shows main"

# Red pixels in the widget: its stop button, shown only while a timer runs.
widget_red() {
  import -window "$widget" "$work/widget.png"
  convert "$work/widget.png" -alpha off -fx '(r - g > 0.3) ? 1 : 0' -format '%[fx:round(mean * w * h)]' info:
}
# The widget window: shown at start (its saved preference defaults to on), 140 × 30 at 20, 20.
widget=""
for _ in $(seq 40); do widget=$(widget_window) && break; sleep 0.5; done
[ -n "$widget" ] || fail "the widget window is not shown at start"
# The window manager may map it first and move it a moment later.
for _ in $(seq 20); do xdotool getwindowgeometry "$widget" | grep -q "Position: 20,20" && break; sleep 0.25; done
xdotool getwindowgeometry "$widget" | grep -q "Position: 20,20" ||
  fail "widget not at 20,20: $(xdotool getwindowgeometry "$widget" | tr -s '\n ' ' ')"
[ "$(widget_red)" -eq 0 ] || fail "the widget shows a stop button with no timer running"
echo "ok - the widget window is shown at start, 140 × 30 at 20, 20"

# A timer started elsewhere (here: the API) turns the tray icon red through the event stream, and its stop
# turns it back, with main hidden. (The sync loop and the page both follow the stream; the loop alone is
# covered by orvella_host_sync_tests.) The widget follows the same timer: stop button and a running clock.
xdotool windowunmap "$(main_window)"
wait_colour plain || fail "tray icon not plain with no timer: $(tray_colour)"
api_call start '{"description":"e2e"}' >/dev/null || fail "could not start a timer"
wait_colour red || fail "tray icon did not turn red after a start: $(tray_colour)"
echo "ok - a timer started through the API turns the tray icon red"
for _ in $(seq 20); do [ "$(widget_red)" -gt 20 ] && break; sleep 0.5; done
[ "$(widget_red)" -gt 20 ] || fail "the widget shows no stop button while a timer runs"
import -window "$widget" "$work/tick1.png"
sleep 1.5
import -window "$widget" "$work/tick2.png"
changed=$(compare -metric AE "$work/tick1.png" "$work/tick2.png" null: 2>&1 || true)
[ "${changed%% *}" -gt 0 ] || fail "the widget's clock does not run"
echo "ok - the widget follows the timer: stop button and a running clock"
api_call stop >/dev/null || fail "could not stop the timer"
wait_colour plain || fail "tray icon did not turn back after a stop: $(tray_colour)"
for _ in $(seq 40); do [ "$(widget_red)" -eq 0 ] && break; sleep 0.5; done
[ "$(widget_red)" -eq 0 ] || fail "the widget still shows a stop button after the stop ($(widget_red) red pixels)"
echo "ok - the stop turns the tray icon and the widget back"

# The tray's "Toggle Widget" hides it and the choice is saved.
gdbus call --session --dest "$tray" --object-path /MenuBar --method com.canonical.dbusmenu.Event 1 clicked '<int32 0>' 0 >/dev/null
for _ in $(seq 20); do widget_window >/dev/null || break; sleep 0.25; done
widget_window >/dev/null && fail "Toggle Widget did not hide the widget"
saved_off() { grep -q '"widgetEnabled": *false' "$work/xdg/com.ardentwerk.orvella/settings.json" 2>/dev/null; }
for _ in $(seq 20); do saved_off && break; sleep 0.25; done
saved_off ||
  fail "widgetEnabled not saved false: $(cat "$work/xdg/com.ardentwerk.orvella/settings.json" 2>&1)"
echo "ok - the tray's Toggle Widget hides the widget and saves the choice"

# Quit from the tray menu ends the process with 0.
gdbus call --session --dest "$tray" --object-path /MenuBar --method com.canonical.dbusmenu.Event 2 clicked '<int32 0>' 0 >/dev/null
for _ in $(seq 50); do kill -0 "$hpid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$hpid" 2>/dev/null; then fail "Quit did not end the host"; fi
wait "$hpid"; rc=$?; hpid=""
[ "$rc" -eq 0 ] || fail "Quit exit code $rc"
echo "ok - Quit ends the host with 0"

# Updates: started again, the app's start-up check finds 0.2.8 on the service and offers it in a toast;
# "Update now" (reached from the keyboard: F8 focuses the toasts) downloads, verifies and installs it, and
# the process restarts into the new version, which reports itself.
"$root/current/bin/orvella" > "$work/host2.log" 2>&1 &
hpid=$!
wid=""
for _ in $(seq 60); do wid=$(main_window) && break; sleep 0.5; done
[ -n "$wid" ] || fail "main window not shown on the second start"
# The start-up check runs once the UI is up; the toast waits until it is used.
for _ in $(seq 6); do
  sleep 5
  xdotool windowfocus --sync "$wid" key F8 sleep 0.3 key Tab sleep 0.2 key Tab sleep 0.2 key Return 2>/dev/null || true
  for _ in $(seq 20); do [ -f "$work/xdg/restarted" ] && break 2; sleep 0.5; done
done
for _ in $(seq 40); do [ -f "$work/xdg/restarted" ] && break; sleep 0.5; done
[ -f "$work/xdg/restarted" ] || { import -window root "$work/update.png"; fail "the update was not installed and started"; }
grep -q "orvella 0.2.8 started as $root/current/bin/orvella" "$work/xdg/restarted" ||
  fail "the restart did not start the new version: $(cat "$work/xdg/restarted")"
[ "$(readlink "$root/current")" = "versions/0.2.8" ] || fail "current is $(readlink "$root/current")"
[ -x "$root/versions/0.2.7/bin/orvella" ] || fail "the version that ran was removed before its restart"
for _ in $(seq 20); do kill -0 "$hpid" 2>/dev/null || break; sleep 0.25; done
wait "$hpid" || true; hpid=""
echo "ok - a signed newer release is offered, installed from the toast, and the app restarts into it"
echo "11 passed, 0 failed"
