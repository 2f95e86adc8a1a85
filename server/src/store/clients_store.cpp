/*
 * Reads and writes the clients of a workspace. Apart from insert(), each statement has the
 * workspace in its WHERE clause, so a client id from another workspace matches nothing. Names are
 * stored with a separate key that the caller computes, used for sorting and for finding
 * duplicates.
 */
#include "store/clients_store.hpp"

namespace orvella::store::clients {

namespace {
// fromRow() reads these columns by position, so both change together.
constexpr const char* kSelect = "SELECT id, workspace_id, name, color, description, currency FROM clients ";

domain::Client fromRow(const Row& r) {
  domain::Client cl;
  cl.id = r.text(0);
  cl.workspaceId = r.text(1);
  cl.name = r.text(2);
  cl.color = r.text(3);
  cl.description = r.optText(4);
  cl.currency = r.text(5);
  return cl;
}
}  // namespace

std::vector<domain::Client> list(Connection& c, const std::string& workspaceId) {
  // Sorts by the key first; the spelling and then the id settle equal keys, which keeps the order
  // stable.
  auto rows = c.query(std::string(kSelect) + "WHERE workspace_id = ? ORDER BY name_key, name, id", {workspaceId});
  std::vector<domain::Client> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(fromRow(r));
  return out;
}

std::optional<domain::Client> find(Connection& c, const std::string& workspaceId, const std::string& id) {
  auto r = c.queryOne(std::string(kSelect) + "WHERE workspace_id = ? AND id = ?", {workspaceId, id});
  if (!r) return std::nullopt;
  return fromRow(*r);
}

// exceptId leaves out the client being edited, so saving it under its own name does not count as a
// clash.
bool nameTaken(Connection& c, const std::string& workspaceId, const std::string& nameKey, const std::string& exceptId) {
  return c.queryOne("SELECT 1 FROM clients WHERE workspace_id = ? AND name_key = ? AND id <> ?",
                    {workspaceId, nameKey, exceptId})
      .has_value();
}

void insert(Connection& c, const domain::Client& cl, const std::string& nameKey, std::int64_t now) {
  c.execute(
      "INSERT INTO clients (id, workspace_id, name, name_key, color, description, currency, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {cl.id, cl.workspaceId, cl.name, nameKey, cl.color, nullable(cl.description), cl.currency, now});
}

// The workspace and id of the record only select the row; neither is changed.
void update(Connection& c, const domain::Client& cl, const std::string& nameKey) {
  c.execute(
      "UPDATE clients SET name = ?, name_key = ?, color = ?, description = ?, currency = ? "
      "WHERE workspace_id = ? AND id = ?",
      {cl.name, nameKey, cl.color, nullable(cl.description), cl.currency, cl.workspaceId, cl.id});
}

bool remove(Connection& c, const std::string& workspaceId, const std::string& id) {
  return c.execute("DELETE FROM clients WHERE workspace_id = ? AND id = ?", {workspaceId, id}) > 0;
}

}  // namespace orvella::store::clients
