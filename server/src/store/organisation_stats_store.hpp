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

// The report filters: each list that is not empty keeps only the entries that match one of its ids (a
// client by the entry's project). Callers bound the lists.
struct EntryFilter {
  std::vector<std::string> projectIds, clientIds, tagIds;
};

struct Scope {
  std::string workspaceId;
  std::optional<std::string> userId;  // none: every member's entries
  std::optional<std::int64_t> fromMs, toMs;  // set: only entries that start within [fromMs, toMs)
  EntryFilter filter;
};

struct DurationTotals {
  std::int64_t totalSeconds = 0;
  std::int64_t monthSeconds = 0;  // of entries that start within [monthFromMs, monthToMs)
  std::int64_t billableSeconds = 0;
  std::int64_t monthBillableSeconds = 0;
};

std::map<std::string, DurationTotals> tagDurations(Connection& c, const Scope& scope, std::int64_t monthFromMs,
                                                   std::int64_t monthToMs);

// The rate periods of a workspace: period i starts at periodStarts[i] (ascending) and lasts until the next.
// Work before the first start lies in period -1, where no rate is in force.

// Time of one project that shares billability, being in the month and rate period. One pass over the
// workspace's entries gives both the durations and the base of the earnings.
struct ProjectTimeGroup {
  std::string projectId;
  bool billable = true;
  bool inMonth = false;  // starts within [monthFromMs, monthToMs)
  int period = -1;
  std::int64_t seconds = 0;
};
std::vector<ProjectTimeGroup> projectTime(Connection& c, const Scope& scope, std::int64_t monthFromMs,
                                          std::int64_t monthToMs, const std::vector<std::int64_t>& periodStarts);

// Billable finished time per project (none: entries without project) and rate period, the base of the
// earnings of a filtered report.
struct BillableGroup {
  std::optional<std::string> projectId;
  int period = -1;
  std::int64_t seconds = 0;
};
std::vector<BillableGroup> billableTime(Connection& c, const Scope& scope, const std::vector<std::int64_t>& periodStarts);

// Billable time of one project and rate period that carries exactly these of the rated tags (at least one).
// Reads only entries with a rated tag, found through the tag index.
struct RatedTagGroup {
  std::string projectId;
  int period = 0;
  std::vector<std::string> tagIds;
  std::int64_t seconds = 0;
};
std::vector<RatedTagGroup> billableRatedTagTime(Connection& c, const Scope& scope,
                                                const std::vector<std::int64_t>& periodStarts,
                                                const std::vector<std::string>& ratedTags);

// The same groups for the whole workspace from the rollups, over entries that start within [fromMs, toMs)
// (kBeforeAll / kAfterAll of store/rollups_store.hpp for no bound); nullopt when the rollups do not know
// every rated tag as one (a workspace past the tags a mask holds), and only the entries can tell.
std::optional<std::vector<RatedTagGroup>> rolledUpRatedTagTime(Connection& c, const std::string& workspaceId,
                                                               const std::vector<std::int64_t>& periodStarts,
                                                               const std::vector<std::string>& ratedTags,
                                                               std::int64_t fromMs, std::int64_t toMs);

}  // namespace orvella::store::organisation_stats
