/*
 * Lists the members of a workspace, changes their roles, removes them and hands ownership over,
 * within the rights carried by the caller's WorkspaceAccess. Rights are checked before the
 * database is opened, so a refused caller costs no transaction. Each changing method then runs as
 * a single write that takes the workspace lock first and reads the member rows after it, so the
 * roles and the owner count it decides on stay true until its own change lands. Refusals are
 * thrown as domain errors from inside the write.
 */
#include "domain/members.hpp"

#include "domain/errors.hpp"
#include "store/members_store.hpp"

namespace orvella::domain {

namespace {
WorkspaceMember toMember(const store::members::MemberRow& r) { return {r.userId, r.userName, r.userEmail, r.role}; }

std::vector<WorkspaceMember> toMembers(const std::vector<store::members::MemberRow>& rows) {
  std::vector<WorkspaceMember> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(toMember(r));
  return out;
}

const char* kLastOwner = "A workspace needs at least one owner. Make another member an owner first.";
}  // namespace

std::vector<WorkspaceMember> MemberService::list(const WorkspaceAccess& access) {
  if (!access.can(Action::readWorkspace)) throw forbidden("Your role in this workspace does not allow this");
  return toMembers(db_.read([&](store::Connection& c) { return store::members::list(c, access.workspaceId); }));
}

WorkspaceMember MemberService::changeRole(const WorkspaceAccess& access, const std::string& userId, Role role) {
  if (!access.can(Action::manageMembers)) throw forbidden("Only owners can change roles");
  return db_.write([&](store::Connection& c) {
    // Without the lock, two calls demoting the two owners of a workspace could both count 2 and
    // both go ahead, leaving none.
    store::members::lockWorkspace(c, access.workspaceId);
    auto m = store::members::find(c, access.workspaceId, userId);
    if (!m) throw notFound("This person is not a member of the workspace");
    // Comes before the owner count, so setting the sole owner to owner again succeeds unchanged
    // instead of ending in a conflict.
    if (m->role == role) return toMember(*m);
    // The count includes this member: at 1 the change would leave no owner, at 2 one remains.
    if (m->role == Role::owner && store::members::countOwners(c, access.workspaceId) <= 1) throw conflict(kLastOwner);
    store::members::setRole(c, access.workspaceId, userId, role);
    // The row was read before the update, so it is brought up to date by hand for the answer.
    m->role = role;
    return toMember(*m);
  });
}

void MemberService::remove(const WorkspaceAccess& access, const std::string& userId) {
  bool leaving = userId == access.userId;
  // Applies even when the workspace has other owners; the count further down is not consulted for
  // this case.
  if (leaving && access.role == Role::owner)
    throw invalid("An owner cannot leave the workspace. Hand it over to an admin first, or delete it.");
  if (!leaving && !access.can(Action::manageMembers)) throw forbidden("Only owners can remove members");
  db_.write([&](store::Connection& c) {
    store::members::lockWorkspace(c, access.workspaceId);
    auto m = store::members::find(c, access.workspaceId, userId);
    if (!m) throw notFound("This person is not a member of the workspace");
    // The role is read afresh under the lock, so this also stops a leaver who has become the only
    // owner since their access was determined.
    if (m->role == Role::owner && store::members::countOwners(c, access.workspaceId) <= 1) throw conflict(kLastOwner);
    store::members::remove(c, access.workspaceId, userId);
  });
}

std::vector<WorkspaceMember> MemberService::transferOwnership(const WorkspaceAccess& access,
                                                             const std::string& userId) {
  if (!access.can(Action::manageMembers)) throw forbidden("Only the owner can hand the workspace over");
  if (userId == access.userId) throw invalid("You own this workspace already. Choose one of its admins.");
  return toMembers(db_.write([&](store::Connection& c) {
    store::members::lockWorkspace(c, access.workspaceId);
    // The role may have changed since the request was let in; under the lock it is current.
    auto self = store::members::find(c, access.workspaceId, access.userId);
    if (!self || self->role != Role::owner) throw forbidden("Only the owner can hand the workspace over");
    if (store::members::isPersonalWorkspace(c, access.workspaceId))
      throw invalid("A personal workspace stays with its owner");
    auto target = store::members::find(c, access.workspaceId, userId);
    if (!target) throw notFound("This person is not a member of the workspace");
    if (target->role != Role::admin) {
      const auto& name = target->userName.empty() ? target->userEmail : target->userName;
      throw conflict("Only an admin can become the owner. Make " + name + " an admin first.");
    }
    // The new owner is set before the old one steps down, so the workspace has an owner at every
    // step in between.
    store::members::setRole(c, access.workspaceId, userId, Role::owner);
    store::members::setRole(c, access.workspaceId, access.userId, Role::admin);
    return store::members::list(c, access.workspaceId);
  }));
}

}  // namespace orvella::domain
