/*
 * Reads and changes who belongs to a workspace and in which role. Member rows come from one select
 * joined to the users, while the checks and writes query the tables directly. The writes do not
 * protect the last owner: a caller that must keep one takes lockWorkspace first, then countOwners,
 * then setRole or remove, all in one transaction.
 */
#include "store/members_store.hpp"

namespace orvella::store::members {

namespace {
// Ends inside the WHERE clause, so callers append either an ORDER BY or a further AND.
constexpr const char* kSelect =
    "SELECT u.id, u.name, u.email, m.role FROM workspace_members m JOIN users u ON u.id = m.user_id "
    "WHERE m.workspace_id = ? ";

MemberRow fromRow(const Row& r) {
  // Braces fill MemberRow in field order, which must match the select list. An unknown role text
  // is read as viewer.
  return {r.text(0), r.text(1), r.text(2), domain::parseRole(r.text(3)).value_or(domain::Role::viewer)};
}
}  // namespace

std::vector<MemberRow> list(Connection& c, const std::string& workspaceId) {
  // The CASE ranks roles, since sorting their text would put admin before owner. Names compare
  // without case, and the unique email_key settles equal ones.
  auto rows = c.query(std::string(kSelect) +
                          "ORDER BY CASE m.role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 WHEN 'member' THEN 2 ELSE 3 END, "
                          "lower(u.name), u.email_key",
                      {workspaceId});
  std::vector<MemberRow> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(fromRow(r));
  return out;
}

std::optional<MemberRow> find(Connection& c, const std::string& workspaceId, const std::string& userId) {
  auto r = c.queryOne(std::string(kSelect) + "AND m.user_id = ?", {workspaceId, userId});
  if (!r) return std::nullopt;
  return fromRow(*r);
}

std::int64_t countOwners(Connection& c, const std::string& workspaceId) {
  auto r = c.queryOne("SELECT COUNT(*) FROM workspace_members WHERE workspace_id = ? AND role = 'owner'", {workspaceId});
  return r ? r->integer(0) : 0;
}

void setRole(Connection& c, const std::string& workspaceId, const std::string& userId, domain::Role role) {
  c.execute("UPDATE workspace_members SET role = ? WHERE workspace_id = ? AND user_id = ?",
            {std::string(domain::roleName(role)), workspaceId, userId});
}

void remove(Connection& c, const std::string& workspaceId, const std::string& userId) {
  c.execute("DELETE FROM workspace_members WHERE workspace_id = ? AND user_id = ?", {workspaceId, userId});
}

bool hasMemberWithEmailKey(Connection& c, const std::string& workspaceId, const std::string& emailKey) {
  return c.queryOne("SELECT 1 FROM workspace_members m JOIN users u ON u.id = m.user_id "
                    "WHERE m.workspace_id = ? AND u.email_key = ?",
                    {workspaceId, emailKey})
      .has_value();
}

bool isPersonalWorkspace(Connection& c, const std::string& workspaceId) {
  return c.queryOne("SELECT 1 FROM workspaces WHERE id = ? AND personal_user_id IS NOT NULL", {workspaceId})
      .has_value();
}

// Setting the name to itself changes no data but counts as a write, which is what takes the lock.
// Outside a transaction the lock would end with the statement.
void lockWorkspace(Connection& c, const std::string& workspaceId) {
  c.execute("UPDATE workspaces SET name = name WHERE id = ?", {workspaceId});
}

}  // namespace orvella::store::members
