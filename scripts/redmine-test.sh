#!/usr/bin/env bash
# A throw-away Redmine (Debian's package, SQLite, Thin on loopback) for the tracker tests. Usage:
#   redmine-test.sh start DIR PORT   fresh instance in DIR, seeded; prints its URL, writes DIR/seed.json
#   redmine-test.sh reset DIR        back to the seeded database, restarted on the same port
#   redmine-test.sh stop DIR         stops the server and removes DIR
# The API keys of the seeded users come from REDMINE_ADMIN_KEY and REDMINE_USER_KEY (random when unset);
# seed.json names them with every seeded id, so tests never hard-code one. The migrated and the seeded
# database are kept in ORVELLA_REDMINE_CACHE (default /var/cache/orvella-test) for later runs: a start
# from them only boots the server.
set -euo pipefail
cmd=${1:-} dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start DIR PORT | reset DIR | stop DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
app=/usr/share/redmine
cache=${ORVELLA_REDMINE_CACHE:-/var/cache/orvella-test}

# Debian's Redmine keeps each instance under /var/lib/redmine/NAME; ours is a link there to DIR. The name
# comes from DIR so that several test runs on one machine never share an instance.
instance_name() { echo "orvella-test-$(printf '%s' "$(realpath -m "$1")" | sha1sum | cut -c1-12)"; }

in_app() {
  (cd "$app" && REDMINE_INSTANCE=$(instance_name "$dir") RAILS_ENV=production REDMINE_LANG=en "$@")
}

stop_server() {
  local pidfile=$dir/tmp/server.pid pid
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  if kill "$pid" 2>/dev/null; then
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

start_server() {
  local port=$1 key
  key=$(sed -n 's/.*"adminKey": *"\([^"]*\)".*/\1/p' "$dir/seed.json")
  # Launched directly, so that the PID Thin writes is the server's own.
  cd "$app"
  REDMINE_INSTANCE=$(instance_name "$dir") RAILS_ENV=production \
    ruby bin/rails server -e production -b 127.0.0.1 -p "$port" -P "$dir/tmp/server.pid" \
    >"$dir/log/server.out" 2>&1 &
  local launched=$!
  cd - >/dev/null
  for _ in $(seq 600); do
    if curl -fsS -o /dev/null -H "X-Redmine-API-Key: $key" "http://127.0.0.1:$port/users/current.json" 2>/dev/null; then
      echo "http://127.0.0.1:$port"
      return 0
    fi
    if ! kill -0 "$launched" 2>/dev/null; then
      echo "Redmine exited while starting:" >&2; tail -n 30 "$dir/log/server.out" >&2; return 1
    fi
    sleep 0.1
  done
  echo "Redmine did not answer on port $port within 60 s:" >&2; tail -n 30 "$dir/log/server.out" >&2
  stop_server
  return 1
}

case "$cmd" in
  start)
    port=${3:?usage: $0 start DIR PORT}
    "$root/scripts/install-deps.sh" redmine
    # A first install can write the bundle's lock file before any database is configured; without sqlite3
    # in it Rails cannot load the adapter.
    if ! grep -q '^    sqlite3 ' /var/lib/redmine/Gemfile.lock 2>/dev/null; then
      rm -f /var/lib/redmine/Gemfile.lock
      (cd /var/lib/redmine && bundle install --local --quiet)
    fi
    [ -f "$dir/tmp/server.pid" ] && stop_server
    rm -rf "$dir"
    mkdir -p "$dir"/{config,db,log,files,tmp/pids,tmp/cache,plugin_assets,public/plugin_assets}
    dir=$(realpath "$dir")
    name=$(instance_name "$dir")
    ln -sfn "$dir" "/var/lib/redmine/$name"
    cat >"$dir/config/database.yml" <<EOF
production:
  adapter: sqlite3
  database: $dir/db/redmine.sqlite3
  timeout: 5000
