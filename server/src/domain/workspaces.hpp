#pragma once
// Workspaces and the caller's access to one of them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "model/roles.hpp"
#include "store/database.hpp"

namespace orvella::domain {

// Which workspace a call concerns and what the caller may do there.
struct WorkspaceAccess {
  std::string workspaceId;
  std::string userId;
  Role role = Role::viewer;
  // The workspace's entries revision when the access was checked (store/revision_sql.hpp): a page read
  // after it is current for as long as the revision stays the same. None where nobody read it.
  std::optional<std::int64_t> entriesRevision;
  bool can(Action a) const { return allowed(role, a); }
};

struct WorkspaceChanges {
  std::optional<std::string> name;
  std::optional<std::string> slug;
  std::optional<std::optional<std::string>> description;  // set to null clears it
  std::optional<std::string> currency;
};

// Inside the registration transaction.
void createPersonalWorkspace(store::Connection& c, const User& user);

// The currency of the access's workspace, which the projects and clients made in it take.
std::string workspaceCurrency(store::Connection& c, const WorkspaceAccess& access);

class WorkspaceService {
 public:
  explicit WorkspaceService(store::Database& db) : db_(db) {}

  std::vector<Workspace> list(const std::string& userId);
  Workspace create(const std::string& userId, const std::string& name, const std::string& slug,
                   const std::optional<std::string>& description);
  Workspace update(const std::string& userId, const std::string& workspaceId, const WorkspaceChanges& changes);
  void remove(const std::string& userId, const std::string& workspaceId);

  // The named workspace when the user is a member (403 otherwise); without a name, the personal one.
  WorkspaceAccess access(const std::string& userId, const std::optional<std::string>& workspaceId);
  // access() plus the check that the role allows the action.
  WorkspaceAccess require(const std::string& userId, const std::optional<std::string>& workspaceId, Action action);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
