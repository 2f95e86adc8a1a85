/*
 * Brings the database schema up to date by running numbered SQL steps in order and noting each
 * finished one in schema_migrations. Everything works from a single list of steps: migrate applies
 * those not yet noted, latestSchemaVersion reads the last number, and sqliteMigrationScripts hands
 * out the SQLite texts up to a given version. A step's script and its note are written together,
 * so a run that stops halfway is taken up again at the first step without a note. On PostgreSQL an
 * advisory lock keeps several server instances from applying the same step at once.
 */
#include "store/migrations.hpp"

#include <string>

#include <vector>

#include "store/revision_sql.hpp"
#include "store/rollup_sql.hpp"
#include "util/clock.hpp"

namespace orvella::store {

namespace {

// One step of the schema's history. The version alone decides whether a step has run: neither the
// name nor the text is compared with what a database has already applied, so an edit to an old
// step goes unnoticed there and reaches only databases that have yet to run it. Such an edit would
// leave two databases with the same version but different tables.
struct Migration {
  // The key in schema_migrations. Renumbering a step that has been applied makes it look new, and
  // its CREATE TABLE would then meet tables that already exist. Numbers must rise through the
  // list, because the last element is taken as the latest version.
  int version;
  // Stored beside the version to tell a reader of the table what the step was; no code here reads
  // it back.
  const char* name;
  // Run on SQLite in every case, and on PostgreSQL when postgresSql is empty. It is a std::string
  // and not a literal pointer because some steps get their text from functions, such as
  // rollup_sql::migration.
  std::string sql;  // the dialect both engines share: TEXT ids, BIGINT UTC milliseconds, INTEGER booleans
  // Replaces sql on PostgreSQL and is not run in addition to it, so it has to hold the whole step.
  // Step 7 shows this: both texts create time_entry_counts and fill it from the existing entries,
  // and only the triggers differ. SQLite counts row by row, while PostgreSQL groups a statement's
  // rows: 500 entries inserted for one member add 500 to the counter in one update. The grouped
  // inserts are ordered by workspace and user, so that concurrent statements take the counter rows
  // in the same order. The empty default lets the other steps leave this field out.
  std::string postgresSql = {};  // only where the engines cannot share one text (triggers)
};

// Append only: a released migration never changes.
const std::vector<Migration>& migrations() {
  // Built on the first call and kept for the life of the process, so the references handed out
  // stay valid. Several rules that callers rely on live in these scripts as unique indexes: one
  // running entry per user (end_time IS NULL), one pending invitation per workspace and address,
  // one link per entry and instance. The goals index turns NULL into '' or 0 through COALESCE,
  // because a unique index treats NULLs as different and would let two goals without a project
  // stand side by side. It also makes a goal with billable NULL clash with one where it is 0.
  static const std::vector<Migration> list = {
      {1, "accounts and workspaces", R"SQL(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0,
  consent_analytics INTEGER NOT NULL DEFAULT 0,
  consent_ads INTEGER NOT NULL DEFAULT 0,
  consent_at BIGINT,
  created_at BIGINT NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  last_seen_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE password_resets (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  used_at BIGINT
);
CREATE INDEX password_resets_user ON password_resets(user_id);
CREATE TABLE workspaces (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  description TEXT,
  currency TEXT NOT NULL DEFAULT 'CZK',
  personal_user_id TEXT UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL
);
CREATE TABLE workspace_members (
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('owner', 'admin', 'member', 'viewer')),
  joined_at BIGINT NOT NULL,
  PRIMARY KEY (workspace_id, user_id)
);
CREATE INDEX workspace_members_user ON workspace_members(user_id);
CREATE TABLE feature_flags (
  id TEXT PRIMARY KEY,
  flag_key TEXT NOT NULL UNIQUE,
  description TEXT,
  enabled INTEGER NOT NULL DEFAULT 0,
  rollout_percentage INTEGER NOT NULL DEFAULT 100 CHECK (rollout_percentage BETWEEN 0 AND 100),
  updated_at BIGINT NOT NULL
);
CREATE TABLE feature_flag_overrides (
  id TEXT PRIMARY KEY,
  flag_id TEXT NOT NULL REFERENCES feature_flags(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  workspace_id TEXT REFERENCES workspaces(id) ON DELETE CASCADE,
  enabled INTEGER NOT NULL,
  created_at BIGINT NOT NULL,
  CHECK ((user_id IS NULL AND workspace_id IS NOT NULL) OR (user_id IS NOT NULL AND workspace_id IS NULL))
);
CREATE UNIQUE INDEX feature_flag_overrides_user ON feature_flag_overrides(flag_id, user_id) WHERE user_id IS NOT NULL;
CREATE UNIQUE INDEX feature_flag_overrides_workspace ON feature_flag_overrides(flag_id, workspace_id) WHERE workspace_id IS NOT NULL;
)SQL"},
      {2, "tracking, organisation, rates and goals", R"SQL(
CREATE TABLE clients (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  color TEXT NOT NULL,
  description TEXT,
  currency TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  UNIQUE (workspace_id, name_key)
);
CREATE TABLE projects (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  client_id TEXT REFERENCES clients(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  color TEXT NOT NULL,
  description TEXT,
  currency TEXT NOT NULL,
  archived INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  UNIQUE (workspace_id, name_key)
);
CREATE INDEX projects_client ON projects(client_id);
CREATE TABLE tags (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  color TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  UNIQUE (workspace_id, name_key)
);
CREATE TABLE time_entries (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  description TEXT,
  project_id TEXT REFERENCES projects(id) ON DELETE SET NULL,
  billable INTEGER NOT NULL DEFAULT 1,
  start_time BIGINT NOT NULL,
  end_time BIGINT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  CHECK (end_time IS NULL OR end_time >= start_time)
);
CREATE UNIQUE INDEX time_entries_one_running ON time_entries(user_id) WHERE end_time IS NULL;
CREATE INDEX time_entries_workspace_start ON time_entries(workspace_id, start_time);
CREATE INDEX time_entries_workspace_user_start ON time_entries(workspace_id, user_id, start_time);
CREATE INDEX time_entries_project_start ON time_entries(project_id, start_time);
CREATE TABLE time_entry_tags (
  entry_id TEXT NOT NULL REFERENCES time_entries(id) ON DELETE CASCADE,
  tag_id TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY (entry_id, tag_id)
);
CREATE INDEX time_entry_tags_tag ON time_entry_tags(tag_id);
CREATE TABLE scheduled_entries (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  description TEXT,
  project_id TEXT REFERENCES projects(id) ON DELETE SET NULL,
  start_time BIGINT NOT NULL,
  end_time BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  CHECK (end_time > start_time)
);
CREATE INDEX scheduled_entries_workspace_user_start ON scheduled_entries(workspace_id, user_id, start_time);
CREATE TABLE rates (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  scope TEXT NOT NULL CHECK (scope IN ('workspace', 'client', 'project')),
  client_id TEXT REFERENCES clients(id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects(id) ON DELETE CASCADE,
  tag_id TEXT REFERENCES tags(id) ON DELETE CASCADE,
  rate BIGINT NOT NULL CHECK (rate >= 0),
  effective_from TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX rates_workspace ON rates(workspace_id);
CREATE TABLE goals (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  type TEXT NOT NULL CHECK (type IN ('daily', 'weekly')),
  target_seconds BIGINT NOT NULL CHECK (target_seconds > 0),
  project_id TEXT REFERENCES projects(id) ON DELETE CASCADE,
  tag_id TEXT REFERENCES tags(id) ON DELETE CASCADE,
  billable INTEGER,
  active INTEGER NOT NULL DEFAULT 1,
  created_at BIGINT NOT NULL
);
CREATE INDEX goals_workspace_user ON goals(workspace_id, user_id);
)SQL"},
      {3, "one goal per type and scope", R"SQL(
CREATE UNIQUE INDEX goals_one_per_scope ON goals(workspace_id, user_id, type, COALESCE(project_id, ''), COALESCE(tag_id, ''), COALESCE(billable, 0));
)SQL"},
      {4, "invitations and bug reports", R"SQL(
CREATE TABLE invitations (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('admin', 'member', 'viewer')),
  token_hash TEXT NOT NULL UNIQUE,
  invited_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  inviter_name TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'accepted', 'declined', 'cancelled')),
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  answered_at BIGINT
);
CREATE INDEX invitations_workspace_status ON invitations(workspace_id, status);
CREATE UNIQUE INDEX invitations_one_pending ON invitations(workspace_id, email_key) WHERE status = 'pending';
CREATE TABLE bug_reports (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  description TEXT NOT NULL,
  page_url TEXT,
  clarity_session_url TEXT,
  created_at BIGINT NOT NULL
);
CREATE INDEX bug_reports_created ON bug_reports(created_at);
)SQL"},
      {5, "time entry links", R"SQL(
CREATE TABLE time_entry_links (
  id TEXT PRIMARY KEY,
  entry_id TEXT NOT NULL REFERENCES time_entries(id) ON DELETE CASCADE,
  instance_id TEXT,
  integration_id TEXT NOT NULL,
  link_type TEXT NOT NULL DEFAULT 'issue' CHECK (link_type IN ('issue', 'project')),
  external_issue_id TEXT NOT NULL,
  external_issue_key TEXT NOT NULL,
  external_issue_title TEXT,
  external_issue_url TEXT NOT NULL,
  external_project_name TEXT,
  activity_id BIGINT,
  pushed_at BIGINT,
  push_error TEXT,
  created_at BIGINT NOT NULL
);
CREATE INDEX time_entry_links_entry ON time_entry_links(entry_id);
CREATE UNIQUE INDEX time_entry_links_one_per_instance ON time_entry_links(entry_id, instance_id) WHERE instance_id IS NOT NULL;
)SQL"},
      {6, "PDF export tokens", R"SQL(
CREATE TABLE pdf_export_tokens (
  token_hash TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  entry_ids TEXT NOT NULL,
  date_from TEXT NOT NULL,
  date_to TEXT NOT NULL,
  time_zone TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  used_at BIGINT,
  created_at BIGINT NOT NULL
);
CREATE INDEX pdf_export_tokens_expires ON pdf_export_tokens(expires_at);
)SQL"},
      {7, "entry counts per member", R"SQL(
CREATE TABLE time_entry_counts (
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  entries BIGINT NOT NULL,
  PRIMARY KEY (workspace_id, user_id)
);
INSERT INTO time_entry_counts (workspace_id, user_id, entries)
  SELECT workspace_id, user_id, COUNT(*) FROM time_entries GROUP BY workspace_id, user_id;
CREATE TRIGGER time_entries_count_insert AFTER INSERT ON time_entries BEGIN
  INSERT INTO time_entry_counts (workspace_id, user_id, entries) VALUES (NEW.workspace_id, NEW.user_id, 1)
    ON CONFLICT (workspace_id, user_id) DO UPDATE SET entries = entries + 1;
END;
CREATE TRIGGER time_entries_count_delete AFTER DELETE ON time_entries BEGIN
  UPDATE time_entry_counts SET entries = entries - 1 WHERE workspace_id = OLD.workspace_id AND user_id = OLD.user_id;
END;
CREATE TRIGGER time_entries_count_move AFTER UPDATE OF workspace_id, user_id ON time_entries
  WHEN OLD.workspace_id <> NEW.workspace_id OR OLD.user_id <> NEW.user_id BEGIN
  UPDATE time_entry_counts SET entries = entries - 1 WHERE workspace_id = OLD.workspace_id AND user_id = OLD.user_id;
  INSERT INTO time_entry_counts (workspace_id, user_id, entries) VALUES (NEW.workspace_id, NEW.user_id, 1)
    ON CONFLICT (workspace_id, user_id) DO UPDATE SET entries = entries + 1;
END;
)SQL",
       // Statement-level triggers: a bulk insert adds to each member's counter once, instead of updating the
       // same counter row once per entry inside one transaction.
       R"SQL(
CREATE TABLE time_entry_counts (
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  entries BIGINT NOT NULL,
  PRIMARY KEY (workspace_id, user_id)
);
INSERT INTO time_entry_counts (workspace_id, user_id, entries)
  SELECT workspace_id, user_id, COUNT(*) FROM time_entries GROUP BY workspace_id, user_id;
CREATE FUNCTION time_entries_count_add() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO time_entry_counts (workspace_id, user_id, entries)
    SELECT workspace_id, user_id, COUNT(*) FROM added GROUP BY workspace_id, user_id ORDER BY workspace_id, user_id
    ON CONFLICT (workspace_id, user_id) DO UPDATE SET entries = time_entry_counts.entries + EXCLUDED.entries;
  RETURN NULL;
END $$;
CREATE FUNCTION time_entries_count_remove() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE time_entry_counts c SET entries = c.entries - r.n
    FROM (SELECT workspace_id, user_id, COUNT(*) AS n FROM removed GROUP BY workspace_id, user_id) r
    WHERE c.workspace_id = r.workspace_id AND c.user_id = r.user_id;
  RETURN NULL;
END $$;
CREATE FUNCTION time_entries_count_move() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE time_entry_counts c SET entries = c.entries - r.n
    FROM (SELECT o.workspace_id, o.user_id, COUNT(*) AS n FROM removed o JOIN added n USING (id)
          WHERE o.workspace_id <> n.workspace_id OR o.user_id <> n.user_id GROUP BY o.workspace_id, o.user_id) r
    WHERE c.workspace_id = r.workspace_id AND c.user_id = r.user_id;
  INSERT INTO time_entry_counts (workspace_id, user_id, entries)
    SELECT n.workspace_id, n.user_id, COUNT(*) FROM removed o JOIN added n USING (id)
    WHERE o.workspace_id <> n.workspace_id OR o.user_id <> n.user_id
    GROUP BY n.workspace_id, n.user_id ORDER BY n.workspace_id, n.user_id
    ON CONFLICT (workspace_id, user_id) DO UPDATE SET entries = time_entry_counts.entries + EXCLUDED.entries;
  RETURN NULL;
END $$;
CREATE TRIGGER time_entries_count_insert AFTER INSERT ON time_entries
  REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION time_entries_count_add();
CREATE TRIGGER time_entries_count_delete AFTER DELETE ON time_entries
  REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION time_entries_count_remove();
CREATE TRIGGER time_entries_count_move AFTER UPDATE ON time_entries
  REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION time_entries_count_move();
)SQL"},
      // The team page lists a workspace's running timers on every load: without this, finding the few
      // running entries means walking every entry of the workspace.
      {8, "running entries per workspace", R"SQL(
CREATE INDEX time_entries_workspace_running ON time_entries(workspace_id, start_time) WHERE end_time IS NULL;
)SQL"},
      // An address change waits here until the link mailed to the new address is followed.
      {9, "pending e-mail changes", R"SQL(
CREATE TABLE email_changes (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  new_email TEXT NOT NULL,
  new_email_key TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX email_changes_user ON email_changes(user_id);
)SQL"},
      // A user's connections to outside issue trackers. Plain settings are JSON text; the secret ones (API
      // keys) are sealed by the service before they reach the database. The mappings are JSON objects that
      // the integrations service reads and writes whole.
      {10, "integration instances", R"SQL(
CREATE TABLE integration_instances (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  integration_id TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  enabled INTEGER NOT NULL DEFAULT 1,
  settings TEXT NOT NULL DEFAULT '{}',
  sealed_secrets TEXT,
  tag_mappings TEXT NOT NULL DEFAULT '{}',
  project_mappings TEXT NOT NULL DEFAULT '{}',
  activity_mappings TEXT NOT NULL DEFAULT '{}',
  custom_field_mappings TEXT NOT NULL DEFAULT '{}',
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX integration_instances_user ON integration_instances(user_id, created_at);
ALTER TABLE time_entry_links ADD COLUMN external_entry_id TEXT;
)SQL"},
      {11, "throttle events shared by instances", R"SQL(
CREATE TABLE throttle_events (
  scope TEXT NOT NULL,
  key TEXT NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX throttle_events_key ON throttle_events(scope, key, at);
CREATE INDEX throttle_events_at ON throttle_events(at);
)SQL"},
      {12, "time rollups", rollup_sql::migration(Engine::sqlite), rollup_sql::migration(Engine::postgres)},
      // Pages list the newest entries first with the id breaking ties; with the id in the index the first
      // page is read in order and stops at its limit instead of sorting each run of equal start times.
      {13, "entry pages in index order", R"SQL(
CREATE INDEX time_entries_workspace_start_id ON time_entries(workspace_id, start_time, id);
DROP INDEX time_entries_workspace_start;
CREATE INDEX time_entries_workspace_user_start_id ON time_entries(workspace_id, user_id, start_time, id);
DROP INDEX time_entries_workspace_user_start;
)SQL"},
      // The running entries of a workspace in start order, the id breaking ties: with only the page's
      // (workspace, start, id) index delivering that order, SQLite walked every entry of the workspace.
      {14, "running entries in index order", R"SQL(
CREATE INDEX time_entries_workspace_running_id ON time_entries(workspace_id, start_time, id) WHERE end_time IS NULL;
DROP INDEX time_entries_workspace_running;
)SQL"},
      {15, "entries revision", revision_sql::migration(Engine::sqlite), revision_sql::migration(Engine::postgres)},
      {16, "rollup tag triggers by entry id", rollup_sql::tagTriggersByIdMigration(Engine::sqlite),
       rollup_sql::tagTriggersByIdMigration(Engine::postgres)},
      // Signing up with an address proves nothing about its mailbox; following a link mailed to it does.
      // Accounts from before count as proven only where they accepted an invitation (the invitation's
      // workspace still has them, joined with the invitation's address or at the moment it was accepted);
      // everyone else confirms from a mailed link like a new account. Confirmed address changes leave no
      // trace to go by, so those accounts confirm once too.
      {17, "verified e-mail addresses", R"SQL(
ALTER TABLE users ADD COLUMN email_verified INTEGER NOT NULL DEFAULT 0;
CREATE TABLE email_confirmations (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  email_key TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX email_confirmations_user ON email_confirmations(user_id);
UPDATE users SET email_verified = 1 WHERE EXISTS (
  SELECT 1 FROM invitations i JOIN workspace_members m ON m.workspace_id = i.workspace_id
  WHERE i.status = 'accepted' AND m.user_id = users.id
    AND (i.email_key = users.email_key OR i.answered_at = m.joined_at)
);
)SQL"},
      // An import commits in batches; while one runs, this row says how to find what it wrote, so that a
      // failure, or a crash of the server, takes all of it away again. No keys to the workspace or the user:
      // whatever of theirs is gone has nothing left to take away, and the row goes when it is discarded.
      {18, "unfinished imports", R"SQL(
CREATE TABLE import_runs (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  entries BIGINT NOT NULL,
  projects BIGINT NOT NULL,
  tags BIGINT NOT NULL,
  discarding INTEGER NOT NULL DEFAULT 0,
  started_at BIGINT NOT NULL,
  touched_at BIGINT NOT NULL
);
)SQL"},
  };
  // The order of the steps matters beyond their numbers, since later ones build on earlier ones.
  // Step 10 adds a column to the table of step 5, step 13 replaces two indexes of step 2, step 14
  // replaces the index of step 8, and step 17 reads the invitations of step 4 to decide which
  // addresses count as verified. Where an index is replaced, the new one is created before the old
  // one is dropped. A further step goes after the last with a higher number, 19 after 18.
  return list;
}

}  // namespace

// Takes the last element without searching for the highest number, so it is right only while the
// list is in ascending order and not empty. With the steps above it gives 18.
int latestSchemaVersion() { return migrations().back().version; }

// Gives the SQLite texts of the steps up to and including `version`, in the order they must run: 7
// gives the first seven, 0 gives none, and a number above the latest gives them all. The texts
// neither create schema_migrations nor add rows to it. A database built from them alone therefore
// looks empty to migrate, which would start again at step 1 and run into the existing tables,
// unless the caller records the versions itself.
std::vector<std::string> sqliteMigrationScripts(int version) {
  std::vector<std::string> out;
  // Compares version numbers and not positions, so a gap in the numbering would do no harm here.
  for (const auto& m : migrations())
    if (m.version <= version) out.push_back(m.sql);
  return out;
}

// Can be run on every start: on a database that is up to date it only looks up each version and
// changes nothing. Each step is a write of its own, so progress is kept. If step 13 fails, steps 1
// to 12 stay applied and noted, the error leaves the loop before step 14 is tried, and the next
// run skips ahead to 13. It never goes backwards: versions in the table that this list does not
// know are ignored.
void migrate(Database& db) {
  // The table of applied versions is made in a separate write ahead of the loop, because the first
  // thing each step does is to query it. It cannot be a numbered step itself for the same reason.
  db.write([](Connection& c) {
    // IF NOT EXISTS alone is not enough on PostgreSQL, where two sessions creating the same table
    // at the same moment can still collide. The lock belongs to the transaction and is released
    // when that ends, so there is no unlock call. The number has to be the same here and in the
    // loop, or an instance in one place would not wait for an instance in the other. SQLite has no
    // such function, hence the engine test.
    if (c.engine() == Engine::postgres) c.executeScript("SELECT pg_advisory_xact_lock(4242001)");
    // The primary key on version is a second guard: noting the same step twice fails instead of
    // passing silently.
    c.executeScript("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at BIGINT NOT NULL)");
  });
  // Walks the list from the front, as a step may need the tables of those before it. Every version
  // is looked up separately, not just the highest one, so a step missing in the middle of the
  // table is run as well.
  for (const auto& m : migrations()) {
    // Lock, lookup, script and note share this one write. Split over several writes, the lock
    // would be released in between and another instance could start the same step.
    db.write([&](Connection& c) {
      // The lock makes a second instance wait until the first has finished this step.
      if (c.engine() == Engine::postgres) c.executeScript("SELECT pg_advisory_xact_lock(4242001)");
      // The lookup has to come after the lock. Say two instances start on a database at version
      // 17: the first takes the lock and applies 18, the second waits, then finds 18 noted and
      // leaves. Had both looked before locking, both would have found it missing and run the
      // script. The return leaves only the lambda, so the loop goes on to the next step.
      if (c.queryOne("SELECT version FROM schema_migrations WHERE version = ?", {std::int64_t{m.version}})) return;
      // Picks the text for the engine: step 7 runs postgresSql on PostgreSQL and sql on SQLite,
      // while step 8, which has no separate text, runs sql on both.
      c.executeScript(c.engine() == Engine::postgres && !m.postgresSql.empty() ? m.postgresSql : m.sql);
      // Written last and in the same write as the script, so a version is noted only once its
      // script has gone through. Without this row the next run would repeat the step. The version
      // is widened from int to the 64-bit integer used for bound values, as in the lookup above.
      c.execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
                {std::int64_t{m.version}, std::string(m.name), std::int64_t{nowMs()}});
    });
  }
}

}  // namespace orvella::store