EOF
    head -c 48 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/config/secret_key.txt"
    echo "$port" >"$dir/port"

    # Migrating, loading the default data and seeding take most of the time and give the same database for
    # one version of the package, one seed script and one pair of keys: each stage is kept once made.
    version=$(dpkg-query -W -f='${Version}' redmine)
    migrated=$cache/redmine-$version.sqlite3
    seeded=$cache/redmine-$version-$( (cat "$root/scripts/redmine-seed.rb"; echo "${REDMINE_ADMIN_KEY:-}:${REDMINE_USER_KEY:-}") | sha1sum | cut -c1-12)
    mkdir -p "$cache"
    if [ -f "$seeded.sqlite3" ] && [ -f "$seeded.json" ]; then
      cp "$seeded.sqlite3" "$dir/db/redmine.sqlite3"
    else
      if [ -f "$migrated" ]; then
        cp "$migrated" "$dir/db/redmine.sqlite3"
      else
        in_app bundle exec rake db:migrate >"$dir/log/migrate.out" 2>&1 \
          || { echo "Redmine's migration failed:" >&2; tail -n 30 "$dir/log/migrate.out" >&2; exit 1; }
        # The default data must load in a process of its own: after the migration in the same process it
        # fails on the new columns, and rake still exits 0. Its output is the only sign of success.
        in_app bundle exec rake redmine:load_default_data >"$dir/log/default-data.out" 2>&1 || true
        grep -q "Default configuration data loaded" "$dir/log/default-data.out" \
          || { echo "Redmine's default data did not load:" >&2; tail -n 30 "$dir/log/default-data.out" >&2; exit 1; }
        cp "$dir/db/redmine.sqlite3" "$migrated.tmp.$$" && mv "$migrated.tmp.$$" "$migrated"
      fi
      random_key() { head -c 20 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
      ORVELLA_REDMINE_ADMIN_KEY=${REDMINE_ADMIN_KEY:-$(random_key)} \
      ORVELLA_REDMINE_USER_KEY=${REDMINE_USER_KEY:-$(random_key)} \
      ORVELLA_REDMINE_SEED_OUT="$dir/seed.json" \
        in_app bundle exec rails runner "$root/scripts/redmine-seed.rb" >"$dir/log/seed.out" 2>&1 \
        || { echo "Seeding Redmine failed:" >&2; tail -n 30 "$dir/log/seed.out" >&2; exit 1; }
      cp "$dir/seed.json" "$seeded.json.tmp.$$" && mv "$seeded.json.tmp.$$" "$seeded.json"
      cp "$dir/db/redmine.sqlite3" "$seeded.sqlite3.tmp.$$" && mv "$seeded.sqlite3.tmp.$$" "$seeded.sqlite3"
    fi
    # The seed's ids and keys, with this run's address.
    { echo "{"; echo "  \"url\": \"http://127.0.0.1:$port\","; sed '1d' "$seeded.json"; } >"$dir/seed.json"
    cp "$dir/db/redmine.sqlite3" "$dir/db/seeded.sqlite3"
    start_server "$port"
    ;;
  reset)
    dir=$(realpath "$dir")
    [ -f "$dir/db/seeded.sqlite3" ] || { echo "no seeded Redmine in $dir" >&2; exit 1; }
    stop_server
    cp "$dir/db/seeded.sqlite3" "$dir/db/redmine.sqlite3"
    rm -f "$dir/db/redmine.sqlite3-journal"
    rm -rf "$dir/tmp/cache"/*
    start_server "$(cat "$dir/port")"
    ;;
  stop)
    [ -d "$dir" ] || exit 0
    dir=$(realpath "$dir")
    stop_server
    rm -f "/var/lib/redmine/$(instance_name "$dir")"
    rm -rf "$dir"
    ;;
  *) echo "usage: $0 start DIR PORT | reset DIR | stop DIR" >&2; exit 2 ;;
esac
