#pragma once
// Feature flag administration. Only administrators (User::isAdmin) get here.
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "store/database.hpp"

namespace orvella::domain {

// 403 for everyone who is not an administrator of the service.
void requireAdministrator(const User& user);

struct FlagSettings {
  std::string id;
  std::string key;
  std::optional<std::string> description;
  bool enabled = false;
  int rolloutPercentage = 100;
  std::int64_t overrideCount = 0;
};

struct FlagOverride {
  std::string id;
  std::optional<std::string> userId;       // exactly one of userId
  std::optional<std::string> workspaceId;  // and workspaceId is set
  bool enabled = true;
};

class FlagAdministration {
 public:
  explicit FlagAdministration(store::Database& db) : db_(db) {}

  std::vector<FlagSettings> list();
  FlagSettings update(const std::string& flagId, std::optional<bool> enabled, std::optional<std::int64_t> rollout);

  std::vector<FlagOverride> overrides(const std::string& flagId);
  // A second override for the same target replaces the first one's setting.
  FlagOverride setOverride(const std::string& flagId, const FlagOverride& wanted);
  void removeOverride(const std::string& flagId, const std::string& overrideId);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
