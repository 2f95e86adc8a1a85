#!/usr/bin/env bash
# Builds the web UI into ui/dist, installing its npm dependencies first when they are missing or stale.
# The new build is swapped in whole, so a server serving ui/dist never sees a half-written folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/ui"
"$root/scripts/ui-deps.sh"
next=$(mktemp -d "$root/ui/.dist-next.XXXXXX")
trap 'rm -rf "$next"' EXIT
npx vite build --logLevel warn --outDir "$next" --emptyOutDir
chmod 755 "$next"
old="$root/ui/.dist-old.$$"
[ -d dist ] && mv dist "$old"
mv "$next" dist
rm -rf "$old"
