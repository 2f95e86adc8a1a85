#pragma once
// Workspace roles and what each may do. docs/permissions.md is the readable form of allowed().
#include <optional>
#include <string>
#include <string_view>

namespace orvella::domain {

enum class Role { owner, admin, member, viewer };

enum class Action {
  readWorkspace,       // see the workspace, its projects, clients, tags and own entries
  updateWorkspace,     // name, slug, description, currency, workspace rates
  deleteWorkspace,
  editResources,       // projects, clients, tags and their rates
  trackTime,           // timer and own entries, scheduled entries
  readOthersEntries,   // entries, reports and calendars of other members
  editOthersEntries,
  inviteMembers,       // create and cancel invitations, list members' invitations
  manageMembers,       // change roles, remove members
};

bool allowed(Role role, Action action);
std::string_view actionName(Action action);  // as spelt above: "readWorkspace", ...
std::string_view roleName(Role role);
std::optional<Role> parseRole(std::string_view text);

}  // namespace orvella::domain
