#pragma once
// Memberships of a workspace with the people behind them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/roles.hpp"
#include "store/database.hpp"

namespace orvella::store::members {

struct MemberRow {
  std::string userId;
  std::string userName;
  std::string userEmail;
  domain::Role role = domain::Role::viewer;
};

// Owners first, then admins, members and viewers; by name within a role.
std::vector<MemberRow> list(Connection& c, const std::string& workspaceId);
std::optional<MemberRow> find(Connection& c, const std::string& workspaceId, const std::string& userId);
std::int64_t countOwners(Connection& c, const std::string& workspaceId);
void setRole(Connection& c, const std::string& workspaceId, const std::string& userId, domain::Role role);
void remove(Connection& c, const std::string& workspaceId, const std::string& userId);
// Whether someone with this address (already in its stored, compared form) belongs to the workspace.
bool hasMemberWithEmailKey(Connection& c, const std::string& workspaceId, const std::string& emailKey);
bool isPersonalWorkspace(Connection& c, const std::string& workspaceId);
// Holds the workspace row until the transaction ends, so that checks on its owners and their changes
// happen one after another on every engine.
void lockWorkspace(Connection& c, const std::string& workspaceId);

}  // namespace orvella::store::members
