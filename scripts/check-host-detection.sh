#!/usr/bin/env bash
# A build folder configured while the desktop app's packages were missing must build the desktop app once
# they are installed: configures a scratch folder twice, first with pkg-config finding nothing, then as is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d /tmp/orvella-host-detect.XXXXXX)
trap 'rm -rf "$dir"' EXIT
# A pkg-config that knows every package but WebKitGTK stands for a machine without the desktop packages.
cat >"$dir/pkg-config-without-webkit" <<'SH'
#!/bin/sh
case " $* " in *webkit2gtk*) exit 1 ;; esac
exec /usr/bin/pkg-config "$@"
SH
chmod +x "$dir/pkg-config-without-webkit"
configure() { cmake -S "$root" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF "$@" \
  >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; exit 1; }; }
has_host() { ninja -C "$dir/build" -t targets all 2>/dev/null | grep -q '^host/orvella:'; }
configure -DPKG_CONFIG_EXECUTABLE="$dir/pkg-config-without-webkit"
if has_host; then echo "the desktop app was configured although its packages looked missing" >&2; exit 1; fi
configure -DPKG_CONFIG_EXECUTABLE=/usr/bin/pkg-config
if ! has_host; then echo "the desktop app was not configured once its packages were found" >&2; exit 1; fi
# A folder configured when the choice was a cached ON/OFF option: OFF from that time no longer sticks.
sed -i 's/^ORVELLA_HOST:STRING=.*/ORVELLA_HOST:BOOL=OFF/' "$dir/build/CMakeCache.txt"
configure
if ! has_host; then echo "a cached OFF from an older build folder kept the desktop app out" >&2; exit 1; fi
echo "the desktop app follows what is installed"
