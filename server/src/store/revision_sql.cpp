/*
 * Builds the migration script that gives each workspace a counter, entries_revision, and the
 * triggers that raise it when entries, their tags or links, or the tags and projects they show are
 * changed. SQLite's triggers run per row, PostgreSQL's once per statement over the rows it
 * changed, and both end in the UPDATE from bumpWhere. The step therefore differs: 500 entries
 * inserted by one statement add 500 in SQLite and 1 in PostgreSQL. Readers can rely on the number
 * being different after a change, not on by how much.
 */
#include "store/revision_sql.hpp"

namespace orvella::store::revision_sql {

namespace {

// Comes first in both scripts, since the triggers update this column. The default gives existing
// workspaces a 0, which NOT NULL requires.
const std::string kColumn = "ALTER TABLE workspaces ADD COLUMN entries_revision BIGINT NOT NULL DEFAULT 0;\n";

// The condition is pasted in as it stands. With IN, a workspace is raised once per UPDATE however
// often its id occurs in the list.
std::string bumpWhere(const std::string& where) {
  return "UPDATE workspaces SET entries_revision = entries_revision + 1 WHERE " + where + ";\n";
}

// Finds the workspace through the entry. If the entry is gone the subquery yields null, no id
// equals null, and nothing is updated.
std::string ofEntry(const std::string& entryId) {
  return bumpWhere("id = (SELECT workspace_id FROM time_entries WHERE id = " + entryId + ")");
}

// The event text includes the table, and the body must consist of complete statements ending in
// semicolons, as bumpWhere returns them.
std::string sqliteTrigger(const std::string& name, const std::string& event, const std::string& body) {
  return "CREATE TRIGGER " + name + " AFTER " + event + " BEGIN\n" + body + "END;\n";
}

// A change to an entry's tags or links finds the entry gone when it cascades from the entry's own deletion;
// the entry's trigger has counted that change already.
std::string sqlite() {
  std::string s = kColumn;
  s += sqliteTrigger("entries_revision_entry_insert", "INSERT ON time_entries", bumpWhere("id = NEW.workspace_id"));
  // An entry moved to another workspace counts for both the old and the new one.
  s += sqliteTrigger("entries_revision_entry_update", "UPDATE ON time_entries",
                     bumpWhere("id IN (OLD.workspace_id, NEW.workspace_id)"));
  s += sqliteTrigger("entries_revision_entry_delete", "DELETE ON time_entries", bumpWhere("id = OLD.workspace_id"));
  s += sqliteTrigger("entries_revision_tag_insert", "INSERT ON time_entry_tags", ofEntry("NEW.entry_id"));
  s += sqliteTrigger("entries_revision_tag_delete", "DELETE ON time_entry_tags", ofEntry("OLD.entry_id"));
  s += sqliteTrigger("entries_revision_link_insert", "INSERT ON time_entry_links", ofEntry("NEW.entry_id"));
  // Two updates, so a link changed within one workspace raises its number by 2.
  s += sqliteTrigger("entries_revision_link_update", "UPDATE ON time_entry_links",
                     ofEntry("OLD.entry_id") + ofEntry("NEW.entry_id"));
  s += sqliteTrigger("entries_revision_link_delete", "DELETE ON time_entry_links", ofEntry("OLD.entry_id"));
  // SQLite fires this when the statement's SET names one of the columns, even if the value stays
  // the same.
  s += sqliteTrigger("entries_revision_tag_rename", "UPDATE OF name, color ON tags", bumpWhere("id = NEW.workspace_id"));
  s += sqliteTrigger("entries_revision_project_change", "UPDATE OF name, color, client_id ON projects",
                     bumpWhere("id = NEW.workspace_id"));
  return s;
}

// PL/pgSQL requires the return, though an AFTER trigger's result is ignored. The body must not
// contain $$, which would end the quoting.
std::string postgresFunction(const std::string& name, const std::string& body) {
  return "CREATE FUNCTION " + name + "() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n" + body +
         "RETURN NULL;\nEND $$;\n";
}

// The transition clause has to name the tables added and removed just as the function's body reads
// them. An INSERT offers only new rows, a DELETE only old ones, an UPDATE both.
std::string postgresTrigger(const std::string& trigger, const std::string& function, const std::string& event,
                            const std::string& table, const std::string& transition) {
  return "CREATE TRIGGER " + trigger + " AFTER " + event + " ON " + table + " REFERENCING " + transition +
         " FOR EACH STATEMENT EXECUTE FUNCTION " + function + "();\n";
}

// Per statement over the rows it changed, so that an import moves the number once, not once per entry.
std::string postgres() {
  // The entries by their ids from an array: a semi-join against the transition table let the planner walk
  // every entry of the database for each batch of an import's tags.
  const std::string entriesOf = "id IN (SELECT workspace_id FROM time_entries WHERE id = ANY (ARRAY(SELECT entry_id FROM ";
  std::string s = kColumn;
  s += postgresFunction("entries_revision_entry_insert", bumpWhere("id IN (SELECT workspace_id FROM added)"));
  s += postgresFunction("entries_revision_entry_update",
                        bumpWhere("id IN (SELECT workspace_id FROM added UNION SELECT workspace_id FROM removed)"));
  s += postgresFunction("entries_revision_entry_delete", bumpWhere("id IN (SELECT workspace_id FROM removed)"));
  // entriesOf leaves three parentheses open, so each use must close all three after its table.
  s += postgresFunction("entries_revision_of_added", bumpWhere(entriesOf + "added)))"));
  s += postgresFunction("entries_revision_of_removed", bumpWhere(entriesOf + "removed)))"));
  s += postgresFunction("entries_revision_of_changed",
                        bumpWhere(entriesOf + "added UNION SELECT entry_id FROM removed)))"));
  s += postgresFunction("entries_revision_named", bumpWhere("id IN (SELECT workspace_id FROM added)"));

  // Triggers follow the functions because PostgreSQL needs a function to exist when a trigger
  // names it.
  const auto& on = postgresTrigger;
  s += on("entries_revision_entry_insert", "entries_revision_entry_insert", "INSERT", "time_entries", "NEW TABLE AS added");
  s += on("entries_revision_entry_update", "entries_revision_entry_update", "UPDATE", "time_entries",
          "OLD TABLE AS removed NEW TABLE AS added");
  s += on("entries_revision_entry_delete", "entries_revision_entry_delete", "DELETE", "time_entries",
          "OLD TABLE AS removed");
  s += on("entries_revision_tag_insert", "entries_revision_of_added", "INSERT", "time_entry_tags", "NEW TABLE AS added");
  s += on("entries_revision_tag_delete", "entries_revision_of_removed", "DELETE", "time_entry_tags",
          "OLD TABLE AS removed");
  s += on("entries_revision_link_insert", "entries_revision_of_added", "INSERT", "time_entry_links", "NEW TABLE AS added");
  s += on("entries_revision_link_update", "entries_revision_of_changed", "UPDATE", "time_entry_links",
          "OLD TABLE AS removed NEW TABLE AS added");
  s += on("entries_revision_link_delete", "entries_revision_of_removed", "DELETE", "time_entry_links",
          "OLD TABLE AS removed");
  // PostgreSQL allows no column list on a trigger with transition tables, so here any update to
  // tags or projects moves the number, whichever columns it sets.
  s += on("entries_revision_tag_rename", "entries_revision_named", "UPDATE", "tags", "NEW TABLE AS added");
  s += on("entries_revision_project_change", "entries_revision_named", "UPDATE", "projects", "NEW TABLE AS added");
  return s;
}

}  // namespace

// Any engine other than PostgreSQL gets the SQLite script.
std::string migration(Engine engine) { return engine == Engine::postgres ? postgres() : sqlite(); }

}  // namespace orvella::store::revision_sql
