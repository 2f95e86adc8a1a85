/*
 * Flags are defined in code, copied to storage by registerDefinitions, and evaluated per user from
 * storage. forUser therefore answers for the stored flags, not for the registry.
 */
#include "domain/feature_flags.hpp"

#include "store/flags_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

const std::vector<FlagDefinition>& flagRegistry() {
  static const std::vector<FlagDefinition> registry = {
      {"bug-report", "Lets users send bug reports from the account menu"},
  };
  return registry;
}

int rolloutBucket(const std::string& flagKey, const std::string& userId) {
  // The first 8 hex digits are read as a 32-bit number: "0000012d" is 301, bucket 1. Hashing the
  // key along with the user gives each flag its own spread of users.
  std::string hex = crypto::sha256Hex(flagKey + ":" + userId);
  return static_cast<int>(std::stoul(hex.substr(0, 8), nullptr, 16) % 100);
}

void FeatureFlags::registerDefinitions() {
  db_.write([](store::Connection& c) {
    for (const auto& def : flagRegistry()) store::flags::ensure(c, crypto::newId(), def.key, def.description, nowMs());
  });
}

std::map<std::string, bool> FeatureFlags::forUser(const std::string& userId,
                                                  const std::optional<std::string>& workspaceId) {
  auto [flags, overrides] = db_.read([&](store::Connection& c) {
    return std::make_pair(store::flags::list(c), store::flags::overridesFor(c, userId, workspaceId));
  });
  std::map<std::string, bool> out;
  for (const auto& f : flags) {
    std::optional<bool> byUser, byWorkspace;
    for (const auto& o : overrides) {
      if (o.flagId != f.id) continue;
      // An override without a userId counts as the workspace's.
      if (o.userId) byUser = o.enabled;
      else byWorkspace = o.enabled;
    }
    // An override decides even when the switch is off. The comparison is strict: 0 percent takes
    // nobody, 30 takes buckets 0 to 29, 100 everybody.
    if (byUser) out[f.key] = *byUser;
    else if (byWorkspace) out[f.key] = *byWorkspace;
    else out[f.key] = f.enabled && rolloutBucket(f.key, userId) < f.rolloutPercentage;
  }
  return out;
}

}  // namespace orvella::domain
