#!/usr/bin/env bash
# End-to-end: the real host under Xvfb and its own D-Bus session, against a real orvella-server.
# Usage: desktop_e2e.sh <orvella binary> <orvella-server binary>   (re-runs itself under xvfb-run/dbus-run-session)
set -euo pipefail
host=$1 server=$2
if [ -z "${ORVELLA_E2E_INNER:-}" ]; then
  export ORVELLA_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$@"
fi
work=$(mktemp -d /tmp/orvella-host-e2e.XXXXXX)
spid="" hpid=""
cleanup() {
  [ -n "$hpid" ] && kill "$hpid" 2>/dev/null || true
  [ -n "$spid" ] && kill "$spid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${ORVELLA_E2E_KEEP:-}" ] && { echo "kept $work"; return; }
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- host log"; tail -30 "$work/host.log" || true; exit 1; }
# Software rendering: Xvfb has no GPU for WebKit's compositing.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=$work/xdg
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$(cd "$(dirname "$0")" && pwd)/ubsan.supp"

ORVELLA_PORT=0 ORVELLA_DATA_DIR=$work/data "$server" > "$work/server.log" 2>&1 &
spid=$!
for _ in $(seq 100); do grep -q "running at" "$work/server.log" && break; sleep 0.1; done
base=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/server.log" | head -1)
[ -n "$base" ] || fail "server did not start"
token=$(curl -sf -X POST "$base/api/auth/register" -H 'Content-Type: application/json' \
  -d '{"email":"e2e@example.test","password":"correct horse battery","name":"E2E"}' | sed 's/.*"token":"\([^"]*\)".*/\1/')
[ -n "$token" ] || fail "could not register"
# A plain token as an earlier build wrote it: read, used, sealed on the next write.
mkdir -p "$work/xdg/com.ardentwerk.orvella"
printf '{"config":{"base_url":"%s","token":"%s"}}' "$base" "$token" > "$work/xdg/com.ardentwerk.orvella/sync.json"

"$host" > "$work/host.log" 2>&1 &
hpid=$!
tray=""
for _ in $(seq 100); do
  tray=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -o 'org.kde.StatusNotifierItem-[0-9]*-[0-9]*' | head -1 || true)
  [ -n "$tray" ] && break
  sleep 0.2
done
[ -n "$tray" ] || fail "no tray item on the bus"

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
wid=$(xdotool search --onlyvisible --class orvella | head -1)
[ -n "$wid" ] || fail "main window not found"
xdotool windowunmap "$wid"
sleep 1
xdotool search --onlyvisible --class orvella >/dev/null && fail "main still visible"
gdbus call --session --dest "$tray" --object-path /StatusNotifierItem --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
sleep 1
xdotool search --onlyvisible --class orvella >/dev/null || fail "tray Activate did not show main"
echo "ok - tray Activate shows main"

# A second launch exits and shows the first instance's main window.
xdotool windowunmap "$(xdotool search --onlyvisible --class orvella | head -1)"
sleep 1
timeout 30 "$host" > "$work/second.log" 2>&1 || fail "second launch failed ($?)"
sleep 1
kill -0 "$hpid" || fail "first instance gone"
xdotool search --onlyvisible --class orvella >/dev/null || fail "second launch did not show main"
echo "ok - a second launch exits and shows main"

# (The sync loop's effect on the icons is covered against a real server by orvella_host_sync_tests: here
# the UI, built for the default service address, signs the host's sync out at once.)

# Quit from the tray menu ends the process with 0.
gdbus call --session --dest "$tray" --object-path /MenuBar --method com.canonical.dbusmenu.Event 2 clicked '<int32 0>' 0 >/dev/null
for _ in $(seq 50); do kill -0 "$hpid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$hpid" 2>/dev/null; then fail "Quit did not end the host"; fi
wait "$hpid"; rc=$?; hpid=""
[ "$rc" -eq 0 ] || fail "Quit exit code $rc"
echo "ok - Quit ends the host with 0"
echo "5 passed, 0 failed"
