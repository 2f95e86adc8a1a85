#!/usr/bin/env bash
# Builds the web UI into ui/dist, installing its npm dependencies first when they are missing or stale.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/ui"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "Installing UI dependencies (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
fi
npm run --silent build -- --logLevel warn
