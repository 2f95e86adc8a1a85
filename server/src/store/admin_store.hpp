#pragma once
// What administrators change about feature flags: switches, rollout and per-user or per-workspace overrides.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"
#include "store/flags_store.hpp"

namespace orvella::store::admin {

std::optional<flags::FlagRow> flagById(Connection& c, const std::string& id);
void updateFlag(Connection& c, const std::string& id, bool enabled, int rolloutPercentage, std::int64_t now);

std::vector<flags::OverrideRow> overridesOf(Connection& c, const std::string& flagId);
std::optional<flags::OverrideRow> overrideById(Connection& c, const std::string& flagId, const std::string& id);
// The existing override of the flag for exactly this user or workspace.
std::optional<flags::OverrideRow> overrideForTarget(Connection& c, const std::string& flagId,
                                                    const std::optional<std::string>& userId,
                                                    const std::optional<std::string>& workspaceId);
void insertOverride(Connection& c, const flags::OverrideRow& o, std::int64_t now);
void setOverrideEnabled(Connection& c, const std::string& id, bool enabled);
void removeOverride(Connection& c, const std::string& id);

bool userExists(Connection& c, const std::string& id);
bool workspaceExists(Connection& c, const std::string& id);

}  // namespace orvella::store::admin
