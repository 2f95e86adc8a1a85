#!/usr/bin/env bash
# `make run` with a display: the service in the background and the desktop app in front; Ctrl-C, or
# quitting the app from its tray, stops both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./scripts/install-deps.sh host
./scripts/host-ui-build.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orvella
./build/release/server/orvella-server &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT INT TERM
./build/release/host/orvella || true
