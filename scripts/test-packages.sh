#!/usr/bin/env bash
# Packs a build folder's Debian packages and checks them: files, control data, maintainer scripts, the
# systemd unit (systemd-analyze verify), the AppStream and .desktop data, and a service started from the
# unpacked files with its own conffile, stopped with SIGTERM.
#   scripts/test-packages.sh BUILD_DIR
# ORVELLA_PACKAGE_COMPONENTS=server checks the server package only (a build whose desktop app is not built).
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
work=$(mktemp -d /tmp/orvella-packages.XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

components=()
if [ -n "${ORVELLA_PACKAGE_COMPONENTS:-}" ]; then components=(-D "CPACK_COMPONENTS_ALL=$ORVELLA_PACKAGE_COMPONENTS"); fi
(cd "$build" && cpack -G DEB -B "$work/out" "${components[@]}" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
server_deb=$(ls "$work"/out/orvella-server_*.deb 2>/dev/null || true)
[ -f "$server_deb" ] || fail "no orvella-server package"

# --- the server package
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$server_deb" Package)" = orvella-server ] || fail "package name"
[ "$(field "$server_deb" Version)" = "$(cat "$(dirname "$0")/../VERSION")" ] || fail "version is not VERSION's"
depends=$(field "$server_deb" Depends)
for lib in libsqlite3 libpq5 libsodium libcurl libcctz systemd tzdata; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb -c "$server_deb" | awk '{print $6}')
for f in ./usr/bin/orvella-server ./usr/share/orvella/ui/index.html ./etc/orvella/orvella.conf \
         ./lib/systemd/system/orvella-server.service ./usr/lib/sysusers.d/orvella-server.conf \
         ./usr/share/doc/orvella-server/deploy.md; do
  grep -qx "$f" <<<"$contents" || fail "orvella-server lacks $f"
done
mkdir -p "$work/control"
dpkg-deb -e "$server_deb" "$work/control"
grep -qx /etc/orvella/orvella.conf "$work/control/conffiles" || fail "orvella.conf is not a conffile"
for s in postinst prerm postrm; do
  [ -x "$work/control/$s" ] || fail "$s missing or not executable"
  sh -n "$work/control/$s" || fail "$s does not parse"
done

root="$work/root"
dpkg-deb -x "$server_deb" "$root"
unit="$root/lib/systemd/system/orvella-server.service"
for key in User=orvella StateDirectory=orvella ProtectSystem=strict NoNewPrivileges=yes Restart=on-failure \
           KillSignal=SIGTERM Environment=ORVELLA_CONFIG=/etc/orvella/orvella.conf ExecStart=/usr/bin/orvella-server; do
  grep -qx "$key" "$unit" || fail "unit lacks $key"
done
# verify checks that ExecStart's binary exists; point it at the unpacked one, and make the user known.
sed "s|^ExecStart=.*|ExecStart=$root/usr/bin/orvella-server|; s|^User=.*|User=root|; s|^Group=.*|Group=root|" \
  "$unit" >"$work/orvella-server.service"
out=$(SYSTEMD_LOG_LEVEL=warning systemd-analyze verify "$work/orvella-server.service" 2>&1) || { echo "$out"; fail "systemd-analyze verify"; }
if grep -q "orvella-server.service" <<<"$out"; then echo "$out"; fail "systemd-analyze verify warned about the unit"; fi
grep -q '^u orvella ' "$root/usr/lib/sysusers.d/orvella-server.conf" || fail "sysusers entry"

# --- the service from the unpacked files, with the package's conffile; only the folders and port differ.
conf="$root/etc/orvella/orvella.conf"
grep -qx ORVELLA_DATA_DIR=/var/lib/orvella "$conf" || fail "conffile data folder"
mkdir -p "$work/data"
ORVELLA_CONFIG="$conf" ORVELLA_DATA_DIR="$work/data" ORVELLA_UI_DIR="$root/usr/share/orvella/ui" ORVELLA_PORT=0 \
  ASAN_OPTIONS=detect_leaks=0 "$root/usr/bin/orvella-server" >"$work/out.log" 2>"$work/err.log" &
pid=$!
port=""
for _ in $(seq 1 300); do
  port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/out.log")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/err.log"; fail "the unpacked service did not start"; }
  sleep 0.1
done
[ -n "$port" ] || fail "the unpacked service did not say where it listens"
curl -fsS "http://127.0.0.1:$port/readyz" | grep -q ready || fail "/readyz"
curl -fsS "http://127.0.0.1:$port/" | grep -qi "<html" || fail "the web UI is not served from the package"
[ -f "$work/data/orvella.db" ] || fail "no database in the data folder"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { cat "$work/err.log"; fail "SIGTERM: exit status $status"; }

# --- the desktop package, when the host is part of this build
desktop_deb=$(ls "$work"/out/orvella-desktop_*.deb 2>/dev/null || true)
if [ -n "$desktop_deb" ]; then
  grep -q libwebkit2gtk-4.1 <<<"$(field "$desktop_deb" Depends)" || fail "desktop Depends lacks WebKitGTK"
  dcontents=$(dpkg-deb -c "$desktop_deb" | awk '{print $6}')
  for f in ./usr/bin/orvella ./usr/share/applications/com.ardentwerk.orvella.desktop \
           ./usr/share/metainfo/com.ardentwerk.orvella.metainfo.xml; do
    grep -qx "$f" <<<"$dcontents" || fail "orvella-desktop lacks $f"
  done
  for size in 16 32 48 128 256 512; do
    grep -qx "./usr/share/icons/hicolor/${size}x${size}/apps/com.ardentwerk.orvella.png" <<<"$dcontents" ||
      fail "orvella-desktop lacks the ${size}px icon"
  done
  droot="$work/droot"
  dpkg-deb -x "$desktop_deb" "$droot"
  desktop-file-validate "$droot/usr/share/applications/com.ardentwerk.orvella.desktop" || fail ".desktop file"
  appstreamcli validate --no-net --pedantic "$droot/usr/share/metainfo/com.ardentwerk.orvella.metainfo.xml" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log"; fail "AppStream metadata"; }
  file "$droot/usr/share/icons/hicolor/48x48/apps/com.ardentwerk.orvella.png" | grep -q "48 x 48" || fail "icon size"
else
  echo "no desktop package in this build (the host is not built): only the server package was checked"
fi
echo "packages OK: $(basename "$server_deb")${desktop_deb:+ $(basename "$desktop_deb")}"
