/*
 * Keeps rate entries, each of which belongs to a workspace, a client or a project and may be tied
 * to a tag. ownerWhere turns an Owner into the condition that list and remove share, and insert
 * fills the same columns, so both find the row again. rateBook ignores owners and loads a
 * workspace's rates together with its currencies. The checks at the end are separate queries that
 * insert does not run itself.
 */
#include "store/rates_store.hpp"

namespace orvella::store::rates {

namespace {

// The words stored in the scope column, which scopeOf has to read back. The switch has no default,
// so a compiler can warn when a new enumerator is not handled.
std::string scopeName(domain::RateScope s) {
  switch (s) {
    case domain::RateScope::client: return "client";
    case domain::RateScope::project: return "project";
    case domain::RateScope::workspace: break;
  }
  return "workspace";
}

// Text other than the two words tested here reads as the workspace scope.
domain::RateScope scopeOf(const std::string& s) {
  if (s == "client") return domain::RateScope::client;
  if (s == "project") return domain::RateScope::project;
  return domain::RateScope::workspace;
}

// The order fromRow counts on, since it reads by index.
constexpr const char* kColumns = "SELECT id, scope, client_id, project_id, tag_id, rate, effective_from FROM rates ";

domain::RateEntry fromRow(const Row& r) {
  domain::RateEntry e;
  e.id = r.text(0);
  e.scope = scopeOf(r.text(1));
  e.clientId = r.optText(2);
  e.projectId = r.optText(3);
  e.tagId = r.optText(4);
  e.rate = r.integer(5);
  e.effectiveFrom = r.text(6);
  return e;
}

// The owner condition, and its parameters appended to params.
std::string ownerWhere(const Owner& o, bool tagRates, std::vector<Value>& params) {
  // Parameters go in as their placeholders appear: a client's list binds the workspace id,
  // "client", then ownerId. For the workspace scope ownerId is not used at all.
  std::string where = "WHERE workspace_id = ? AND scope = ? ";
  params.push_back(o.workspaceId);
  params.push_back(scopeName(o.scope));
  if (o.scope == domain::RateScope::client) {
    where += "AND client_id = ? ";
    params.push_back(o.ownerId);
  } else if (o.scope == domain::RateScope::project) {
    where += "AND project_id = ? ";
    params.push_back(o.ownerId);
  }
  where += tagRates ? "AND tag_id IS NOT NULL " : "AND tag_id IS NULL ";
  // The text ends in a space, so callers can append an ORDER BY or a further AND directly.
  return where;
}

}  // namespace

domain::RateBook rateBook(Connection& c, const std::string& workspaceId) {
  domain::RateBook book;
  // An unknown workspace leaves the currency as RateBook initialises it.
  if (auto w = c.queryOne("SELECT currency FROM workspaces WHERE id = ?", {workspaceId})) book.workspaceCurrency = w->text(0);
  for (const auto& r : c.query("SELECT id, client_id, currency FROM projects WHERE workspace_id = ?", {workspaceId}))
    book.projects[r.text(0)] = domain::ProjectInfo{r.optText(1), r.text(2)};
  for (const auto& r : c.query("SELECT id, currency FROM clients WHERE workspace_id = ?", {workspaceId}))
    book.clientCurrency[r.text(0)] = r.text(1);
  // In the order they were added: of two entries with one date, the later one is in force.
  for (const auto& r : c.query(std::string(kColumns) + "WHERE workspace_id = ? ORDER BY created_at, id", {workspaceId}))
    book.rates.push_back(fromRow(r));
  return book;
}

std::vector<domain::RateEntry> list(Connection& c, const Owner& owner, bool tagRates) {
  std::vector<Value> params;
  auto where = ownerWhere(owner, tagRates, params);
  // Newest first, so the first entry of a list is the one in force from the latest date on.
  auto rows = c.query(std::string(kColumns) + where + "ORDER BY effective_from DESC, created_at DESC, id DESC", params);
  std::vector<domain::RateEntry> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(fromRow(r));
  return out;
}

// The owner decides scope, client and project; the same fields inside rate are not read.
void insert(Connection& c, const Owner& owner, const domain::RateEntry& rate, std::int64_t now) {
  // At most one of the two is set, and a workspace rate stores null in both.
  std::optional<std::string> clientId, projectId;
  if (owner.scope == domain::RateScope::client) clientId = owner.ownerId;
  if (owner.scope == domain::RateScope::project) projectId = owner.ownerId;
  c.execute(
      "INSERT INTO rates (id, workspace_id, scope, client_id, project_id, tag_id, rate, effective_from, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {rate.id, owner.workspaceId, scopeName(owner.scope), nullable(clientId), nullable(projectId), nullable(rate.tagId),
       rate.rate, rate.effectiveFrom, now});
}

bool remove(Connection& c, const Owner& owner, bool tagRate, const std::string& rateId) {
  std::vector<Value> params;
  auto where = ownerWhere(owner, tagRate, params);
  // Has to come after ownerWhere, because its placeholder is the last in the statement.
  params.push_back(rateId);
  return c.execute("DELETE FROM rates " + where + "AND id = ?", params) > 0;
}

// Id and workspace are tested together, so another workspace's project gives the same false as an
// unknown id.
bool projectInWorkspace(Connection& c, const std::string& workspaceId, const std::string& projectId) {
  return c.queryOne("SELECT 1 FROM projects WHERE id = ? AND workspace_id = ?", {projectId, workspaceId}).has_value();
}

bool clientInWorkspace(Connection& c, const std::string& workspaceId, const std::string& clientId) {
  return c.queryOne("SELECT 1 FROM clients WHERE id = ? AND workspace_id = ?", {clientId, workspaceId}).has_value();
}

bool tagInWorkspace(Connection& c, const std::string& workspaceId, const std::string& tagId) {
  return c.queryOne("SELECT 1 FROM tags WHERE id = ? AND workspace_id = ?", {tagId, workspaceId}).has_value();
}

}  // namespace orvella::store::rates
