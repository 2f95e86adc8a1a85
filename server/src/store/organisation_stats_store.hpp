#pragma once
// Time summed per project and per tag, in SQL: workspaces hold millions of entries, so nothing here loads
// entries one by one. Only finished entries count; durations are whole seconds per entry, as lists show them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace orvella::store::organisation_stats {

struct Scope {
  std::string workspaceId;
  std::optional<std::string> userId;  // none: every member's entries
};

struct DurationTotals {
  std::int64_t totalSeconds = 0;
  std::int64_t monthSeconds = 0;  // of entries that start within [monthFromMs, monthToMs)
};

std::map<std::string, DurationTotals> projectDurations(Connection& c, const Scope& scope, std::int64_t monthFromMs,
                                                       std::int64_t monthToMs);
std::map<std::string, DurationTotals> tagDurations(Connection& c, const Scope& scope, std::int64_t monthFromMs,
                                                   std::int64_t monthToMs);

// Billable seconds of one project that share everything the rate depends on.
struct BillableGroup {
  std::string projectId;
  std::size_t period = 0;            // index into periodStarts: the last start at or before the work's start
  std::vector<std::string> tagIds;   // those of ratedTags the work carries
  std::int64_t seconds = 0;
};

// Finished billable work with a project, grouped by project, rate period and set of rated tags. Work that
// starts before periodStarts[0] has no rate in force and is left out; periodStarts must ascend.
std::vector<BillableGroup> billableGroups(Connection& c, const Scope& scope, const std::vector<std::int64_t>& periodStarts,
                                          const std::vector<std::string>& ratedTags);

}  // namespace orvella::store::organisation_stats
