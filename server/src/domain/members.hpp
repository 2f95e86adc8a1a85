#pragma once
// Who belongs to a workspace, with which role, and how that changes.
#include <string>
#include <vector>

#include "domain/workspaces.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct WorkspaceMember {
  std::string userId;
  std::string userName;
  std::string userEmail;
  Role role = Role::viewer;
};

class MemberService {
 public:
  explicit MemberService(store::Database& db) : db_(db) {}

  std::vector<WorkspaceMember> list(const WorkspaceAccess& access);
  // Owners only. A workspace always keeps at least one owner.
  WorkspaceMember changeRole(const WorkspaceAccess& access, const std::string& userId, Role role);
  // Owners remove others; anyone but an owner may remove themself (leave).
  void remove(const WorkspaceAccess& access, const std::string& userId);
  // The owner hands the workspace to one of its admins and stays on as an admin; both changes land
  // together or not at all. Returns the member list as it stands afterwards.
  std::vector<WorkspaceMember> transferOwnership(const WorkspaceAccess& access, const std::string& userId);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
