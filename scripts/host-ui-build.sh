#!/usr/bin/env bash
# Builds the web UI for the desktop host into build/ui-desktop (or $1). The desktop build talks to the
# service at ORVELLA_DESKTOP_API_BASE (default http://127.0.0.1:8787): inside the host the pages live at
# app://localhost, so an empty apiBase would send API calls to the app scheme. The host embeds this folder
# when it is built (cmake -DORVELLA_HOST_UI_DIR=… to use another one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/ui-desktop}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
cd "$root/ui"
"$root/scripts/ui-deps.sh"
mkdir -p "$(dirname "$out")"
next=$(mktemp -d "$(dirname "$out")/.ui-desktop-next.XXXXXX")
trap 'rm -rf "$next" "$next.err"' EXIT
# Vite refuses to build while another build of the same project runs (other builds share this tree):
# wait for it rather than fail.
for attempt in $(seq 60); do
  if ORVELLA_API_BASE=${ORVELLA_DESKTOP_API_BASE:-http://127.0.0.1:8787} \
    npx vite build --logLevel warn --outDir "$next" --emptyOutDir 2>"$next.err"; then
    break
  fi
  if ! grep -q "Found another Vite build process" "$next.err" || [ "$attempt" = 60 ]; then
    cat "$next.err" >&2
    rm -f "$next.err"
    exit 1
  fi
  sleep 5
done
cat "$next.err" >&2
rm -f "$next.err"
chmod 755 "$next"
old="$out.old.$$"
[ -d "$out" ] && mv "$out" "$old"
mv "$next" "$out"
rm -rf "$old"
