#pragma once
// Feature flags: the keys live in code (kFlagRegistry); their switch, rollout and overrides live in storage.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace orvella::domain {

struct FlagDefinition {
  const char* key;
  const char* description;
};

const std::vector<FlagDefinition>& flagRegistry();

// Stable bucket 0..99 of a user for a flag, so a rollout percentage picks the same users every time.
int rolloutBucket(const std::string& flagKey, const std::string& userId);

class FeatureFlags {
 public:
  explicit FeatureFlags(store::Database& db) : db_(db) {}
  // Adds registry flags missing from storage (off until an administrator turns them on).
  void registerDefinitions();
  // Every known flag → on/off for this user: a user override wins, then one for the workspace, then the
  // switch and the rollout percentage.
  std::map<std::string, bool> forUser(const std::string& userId, const std::optional<std::string>& workspaceId);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
