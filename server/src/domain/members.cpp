#include "domain/members.hpp"

#include "domain/errors.hpp"
#include "store/members_store.hpp"

namespace orvella::domain {

namespace {
WorkspaceMember toMember(const store::members::MemberRow& r) { return {r.userId, r.userName, r.userEmail, r.role}; }

const char* kLastOwner = "A workspace needs at least one owner. Make another member an owner first.";
}  // namespace

std::vector<WorkspaceMember> MemberService::list(const WorkspaceAccess& access) {
  if (!access.can(Action::readWorkspace)) throw forbidden("Your role in this workspace does not allow this");
  auto rows = db_.read([&](store::Connection& c) { return store::members::list(c, access.workspaceId); });
  std::vector<WorkspaceMember> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(toMember(r));
  return out;
}

WorkspaceMember MemberService::changeRole(const WorkspaceAccess& access, const std::string& userId, Role role) {
  if (!access.can(Action::manageMembers)) throw forbidden("Only owners can change roles");
  return db_.write([&](store::Connection& c) {
    store::members::lockWorkspace(c, access.workspaceId);
    auto m = store::members::find(c, access.workspaceId, userId);
    if (!m) throw notFound("This person is not a member of the workspace");
    if (m->role == role) return toMember(*m);
    if (m->role == Role::owner && store::members::countOwners(c, access.workspaceId) <= 1) throw conflict(kLastOwner);
    store::members::setRole(c, access.workspaceId, userId, role);
    m->role = role;
    return toMember(*m);
  });
}

void MemberService::remove(const WorkspaceAccess& access, const std::string& userId) {
  bool leaving = userId == access.userId;
  if (leaving && access.role == Role::owner)
    throw invalid("An owner cannot leave the workspace. Delete it, or have another owner change your role first.");
  if (!leaving && !access.can(Action::manageMembers)) throw forbidden("Only owners can remove members");
  db_.write([&](store::Connection& c) {
    store::members::lockWorkspace(c, access.workspaceId);
    auto m = store::members::find(c, access.workspaceId, userId);
    if (!m) throw notFound("This person is not a member of the workspace");
    if (m->role == Role::owner && store::members::countOwners(c, access.workspaceId) <= 1) throw conflict(kLastOwner);
    store::members::remove(c, access.workspaceId, userId);
  });
}

}  // namespace orvella::domain
