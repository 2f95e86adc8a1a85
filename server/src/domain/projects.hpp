#pragma once
// Projects of a workspace: the groups time entries are tracked against.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/workspaces.hpp"
#include "model/project.hpp"
#include "store/database.hpp"

namespace orvella::domain {

// Fields a create or update sets; absent ones keep their value (or take the default on create).
struct ProjectChanges {
  std::optional<std::string> name;
  std::optional<std::string> color;
  std::optional<std::optional<std::string>> description;
  std::optional<std::string> currency;
  std::optional<std::optional<std::string>> clientId;
  std::optional<bool> archived;
};

inline constexpr const char* kDefaultProjectColor = "#10b981";

class ProjectService {
 public:
  explicit ProjectService(store::Database& db) : db_(db) {}

  // Sorted by name regardless of case.
  std::vector<Project> list(const WorkspaceAccess& access);
  Project get(const WorkspaceAccess& access, const std::string& id);
  Project create(const WorkspaceAccess& access, const ProjectChanges& input);
  Project update(const WorkspaceAccess& access, const std::string& id, const ProjectChanges& changes);
  // The project's entries stay, without a project.
  void remove(const WorkspaceAccess& access, const std::string& id);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
