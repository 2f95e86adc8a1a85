#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::store::streak {

// Start of the user's earliest finished entry in the workspace.
std::optional<std::int64_t> firstStart(Connection& c, const std::string& workspaceId, const std::string& userId);

// The distinct local day numbers on which the user's finished entries in the workspace start, for the
// entries starting inside the spans (which must be consecutive); each span's offset turns its instants
// into local days, as domain::dayKeyOf does.
std::vector<std::int64_t> trackedDays(Connection& c, const std::string& workspaceId, const std::string& userId,
                                      const std::vector<domain::TimeZone::OffsetSpan>& spans);

}  // namespace orvella::store::streak
