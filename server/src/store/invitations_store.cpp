/*
 * Reads and writes invitation rows on the caller's connection. The reads share one select that
 * joins the workspace and the inviter, and fromRow unpacks it by column position, so the two
 * change together. An invitation starts as pending, and the writes that answer or renew it test
 * that state inside the update itself, so their result tells the caller whether the change took
 * hold.
 */
#include "store/invitations_store.hpp"

namespace orvella::store::invitations {

namespace {
// The inviter's present name while the account exists, the name at the time of inviting after that.
constexpr const char* kSelect =
    "SELECT i.id, i.workspace_id, w.name, i.email, i.role, i.status, COALESCE(u.name, i.inviter_name), "
    "i.created_at, i.expires_at FROM invitations i JOIN workspaces w ON w.id = i.workspace_id "
    "LEFT JOIN users u ON u.id = i.invited_by ";

InvitationRow fromRow(const Row& r) {
  InvitationRow i;
  i.id = r.text(0);
  i.workspaceId = r.text(1);
  i.workspaceName = r.text(2);
  i.email = r.text(3);
  // A role text that parseRole does not know gives viewer, not the struct's default of member.
  i.role = domain::parseRole(r.text(4)).value_or(domain::Role::viewer);
  i.status = r.text(5);
  i.inviterName = r.text(6);
  i.createdAt = r.integer(7);
  i.expiresAt = r.integer(8);
  return i;
}

std::optional<InvitationRow> one(std::optional<Row> r) {
  if (!r) return std::nullopt;
  return fromRow(*r);
}
}  // namespace

std::vector<InvitationRow> listPending(Connection& c, const std::string& workspaceId) {
  auto rows = c.query(std::string(kSelect) + "WHERE i.workspace_id = ? AND i.status = 'pending' "
                                             "ORDER BY i.expires_at, i.email_key",
                      {workspaceId});
  std::vector<InvitationRow> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(fromRow(r));
  return out;
}

// The workspace is part of the condition, so an id that belongs to another workspace finds
// nothing.
std::optional<InvitationRow> byId(Connection& c, const std::string& workspaceId, const std::string& id) {
  return one(c.queryOne(std::string(kSelect) + "WHERE i.workspace_id = ? AND i.id = ?", {workspaceId, id}));
}

std::optional<InvitationRow> byTokenHash(Connection& c, const std::string& tokenHash) {
  return one(c.queryOne(std::string(kSelect) + "WHERE i.token_hash = ?", {tokenHash}));
}

// At most one row can match: the unique index invitations_one_pending covers workspace and
// email_key for pending rows. Answered invitations stay beside it and are not found here.
std::optional<InvitationRow> pendingFor(Connection& c, const std::string& workspaceId, const std::string& emailKey) {
  return one(c.queryOne(std::string(kSelect) + "WHERE i.workspace_id = ? AND i.email_key = ? AND i.status = 'pending'",
                        {workspaceId, emailKey}));
}

// The status is fixed to 'pending', so a second insert for the same workspace and email key breaks
// that index while the first is unanswered.
void insert(Connection& c, const NewInvitation& inv) {
  c.execute(
      "INSERT INTO invitations (id, workspace_id, email, email_key, role, token_hash, invited_by, inviter_name, "
      "status, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?)",
      {inv.id, inv.workspaceId, inv.email, inv.emailKey, std::string(domain::roleName(inv.role)), inv.tokenHash,
       inv.invitedBy, inv.inviterName, inv.createdAt, inv.expiresAt});
}

void remove(Connection& c, const std::string& id) { c.execute("DELETE FROM invitations WHERE id = ?", {id}); }

// Test and change are one statement: of two answers to the same invitation, the first updates 1
// row and the second 0, which gives false.
bool answer(Connection& c, const std::string& id, const std::string& status, std::int64_t now) {
  return c.execute("UPDATE invitations SET status = ?, answered_at = ? WHERE id = ? AND status = 'pending'",
                   {status, now, id}) > 0;
}

// Only the status is tested, so an invitation past its expiry can be renewed. Its id and creation
// time stay.
bool renew(Connection& c, const std::string& id, const std::string& tokenHash, std::int64_t expiresAt) {
  return c.execute("UPDATE invitations SET token_hash = ?, expires_at = ? WHERE id = ? AND status = 'pending'",
                   {tokenHash, expiresAt, id}) > 0;
}

}  // namespace orvella::store::invitations
