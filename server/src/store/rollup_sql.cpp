#include "store/rollup_sql.hpp"

#include "model/instant_bounds.hpp"
#include "store/span_sql.hpp"

namespace orvella::store::rollup_sql {

namespace {

const std::string kEnd = std::to_string(domain::kInstantsEndMs);
const std::string kDay = std::to_string(kDayMs);
const std::string kBlock = std::to_string(kBlockMs);
const std::string kHour = std::to_string(kHourMs);

std::string hourColumns(const char* prefix) {
  std::string s;
  for (int h = 0; h < 24; ++h) s += std::string(", ") + prefix + std::to_string(h);
  return s;
}

const std::string kColumns =
    "workspace_id, kind, level, bucket, dim, billable, seconds, entries, finished" + hourColumns("h") + hourColumns("n");

// The rated-tag mask of entry e: the sum of the bits of its tags that the workspace rolls up as rated.
const std::string kMask =
    "(SELECT CAST(COALESCE(SUM(rt.bit), 0) AS BIGINT) FROM time_entry_tags rx JOIN rollup_rated_tags rt "
    "ON rt.workspace_id = e.workspace_id AND rt.tag_id = rx.tag_id WHERE rx.entry_id = e.id)";

std::string bitOf(const std::string& tag) {
  return "(SELECT rt.bit FROM rollup_rated_tags rt WHERE rt.workspace_id = e.workspace_id AND rt.tag_id = " + tag +
         ")";
}

std::string maskedContributions(char kind, const std::string& source, const std::string& where, const std::string& mask) {
  std::string seconds = "CASE WHEN e.end_time IS NULL THEN 0 ELSE " + clampedSpanMs("e.") + " / 1000 END";
  std::string tail = ", e.billable AS billable, e.start_time AS st, " + seconds +
                     " AS sec, CASE WHEN e.end_time IS NULL THEN 0 ELSE 1 END AS fin";
  switch (kind) {
    case 'p':
      return "SELECT e.workspace_id AS ws, 'p' AS kind, COALESCE(e.project_id, '') AS dim" + tail + " FROM " + source +
             " WHERE " + where;
    case 'u':
      return "SELECT e.workspace_id AS ws, 'u' AS kind, e.user_id AS dim" + tail + " FROM " + source + " WHERE " + where;
    case 't':
      return "SELECT e.workspace_id AS ws, 't' AS kind, x.tag_id AS dim" + tail + " FROM " + source +
             " JOIN time_entry_tags x ON x.entry_id = e.id WHERE " + where;
    default:
      return "SELECT e.workspace_id AS ws, 'r' AS kind, e.project_id || '|' || CAST(" + mask + " AS TEXT) AS dim" +
             tail + " FROM " + source + " WHERE (" + where + ") AND e.billable = 1 AND e.project_id IS NOT NULL AND " +
             mask + " > 0";
  }
}


// Adds the rows to the rollups, summing into those that exist.
std::string upsert(const std::string& rows) {
  std::string set = "seconds = time_rollups.seconds + excluded.seconds, entries = time_rollups.entries + "
                    "excluded.entries, finished = time_rollups.finished + excluded.finished";
  for (const char* p : {"h", "n"})
    for (int h = 0; h < 24; ++h) {
      auto c = p + std::to_string(h);
      set += ", " + c + " = time_rollups." + c + " + excluded." + c;
    }
  return "INSERT INTO time_rollups (" + kColumns + ") " + rows +
         " ON CONFLICT (workspace_id, kind, level, bucket, dim, billable) DO UPDATE SET " + set;
}

// An entry's time moves, so rows it leaves empty go: edits would otherwise leave a trail of zeros.
std::string dropEmpty(const std::string& ref) {
  std::string out;
  for (const auto& [level, width] : {std::pair{"0", kDay}, std::pair{"1", kBlock}})
    out += "DELETE FROM time_rollups WHERE workspace_id = " + ref + ".workspace_id AND kind IN ('p', 'u', 't', 'r') "
           "AND level = " + level + " AND bucket = " + ref + ".start_time / " + width + " AND entries = 0;\n";
  return out;
}

// The entry as a one-row table, for triggers: NEW or OLD.
std::string rowOf(const std::string& ref) {
  return "(SELECT " + ref + ".id AS id, " + ref + ".workspace_id AS workspace_id, " + ref + ".user_id AS user_id, " +
         ref + ".project_id AS project_id, " + ref + ".billable AS billable, " + ref + ".start_time AS start_time, " +
         ref + ".end_time AS end_time) e";
}

std::string entryContributions(const std::string& ref, int sign) {
  std::string row = rowOf(ref), out;
  for (char k : {'p', 'u', 't', 'r'}) out += upsert(rollupRows(contributions(k, row, "1 = 1"), sign)) + ";\n";
  return out;
}

// A tag comes or goes on an entry (`ref` is the time_entry_tags row): its own time, and the entry's move
// between rated-tag masks when the tag is a rated one. `before` is how the mask was before the change.
std::string tagChange(const std::string& ref, int sign, const std::string& before) {
  std::string entry = "time_entries e", where = "e.id = " + ref + ".entry_id";
  std::string tagTime =
      "SELECT e.workspace_id AS ws, 't' AS kind, " + ref + ".tag_id AS dim, e.billable AS billable, "
      "e.start_time AS st, CASE WHEN e.end_time IS NULL THEN 0 ELSE " + clampedSpanMs("e.") + " / 1000 END AS sec, "
      "CASE WHEN e.end_time IS NULL THEN 0 ELSE 1 END AS fin FROM " + entry + " WHERE " + where;
  std::string rated = where + " AND " + bitOf(ref + ".tag_id") + " IS NOT NULL";
  auto masked = [&](const std::string& mask) {
    return "SELECT e.workspace_id AS ws, 'r' AS kind, e.project_id || '|' || CAST(" + mask +
           " AS TEXT) AS dim, e.billable AS billable, e.start_time AS st, CASE WHEN e.end_time IS NULL THEN 0 ELSE " +
           clampedSpanMs("e.") + " / 1000 END AS sec, CASE WHEN e.end_time IS NULL THEN 0 ELSE 1 END AS fin FROM " +
           entry + " WHERE " + rated + " AND e.billable = 1 AND e.project_id IS NOT NULL AND " + mask + " > 0";
  };
  std::string out = upsert(rollupRows(tagTime, sign)) + ";\n";
  out += upsert(rollupRows(masked(before), -1)) + ";\n";
  out += upsert(rollupRows(masked(kMask), +1)) + ";\n";
  return out;
}

std::string entryDropEmpty(const std::string& tagRef) {
  std::string out;
  for (const auto& [level, width] : {std::pair{"0", kDay}, std::pair{"1", kBlock}})
    out += "DELETE FROM time_rollups WHERE workspace_id = (SELECT workspace_id FROM time_entries WHERE id = " + tagRef +
           ".entry_id) AND kind IN ('t', 'r') AND level = " + level +
           " AND bucket = (SELECT start_time / " + width + " FROM time_entries WHERE id = " + tagRef +
           ".entry_id) AND entries = 0;\n";
  return out;
}

// A tag gets its first rate: it joins the rated tags (while bits last) and the 'r' rows are counted again.
std::string ratedTagAdded(const std::string& ref) {
  return "INSERT INTO rollup_rated_tags (workspace_id, tag_id, bit) SELECT " + ref + ".workspace_id, " + ref +
         ".tag_id, COALESCE(MAX(bit) * 2, 1) FROM rollup_rated_tags WHERE workspace_id = " + ref +
         ".workspace_id HAVING COUNT(*) < " + std::to_string(kMaxRatedTags) + ";\n"
         "DELETE FROM time_rollups WHERE workspace_id = " + ref + ".workspace_id AND kind = 'r';\n" +
         "INSERT INTO time_rollups (" + kColumns + ") " +
         rollupRows(contributions('r', "time_entries e", "e.workspace_id = " + ref + ".workspace_id"), +1) + ";\n";
}

std::string newRatedTag(const std::string& ref) {
  return ref + ".tag_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM rollup_rated_tags WHERE workspace_id = " + ref +
         ".workspace_id AND tag_id = " + ref + ".tag_id)";
}

std::string table(Engine engine) {
  std::string cols;
  for (const char* p : {"h", "n"})
    for (int h = 0; h < 24; ++h) cols += "  " + std::string(p) + std::to_string(h) + " BIGINT NOT NULL DEFAULT 0,\n";
  // No foreign key to workspaces: deleting a workspace cascades to its entries, whose triggers still write
  // here; the workspace's own trigger clears the rows once they are done.
  return "CREATE TABLE time_rollups (\n"
         "  workspace_id TEXT NOT NULL,\n  kind TEXT NOT NULL,\n  level INTEGER NOT NULL,\n  bucket BIGINT NOT NULL,\n"
         "  dim TEXT NOT NULL,\n  billable INTEGER NOT NULL,\n  seconds BIGINT NOT NULL,\n  entries BIGINT NOT NULL,\n"
         "  finished BIGINT NOT NULL,\n" + cols +
         "  PRIMARY KEY (workspace_id, kind, level, bucket, dim, billable)\n)" +
         // Read in key order, never by row id: SQLite keeps such rows in the key's own tree.
         std::string(engine == Engine::sqlite ? " WITHOUT ROWID" : "") + ";\n"
         // One member's days (the streak) without reading every member's.
         "CREATE INDEX time_rollups_member_days ON time_rollups(workspace_id, dim, level, bucket) WHERE kind = 'u';\n"
         "CREATE TABLE rollup_rated_tags (\n  workspace_id TEXT NOT NULL,\n  tag_id TEXT NOT NULL,\n"
         "  bit BIGINT NOT NULL,\n  PRIMARY KEY (workspace_id, tag_id)\n);\n";
}

// Rated tags first (bit i for the i-th tag with a tag rate), then every kind from the entries there are.
std::string backfill() {
  std::string out =
      "INSERT INTO rollup_rated_tags (workspace_id, tag_id, bit)\n"
      "  WITH RECURSIVE bits(n, bit) AS (SELECT 1, CAST(1 AS BIGINT) UNION ALL SELECT n + 1, bit * 2 FROM bits WHERE n < " +
      std::to_string(kMaxRatedTags) + "),\n"
      "  rated AS (SELECT workspace_id, tag_id, ROW_NUMBER() OVER (PARTITION BY workspace_id ORDER BY MIN(created_at), tag_id) AS n\n"
      "            FROM rates WHERE tag_id IS NOT NULL GROUP BY workspace_id, tag_id)\n"
      "  SELECT rated.workspace_id, rated.tag_id, bits.bit FROM rated JOIN bits ON bits.n = rated.n;\n";
  for (char k : {'p', 'u', 't', 'r'})
    out += "INSERT INTO time_rollups (" + kColumns + ") " + rollupRows(contributions(k, "time_entries e", "1 = 1"), +1) +
           ";\n";
  return out;
}

std::string sqliteTriggers() {
  std::string t;
  t += "CREATE TRIGGER time_rollups_entry_insert AFTER INSERT ON time_entries BEGIN\n" + entryContributions("NEW", +1) +
       "END;\n";
  t += "CREATE TRIGGER time_rollups_entry_update AFTER UPDATE OF workspace_id, user_id, project_id, billable, "
       "start_time, end_time ON time_entries WHEN OLD.workspace_id IS NOT NEW.workspace_id OR OLD.user_id IS NOT "
       "NEW.user_id OR OLD.project_id IS NOT NEW.project_id OR OLD.billable IS NOT NEW.billable OR OLD.start_time IS "
       "NOT NEW.start_time OR OLD.end_time IS NOT NEW.end_time BEGIN\n" +
       entryContributions("OLD", -1) + entryContributions("NEW", +1) + dropEmpty("OLD") + "END;\n";
  // Before: the entry's tags are still there to be taken off with it.
  t += "CREATE TRIGGER time_rollups_entry_delete BEFORE DELETE ON time_entries BEGIN\n" +
       entryContributions("OLD", -1) + dropEmpty("OLD") + "END;\n";
  t += "CREATE TRIGGER time_rollups_tag_insert AFTER INSERT ON time_entry_tags BEGIN\n" +
       tagChange("NEW", +1, "(" + kMask + " - " + bitOf("NEW.tag_id") + ")") + entryDropEmpty("NEW") + "END;\n";
  // After an entry's own deletion its tags go too; its time left with it above, and here the entry is gone.
  t += "CREATE TRIGGER time_rollups_tag_delete AFTER DELETE ON time_entry_tags BEGIN\n" +
       tagChange("OLD", -1, "(" + kMask + " + " + bitOf("OLD.tag_id") + ")") + entryDropEmpty("OLD") + "END;\n";
  t += "CREATE TRIGGER time_rollups_rated_tag AFTER INSERT ON rates WHEN " + newRatedTag("NEW") + " BEGIN\n" +
       ratedTagAdded("NEW") + "END;\n";
  t += "CREATE TRIGGER time_rollups_workspace_delete AFTER DELETE ON workspaces BEGIN\n"
       "DELETE FROM time_rollups WHERE workspace_id = OLD.id;\n"
       "DELETE FROM rollup_rated_tags WHERE workspace_id = OLD.id;\nEND;\n";
  return t;
}

std::string postgresFunction(const std::string& name, const std::string& body, const char* result, bool replace = false) {
  return std::string(replace ? "CREATE OR REPLACE FUNCTION " : "CREATE FUNCTION ") + name + "() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n" + body + "RETURN " + result +
         ";\nEND $$;\n";
}

std::string dropEmptyOf(const std::string& starts, const char* kinds) {
  std::string out;
  for (const auto& [level, width] : {std::pair{"0", kDay}, std::pair{"1", kBlock}})
    out += "DELETE FROM time_rollups WHERE entries = 0 AND (workspace_id, kind, level, bucket) IN (SELECT s.workspace_id, "
           "k.kind, " + std::string(level) + ", s.start_time / " + width + " FROM (" + starts + ") s CROSS JOIN (VALUES " +
           kinds + ") k(kind));\n";
  return out;
}

std::string addRows(const std::string& contributions, int sign) { return upsert(rollupRows(contributions, sign)) + ";\n"; }

// The functions of the tag triggers: a tag's own time, and the move of its entries between rated-tag masks.
// tagsById: they find their entries by id from an array (migration 16). Before, they joined the transition
// table, and on a table the planner had no statistics for yet (a first import into a new database) that
// walked every entry for each batch of tags. Migration 12 keeps its own text.
std::string postgresTagFunctions(bool tagsById, bool replace) {
  auto tagBody = [&](const char* table, int sign) {
    std::string t = table;
    std::string entriesOfTags =
        tagsById ? " = ANY (ARRAY(SELECT entry_id FROM " + t + "))" : " IN (SELECT entry_id FROM " + t + ")";
    std::string tagTime =
        "SELECT e.workspace_id AS ws, 't' AS kind, x.tag_id AS dim, e.billable AS billable, e.start_time AS st, "
        "CASE WHEN e.end_time IS NULL THEN 0 ELSE " + clampedSpanMs("e.") + " / 1000 END AS sec, "
        "CASE WHEN e.end_time IS NULL THEN 0 ELSE 1 END AS fin FROM " + t + " x JOIN time_entries e ON e.id = x.entry_id" +
        (tagsById ? " WHERE e.id" + entriesOfTags : std::string());
    std::string touched =
        "(SELECT te.id, te.workspace_id, te.user_id, te.project_id, te.billable, te.start_time, te.end_time, "
        "(SELECT CAST(COALESCE(SUM(rt.bit), 0) AS BIGINT) FROM " + t + " a JOIN rollup_rated_tags rt ON "
        "rt.workspace_id = te.workspace_id AND rt.tag_id = a.tag_id WHERE a.entry_id = te.id) AS delta "
        "FROM time_entries te WHERE te.id" + entriesOfTags + ") e";
    std::string before = "(" + kMask + (sign > 0 ? " - " : " + ") + "e.delta)";
    return addRows(tagTime, sign) + addRows(maskedContributions('r', touched, "e.delta > 0", before), -1) +
           addRows(maskedContributions('r', touched, "e.delta > 0", kMask), +1) +
           dropEmptyOf("SELECT e.workspace_id, e.start_time FROM time_entries e WHERE e.id" + entriesOfTags, "('t'), ('r')");
  };
  return postgresFunction("time_rollups_tag_insert", tagBody("added", +1), "NULL", replace) +
         postgresFunction("time_rollups_tag_delete", tagBody("removed", -1), "NULL", replace);
}

// PostgreSQL runs one trigger per statement over all the rows it changed (transition tables), so that an
// import or a bulk insert adds to each rollup row once instead of once per entry. Only an entry's deletion
// takes its tags off row by row, before they cascade away with it.
std::string postgresTriggers(bool tagsById) {
  const std::string changed =
      "e.id IN (SELECT o.id FROM removed o JOIN added n ON n.id = o.id WHERE (o.workspace_id, o.user_id, o.project_id, "
      "o.billable, o.start_time, o.end_time) IS DISTINCT FROM (n.workspace_id, n.user_id, n.project_id, n.billable, "
      "n.start_time, n.end_time))";
  const char* allKinds = "('p'), ('u'), ('t'), ('r')";

  std::string insertBody, updateBody, deleteRowBody, deleteBody;
  for (char k : {'p', 'u'}) insertBody += addRows(contributions(k, "added e", "1 = 1"), +1);
  for (char k : {'p', 'u', 't', 'r'})
    updateBody += addRows(contributions(k, "removed e", changed), -1) + addRows(contributions(k, "added e", changed), +1);
  updateBody += dropEmptyOf("SELECT workspace_id, start_time FROM removed", allKinds);
  for (char k : {'t', 'r'}) deleteRowBody += addRows(contributions(k, rowOf("OLD"), "1 = 1"), -1);
  for (char k : {'p', 'u'}) deleteBody += addRows(contributions(k, "removed e", "1 = 1"), -1);
  deleteBody += dropEmptyOf("SELECT workspace_id, start_time FROM removed", allKinds);

  std::string out;
  out += postgresFunction("time_rollups_entry_insert", insertBody, "NULL");
  out += postgresFunction("time_rollups_entry_update", updateBody, "NULL");
  out += postgresFunction("time_rollups_entry_delete_tags", deleteRowBody, "OLD");
  out += postgresFunction("time_rollups_entry_delete", deleteBody, "NULL");
  out += postgresTagFunctions(tagsById, false);
  out += postgresFunction("time_rollups_rated_tag",
                          "IF NOT (" + newRatedTag("NEW") + ") THEN RETURN NULL; END IF;\n" + ratedTagAdded("NEW"), "NULL");
  out += postgresFunction("time_rollups_workspace_delete",
                          "DELETE FROM time_rollups WHERE workspace_id = OLD.id;\n"
                          "DELETE FROM rollup_rated_tags WHERE workspace_id = OLD.id;\n",
                          "NULL");
  out += "CREATE TRIGGER time_rollups_entry_insert AFTER INSERT ON time_entries REFERENCING NEW TABLE AS added "
         "FOR EACH STATEMENT EXECUTE FUNCTION time_rollups_entry_insert();\n"
         "CREATE TRIGGER time_rollups_entry_update AFTER UPDATE ON time_entries REFERENCING OLD TABLE AS removed "
         "NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION time_rollups_entry_update();\n"
         // Before: the entry's tags are still there to be taken off with it.
         "CREATE TRIGGER time_rollups_entry_delete_tags BEFORE DELETE ON time_entries FOR EACH ROW EXECUTE FUNCTION "
         "time_rollups_entry_delete_tags();\n"
         "CREATE TRIGGER time_rollups_entry_delete AFTER DELETE ON time_entries REFERENCING OLD TABLE AS removed "
         "FOR EACH STATEMENT EXECUTE FUNCTION time_rollups_entry_delete();\n"
         "CREATE TRIGGER time_rollups_tag_insert AFTER INSERT ON time_entry_tags REFERENCING NEW TABLE AS added "
         "FOR EACH STATEMENT EXECUTE FUNCTION time_rollups_tag_insert();\n"
         // Tags that go with their entry find it gone here; the entry's own trigger took their time off.
         "CREATE TRIGGER time_rollups_tag_delete AFTER DELETE ON time_entry_tags REFERENCING OLD TABLE AS removed "
         "FOR EACH STATEMENT EXECUTE FUNCTION time_rollups_tag_delete();\n"
         "CREATE TRIGGER time_rollups_rated_tag AFTER INSERT ON rates FOR EACH ROW EXECUTE FUNCTION "
         "time_rollups_rated_tag();\n"
         // Named to fire after the cascade to the workspace's entries (triggers fire in name order).
         "CREATE TRIGGER time_rollups_workspace_delete AFTER DELETE ON workspaces FOR EACH ROW EXECUTE FUNCTION "
         "time_rollups_workspace_delete();\n";
  return out;
}

}  // namespace

std::string contributions(char kind, const std::string& source, const std::string& where) {
  return maskedContributions(kind, source, where, kMask);
}

std::string rollupRows(const std::string& contributions, int sign) {
  std::string s = sign < 0 ? "-" : "";
  std::string hour = "(c.st / " + kHour + ") % 24";
  std::string sql = "SELECT c.ws, c.kind, l.level, CASE WHEN l.level = 0 THEN c.st / " + kDay + " ELSE c.st / " +
                    kBlock + " END AS bucket, c.dim, c.billable, SUM(" + s + "c.sec), SUM(" + s + "1), SUM(" + s +
                    "c.fin)";
  for (int h = 0; h < 24; ++h)
    sql += ", SUM(CASE WHEN l.level = 0 AND " + hour + " = " + std::to_string(h) + " THEN " + s + "c.sec ELSE 0 END)";
  for (int h = 0; h < 24; ++h)
    sql += ", SUM(CASE WHEN l.level = 0 AND " + hour + " = " + std::to_string(h) + " THEN " + s + "1 ELSE 0 END)";
  // A workspace being deleted takes its entries with it, and their triggers may run after its own has
  // cleared its rows: they must not write them again.
  return sql + " FROM (" + contributions + ") c CROSS JOIN (SELECT 0 AS level UNION ALL SELECT 1) l WHERE c.st >= 0 AND c.st < " +
         kEnd + " AND EXISTS (SELECT 1 FROM workspaces w WHERE w.id = c.ws) GROUP BY c.ws, c.kind, l.level, 4, c.dim, c.billable";
}

const std::string& columns() { return kColumns; }

std::string migration(Engine engine) {
  return table(engine) + backfill() + (engine == Engine::postgres ? postgresTriggers(false) : sqliteTriggers());
}

std::string tagTriggersByIdMigration(Engine engine) {
  // SQLite's row triggers look their one entry up by its key already.
  return engine == Engine::postgres ? postgresTagFunctions(true, true) : "SELECT 1;\n";
}

std::string triggers(Engine engine) { return engine == Engine::postgres ? postgresTriggers(true) : sqliteTriggers(); }

std::string recount() { return "DELETE FROM time_rollups;\nDELETE FROM rollup_rated_tags;\n" + backfill(); }

std::string dropTriggers(Engine engine) {
  struct Trigger {
    const char* name;
    const char* table;
  };
  static const Trigger sqlite[] = {{"time_rollups_entry_insert", "time_entries"}, {"time_rollups_entry_update", "time_entries"},
                                   {"time_rollups_entry_delete", "time_entries"}, {"time_rollups_tag_insert", "time_entry_tags"},
                                   {"time_rollups_tag_delete", "time_entry_tags"}, {"time_rollups_rated_tag", "rates"},
                                   {"time_rollups_workspace_delete", "workspaces"}};
  static const Trigger postgres[] = {{"time_rollups_entry_delete_tags", "time_entries"}};
  std::string out;
  for (const auto& t : sqlite)
    out += engine == Engine::postgres ? std::string("DROP TRIGGER ") + t.name + " ON " + t.table + ";\n"
                                      : std::string("DROP TRIGGER ") + t.name + ";\n";
  if (engine == Engine::postgres) {
    for (const auto& t : postgres) out += std::string("DROP TRIGGER ") + t.name + " ON " + t.table + ";\n";
    for (const auto& t : sqlite) out += std::string("DROP FUNCTION ") + t.name + "();\n";
    for (const auto& t : postgres) out += std::string("DROP FUNCTION ") + t.name + "();\n";
  }
  return out;
}

}  // namespace orvella::store::rollup_sql
