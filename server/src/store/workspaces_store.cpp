/*
 * Reads workspaces as one member sees them and writes workspaces and memberships. The shared
 * select joins the asking user's membership, so a workspace the user does not belong to yields no
 * row and looks the same as a missing one. Creating a workspace therefore takes insert and then
 * addMember: until the membership row exists, listForUser and forUser do not return it.
 */
#include "store/workspaces_store.hpp"

namespace orvella::store::workspaces {

namespace {
// The mark in the JOIN comes before any appended WHERE, so the user id is always the first
// parameter. fromRow reads the columns by position.
constexpr const char* kSelect =
    "SELECT w.id, w.name, w.slug, w.description, w.currency, w.personal_user_id, m.role, "
    "(SELECT COUNT(*) FROM workspace_members mc WHERE mc.workspace_id = w.id) "
    "FROM workspaces w JOIN workspace_members m ON m.workspace_id = w.id AND m.user_id = ? ";

domain::Workspace fromRow(const Row& r, const std::string& userId) {
  domain::Workspace w;
  w.id = r.text(0);
  w.name = r.text(1);
  w.slug = r.text(2);
  w.description = r.optText(3);
  w.currency = r.text(4);
  // An empty optional equals no string, so a workspace without a personal owner gives false, as
  // does one that is personal to somebody else.
  w.personal = r.optText(5) == userId;
  // An unrecognised role is shown as viewer here, whereas roleOf and membership return nothing for
  // it.
  w.role = domain::parseRole(r.text(6)).value_or(domain::Role::viewer);
  w.memberCount = r.integer(7);
  return w;
}
}  // namespace

std::vector<domain::Workspace> listForUser(Connection& c, const std::string& userId) {
  // The user's personal workspace sorts last: it gets 1 and the others 0, including those whose
  // personal_user_id is NULL.
  auto rows = c.query(std::string(kSelect) +
                          "ORDER BY CASE WHEN w.personal_user_id = m.user_id THEN 1 ELSE 0 END, lower(w.name), w.id",
                      {userId});
  std::vector<domain::Workspace> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(fromRow(r, userId));
  return out;
}

std::optional<domain::Workspace> forUser(Connection& c, const std::string& workspaceId, const std::string& userId) {
  auto r = c.queryOne(std::string(kSelect) + "WHERE w.id = ?", {userId, workspaceId});
  if (!r) return std::nullopt;
  return fromRow(*r, userId);
}

std::optional<domain::Role> roleOf(Connection& c, const std::string& workspaceId, const std::string& userId) {
  auto r = c.queryOne("SELECT role FROM workspace_members WHERE workspace_id = ? AND user_id = ?", {workspaceId, userId});
  if (!r) return std::nullopt;
  return domain::parseRole(r->text(0));
}

// One statement reads the role and the entries revision, so both describe the same moment. A
// missing membership and an unknown role both give nullopt.
std::optional<Membership> membership(Connection& c, const std::string& workspaceId, const std::string& userId) {
  auto r = c.queryOne(
      "SELECT m.role, w.entries_revision FROM workspace_members m JOIN workspaces w ON w.id = m.workspace_id "
      "WHERE m.workspace_id = ? AND m.user_id = ?",
      {workspaceId, userId});
  if (!r) return std::nullopt;
  auto role = domain::parseRole(r->text(0));
  if (!role) return std::nullopt;
  return Membership{*role, r->integer(1)};
}

std::optional<std::string> personalOf(Connection& c, const std::string& userId) {
  auto r = c.queryOne("SELECT id FROM workspaces WHERE personal_user_id = ?", {userId});
  if (!r) return std::nullopt;
  return r->text(0);
}

// Slugs are compared across all workspaces; exceptId lets an edited workspace keep its own.
bool slugTaken(Connection& c, const std::string& slug, const std::string& exceptId) {
  return c.queryOne("SELECT 1 FROM workspaces WHERE slug = ? AND id <> ?", {slug, exceptId}).has_value();
}

void insert(Connection& c, const domain::Workspace& w, const std::optional<std::string>& personalUserId,
            std::int64_t now) {
  c.execute(
      "INSERT INTO workspaces (id, name, slug, description, currency, personal_user_id, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {w.id, w.name, w.slug, nullable(w.description), w.currency, nullable(personalUserId), now});
}

// Leaves personal_user_id and created_at as insert wrote them.
void update(Connection& c, const domain::Workspace& w) {
  c.execute("UPDATE workspaces SET name = ?, slug = ?, description = ?, currency = ? WHERE id = ?",
            {w.name, w.slug, nullable(w.description), w.currency, w.id});
}

void remove(Connection& c, const std::string& id) { c.execute("DELETE FROM workspaces WHERE id = ?", {id}); }

void addMember(Connection& c, const std::string& workspaceId, const std::string& userId, domain::Role role,
               std::int64_t now) {
  c.execute("INSERT INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)",
            {workspaceId, userId, std::string(domain::roleName(role)), now});
}

}  // namespace orvella::store::workspaces
