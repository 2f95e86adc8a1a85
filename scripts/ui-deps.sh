#!/usr/bin/env bash
# Installs the web UI's npm packages (npm ci against the committed lock file) when they are missing or were
# installed from another lock file. The lock file's hash, not its timestamp, decides: a fresh checkout or a
# second worktree has new timestamps on the same lock. A node_modules that is a link to another checkout's
# install is never reinstalled from here: npm ci would empty the shared folder under everyone using it.
set -euo pipefail
ui=$(cd "$(dirname "$0")/../ui" && pwd)
cd "$ui"
want=$(sha256sum package-lock.json | cut -d' ' -f1)
have=$(cat node_modules/.orvella-lock-hash 2>/dev/null || true)
[ "$want" = "$have" ] && exit 0
if [ -L node_modules ]; then
  echo "ui/node_modules links to another install made from a different lock file; not reinstalling through the link" >&2
  exit 0
fi
echo "Installing UI dependencies (npm ci)"
npm ci --no-audit --no-fund --loglevel=error
echo "$want" >node_modules/.orvella-lock-hash
