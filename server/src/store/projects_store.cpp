/*
 * Reads and writes the projects table over a connection the caller passes in, with each statement
 * tied to one workspace id. Both reads share one column list and one row mapper, while the writes
 * take name_key from the caller, separately from the displayed name. Nothing here calls nameTaken
 * before a write, so a caller that wants unique names has to ask first.
 */
#include "store/projects_store.hpp"

namespace orvella::store::projects {

namespace {
// fromRow reads these columns by position, so a column put in the middle shifts every index after
// it.
constexpr const char* kSelect =
    "SELECT id, workspace_id, name, color, description, currency, client_id, archived FROM projects ";

domain::Project fromRow(const Row& r) {
  domain::Project p;
  p.id = r.text(0);
  p.workspaceId = r.text(1);
  p.name = r.text(2);
  p.color = r.text(3);
  p.description = r.optText(4);
  p.currency = r.text(5);
  p.clientId = r.optText(6);
  p.archived = r.boolean(7);
  return p;
}
}  // namespace

std::vector<domain::Project> list(Connection& c, const std::string& workspaceId) {
  // name and id break ties between equal keys, which keeps the order the same from call to call.
  auto rows = c.query(std::string(kSelect) + "WHERE workspace_id = ? ORDER BY name_key, name, id", {workspaceId});
  std::vector<domain::Project> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(fromRow(r));
  return out;
}

std::optional<domain::Project> find(Connection& c, const std::string& workspaceId, const std::string& id) {
  auto r = c.queryOne(std::string(kSelect) + "WHERE workspace_id = ? AND id = ?", {workspaceId, id});
  if (!r) return std::nullopt;
  return fromRow(*r);
}

// For a rename, exceptId is the project's own id, so that its stored row does not count as a
// clash.
bool nameTaken(Connection& c, const std::string& workspaceId, const std::string& nameKey, const std::string& exceptId) {
  return c.queryOne("SELECT 1 FROM projects WHERE workspace_id = ? AND name_key = ? AND id <> ?",
                    {workspaceId, nameKey, exceptId})
      .has_value();
}

void insert(Connection& c, const domain::Project& p, const std::string& nameKey, std::int64_t now) {
  c.execute(
      "INSERT INTO projects (id, workspace_id, client_id, name, name_key, color, description, currency, archived, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {p.id, p.workspaceId, nullable(p.clientId), p.name, nameKey, p.color, nullable(p.description), p.currency,
       boolean(p.archived), now});
}

// The two ids only select the row, and created_at keeps the value insert gave it.
void update(Connection& c, const domain::Project& p, const std::string& nameKey) {
  c.execute(
      "UPDATE projects SET client_id = ?, name = ?, name_key = ?, color = ?, description = ?, currency = ?, "
      "archived = ? WHERE workspace_id = ? AND id = ?",
      {nullable(p.clientId), p.name, nameKey, p.color, nullable(p.description), p.currency, boolean(p.archived),
       p.workspaceId, p.id});
}

bool remove(Connection& c, const std::string& workspaceId, const std::string& id) {
  return c.execute("DELETE FROM projects WHERE workspace_id = ? AND id = ?", {workspaceId, id}) > 0;
}

}  // namespace orvella::store::projects
