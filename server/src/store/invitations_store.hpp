#pragma once
// Invitations to workspaces. Tokens arrive here already hashed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/roles.hpp"
#include "store/database.hpp"

namespace orvella::store::invitations {

struct InvitationRow {
  std::string id;
  std::string workspaceId;
  std::string workspaceName;
  std::string email;
  domain::Role role = domain::Role::member;
  std::string status;
  std::string inviterName;
  std::int64_t createdAt = 0;
  std::int64_t expiresAt = 0;
};

struct NewInvitation {
  std::string id;
  std::string workspaceId;
  std::string email;
  std::string emailKey;
  domain::Role role = domain::Role::member;
  std::string tokenHash;
  std::string invitedBy;
  std::string inviterName;
  std::int64_t createdAt = 0;
  std::int64_t expiresAt = 0;
};

// Pending ones of the workspace, expired ones included, soonest expiry first.
std::vector<InvitationRow> listPending(Connection& c, const std::string& workspaceId);
std::optional<InvitationRow> byId(Connection& c, const std::string& workspaceId, const std::string& id);
std::optional<InvitationRow> byTokenHash(Connection& c, const std::string& tokenHash);
// The pending invitation of this address to this workspace, expired or not.
std::optional<InvitationRow> pendingFor(Connection& c, const std::string& workspaceId, const std::string& emailKey);
void insert(Connection& c, const NewInvitation& inv);
void remove(Connection& c, const std::string& id);
// Moves a pending invitation to `status`; false when it was no longer pending.
bool answer(Connection& c, const std::string& id, const std::string& status, std::int64_t now);
// Gives a pending invitation a new token and expiry; the old token stops working. False when it was no
// longer pending.
bool renew(Connection& c, const std::string& id, const std::string& tokenHash, std::int64_t expiresAt);

}  // namespace orvella::store::invitations
