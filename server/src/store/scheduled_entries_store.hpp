#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/scheduled_entry.hpp"
#include "store/database.hpp"

namespace orvella::store::scheduled {

// The member's blocks that start within [fromMs, toMs] (either bound optional), by start time.
std::vector<domain::ScheduledEntry> list(Connection& c, const std::string& workspaceId, const std::string& userId,
                                         std::optional<std::int64_t> fromMs, std::optional<std::int64_t> toMs);
std::optional<domain::ScheduledEntry> find(Connection& c, const std::string& workspaceId, const std::string& id);
void insert(Connection& c, const domain::ScheduledEntry& e, std::int64_t now);
void update(Connection& c, const domain::ScheduledEntry& e);
void remove(Connection& c, const std::string& workspaceId, const std::string& id);

}  // namespace orvella::store::scheduled
