/*
 * Reads and writes the tags of one workspace through the caller's Connection and keeps nothing
 * between calls. Both reads build on one column list and one row mapper. Callers pass a name key
 * beside the tag's display name: it has its own column, orders the list and decides whether a name
 * is taken. The writes do not check the key themselves, so nameTaken has to be asked first.
 */
#include "store/tags_store.hpp"

namespace orvella::store::tags {

namespace {
// fromRow reads these columns by position, 0 to 4, so a change of order here has to be made there
// too.
constexpr const char* kSelect = "SELECT id, workspace_id, name, color, created_at FROM tags ";

domain::Tag fromRow(const Row& r) {
  domain::Tag t;
  t.id = r.text(0);
  t.workspaceId = r.text(1);
  t.name = r.text(2);
  t.color = r.text(3);
  t.createdAt = r.integer(4);
  return t;
}
}  // namespace

std::vector<domain::Tag> list(Connection& c, const std::string& workspaceId) {
  auto rows = c.query(std::string(kSelect) + "WHERE workspace_id = ? ORDER BY name_key, name, id", {workspaceId});
  std::vector<domain::Tag> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(fromRow(r));
  return out;
}

std::optional<domain::Tag> find(Connection& c, const std::string& workspaceId, const std::string& id) {
  auto r = c.queryOne(std::string(kSelect) + "WHERE workspace_id = ? AND id = ?", {workspaceId, id});
  if (!r) return std::nullopt;
  return fromRow(*r);
}

// Passing the tag's own id as exceptId lets an edit keep its key, because the row that already
// holds it is skipped.
bool nameTaken(Connection& c, const std::string& workspaceId, const std::string& nameKey, const std::string& exceptId) {
  return c.queryOne("SELECT 1 FROM tags WHERE workspace_id = ? AND name_key = ? AND id <> ?",
                    {workspaceId, nameKey, exceptId})
      .has_value();
}

void insert(Connection& c, const domain::Tag& t, const std::string& nameKey) {
  c.execute("INSERT INTO tags (id, workspace_id, name, name_key, color, created_at) VALUES (?, ?, ?, ?, ?, ?)",
            {t.id, t.workspaceId, t.name, nameKey, t.color, t.createdAt});
}

void update(Connection& c, const domain::Tag& t, const std::string& nameKey) {
  c.execute("UPDATE tags SET name = ?, name_key = ?, color = ? WHERE workspace_id = ? AND id = ?",
            {t.name, nameKey, t.color, t.workspaceId, t.id});
}

bool remove(Connection& c, const std::string& workspaceId, const std::string& id) {
  return c.execute("DELETE FROM tags WHERE workspace_id = ? AND id = ?", {workspaceId, id}) > 0;
}

}  // namespace orvella::store::tags
