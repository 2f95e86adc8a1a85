/*
 * Decides which roles may do an action, and converts roles and actions to names and role names
 * back to roles. The switches have no default branch, so a compiler that warns about unhandled
 * enumerators can point out a newly added one.
 */
#include "model/roles.hpp"

namespace orvella::domain {

bool allowed(Role role, Action action) {
  switch (action) {
    case Action::readWorkspace:
      return true;
    case Action::trackTime:
      // Names the one role shut out, so a newly added role could track time unless excluded here;
      // the cases below list the roles let in.
      return role != Role::viewer;
    case Action::updateWorkspace:
    case Action::editResources:
    case Action::readOthersEntries:
    case Action::editOthersEntries:
    case Action::inviteMembers:
      return role == Role::owner || role == Role::admin;
    case Action::deleteWorkspace:
    case Action::manageMembers:
      return role == Role::owner;
  }
  // A value outside the enum is denied.
  return false;
}

std::string_view actionName(Action action) {
  switch (action) {
    case Action::readWorkspace: return "readWorkspace";
    case Action::updateWorkspace: return "updateWorkspace";
    case Action::deleteWorkspace: return "deleteWorkspace";
    case Action::editResources: return "editResources";
    case Action::trackTime: return "trackTime";
    case Action::readOthersEntries: return "readOthersEntries";
    case Action::editOthersEntries: return "editOthersEntries";
    case Action::inviteMembers: return "inviteMembers";
    case Action::manageMembers: return "manageMembers";
  }
  return "?";
}

std::string_view roleName(Role role) {
  switch (role) {
    case Role::owner: return "owner";
    case Role::admin: return "admin";
    case Role::member: return "member";
    case Role::viewer: return "viewer";
  }
  // An unknown value reads as the role with the fewest rights, whereas parseRole() returns nullopt
  // for unknown text.
  return "viewer";
}

std::optional<Role> parseRole(std::string_view text) {
  if (text == "owner") return Role::owner;
  if (text == "admin") return Role::admin;
  if (text == "member") return Role::member;
  if (text == "viewer") return Role::viewer;
  return std::nullopt;
}

}  // namespace orvella::domain
