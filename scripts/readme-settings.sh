#!/usr/bin/env bash
# The README's list of settings is `orvella-server --help`'s, copied in by this script.
#   scripts/readme-settings.sh <orvella-server>          write the list into README.md
#   scripts/readme-settings.sh --check <orvella-server>  fail when README.md lists something else (ctest runs this)
set -euo pipefail
check=0
if [[ ${1:-} == --check ]]; then check=1; shift; fi
server=${1:?usage: $0 [--check] <orvella-server>}
readme=$(cd "$(dirname "$0")/.." && pwd)/README.md

# --help ends with the list, after the line that introduces it and a blank line.
list=$("$server" --help | awk 'listing { print; next } /^Settings come from/ { intro = 1; next } intro && /^$/ { listing = 1 }')
[[ -n $list ]] || { echo "no settings found in $server --help" >&2; exit 1; }

# README.md with its first fenced block under "## Configuration" replaced by the list.
rewritten=$(LIST="$list" awk '
  /^## / { inSection = ($0 == "## Configuration") }
  inSection && !done && /^```/ {
    if (!inFence) { inFence = 1; print; print ENVIRON["LIST"]; next }
    inFence = 0; done = 1
  }
  inFence { next }
  { print }
  END { if (!done) exit 1 }
' "$readme") || { echo "README.md has no fenced block under ## Configuration" >&2; exit 1; }

if ((check)); then
  if ! diff -u --label README.md --label "orvella-server --help" "$readme" <(printf '%s\n' "$rewritten"); then
    echo "README.md's settings differ from --help; run: scripts/readme-settings.sh $server" >&2
    exit 1
  fi
else
  printf '%s\n' "$rewritten" >"$readme"
fi
