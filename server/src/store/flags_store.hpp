#pragma once
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace orvella::store::flags {

struct FlagRow {
  std::string id;
  std::string key;
  std::optional<std::string> description;
  bool enabled = false;
  int rolloutPercentage = 100;
  std::int64_t overrideCount = 0;
};

struct OverrideRow {
  std::string id;
  std::string flagId;
  std::optional<std::string> userId;
  std::optional<std::string> workspaceId;
  bool enabled = false;
};

std::vector<FlagRow> list(Connection& c);
// Inserts the flag when its key is new; an existing flag keeps its stored settings.
void ensure(Connection& c, const std::string& id, const std::string& key, const std::string& description,
            std::int64_t now);
// Overrides that concern this user directly or through the given workspace.
std::vector<OverrideRow> overridesFor(Connection& c, const std::string& userId, const std::optional<std::string>& workspaceId);

}  // namespace orvella::store::flags
