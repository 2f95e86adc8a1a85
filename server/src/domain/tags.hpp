#pragma once
// Tags of a workspace: labels an entry may carry any number of.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/workspaces.hpp"
#include "model/tag.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct TagChanges {
  std::optional<std::string> name;
  std::optional<std::string> color;
};

inline constexpr const char* kDefaultTagColor = "#6366f1";

class TagService {
 public:
  explicit TagService(store::Database& db) : db_(db) {}

  std::vector<Tag> list(const WorkspaceAccess& access);
  Tag get(const WorkspaceAccess& access, const std::string& id);
  Tag create(const WorkspaceAccess& access, const TagChanges& input);
  Tag update(const WorkspaceAccess& access, const std::string& id, const TagChanges& changes);
  // Also takes it off every entry.
  void remove(const WorkspaceAccess& access, const std::string& id);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
