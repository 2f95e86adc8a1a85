#!/usr/bin/env bash
# Installs the Debian packages a step needs, only those missing.
# Usage: install-deps.sh run|test|bench|host|host-bench|redmine|package
set -euo pipefail
what=${1:-run}

build=(g++ cmake ninja-build ccache pkg-config libboost1.81-dev libsqlite3-dev libpq-dev libsodium-dev
       libcurl4-openssl-dev libcctz-dev tzdata libtcmalloc-minimal4)
# The desktop host (GTK 3, WebKitGTK 4.1, libsecret, brotli, Xlib) and what its tests drive it with.
host=(libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libbrotli-dev libx11-dev
      libarchive-dev)
host_test=(xvfb xauth dbus-x11 xdotool imagemagick curl iproute2)
# What the running service itself uses: Chromium renders the PDF reports.
serve=(chromium)
case "$what" in
  run)   pkgs=("${build[@]}" "${serve[@]}") ;;
  host)  pkgs=("${build[@]}" "${host[@]}") ;;
  test)  pkgs=("${build[@]}" "${serve[@]}" googletest libgtest-dev libfaketime postgresql-15 postgresql-client-15 poppler-utils
               clang libclang-rt-14-dev
               "${host[@]}" "${host_test[@]}"
               python3-prometheus-client sqlite3
               dpkg-dev systemd appstream desktop-file-utils) ;;
  # Debian packages of a release build (make package): the desktop host too, and dpkg-shlibdeps.
  package) pkgs=("${build[@]}" "${host[@]}" dpkg-dev) ;;
  bench) pkgs=("${build[@]}" wrk sqlite3 jq curl postgresql-15 postgresql-client-15) ;;
  # The desktop bench (bench/desktop.sh): the host, what drives it, and Chromium to compare with.
  host-bench) pkgs=("${build[@]}" "${host[@]}" "${host_test[@]}" chromium jq) ;;
  # The throw-away Redmine the tracker tests push to (scripts/redmine-test.sh), served by Thin from SQLite.
  redmine) pkgs=(redmine redmine-sqlite thin curl) ;;
  *) echo "usage: $0 run|test|bench|host|host-bench|redmine|package" >&2; exit 2 ;;
esac

# The web UI is built with Node; Debian's packages serve when the machine has no node of its own.
if [ "$what" != bench ] && [ "$what" != redmine ] && ! command -v node >/dev/null; then pkgs+=(nodejs npm); fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
if [ "$what" = redmine ]; then
  # Without answers the package asks which database its own instance uses; SQLite keeps it self-contained.
  $SUDO debconf-set-selections <<'EOF'
redmine redmine/current-instances string default
redmine redmine/instances/default/dbconfig-install boolean true
redmine redmine/instances/default/database-type select sqlite3
redmine redmine/instances/default/db/basepath string /var/lib/dbconfig-common/sqlite3/redmine/instances/default
redmine redmine/instances/default/db/dbname string redmine_default
redmine redmine/instances/default/default-language select en
EOF
fi
$SUDO apt-get update -qq
# The service must not pull in the packaged PostgreSQL service: tests run their own throw-away cluster.
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
