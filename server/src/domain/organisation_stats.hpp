#pragma once
// Time and earnings per project and time per tag, as the organisation pages list them. Owners and admins
// see the whole workspace's time; everyone else only their own (docs/permissions.md, "Statistics").
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/earnings.hpp"
#include "domain/workspaces.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"
#include "store/organisation_stats_store.hpp"

namespace orvella::domain {

struct ProjectStats {
  std::int64_t totalSeconds = 0;
  std::int64_t monthSeconds = 0;
  std::vector<CurrencyTotal> earnings;
  std::int64_t billableSeconds = 0;
  std::int64_t monthBillableSeconds = 0;
};

struct TagStats {
  std::int64_t totalSeconds = 0;
  std::int64_t monthSeconds = 0;
  std::int64_t billableSeconds = 0;
  std::int64_t monthBillableSeconds = 0;
};

// [from, to) of the local month that holds the instant.
struct InstantRange {
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
};
InstantRange monthAround(const TimeZone& zone, std::int64_t utcMs);

// The stretches within which no rate changes: one per distinct effectiveFrom date of the book, starting at
// that local midnight, with the tags that carry a rate anywhere. Earnings are then a function of
// (project, period, rated tags) alone, which storage can group by.
struct RatePeriods {
  std::vector<std::string> dates;        // ascending YYYY-MM-DD
  std::vector<std::int64_t> startsMs;    // local midnight of each date, in the zone
  std::vector<std::string> ratedTags;
};
RatePeriods ratePeriods(const RateBook& book, const TimeZone& zone);

// Billable time with rated tags per project, rate period and set of rated tags, of entries that start
// within [fromMs, toMs); the whole workspace's from the rollups where they can tell, else from the entries.
// Groups without time are left out: they would earn nothing but still name a currency.
std::vector<store::organisation_stats::RatedTagGroup> ratedTagTime(store::Connection& c, const std::string& workspaceId,
                                                                   const std::optional<std::string>& userId,
                                                                   const RatePeriods& periods, std::int64_t fromMs,
                                                                   std::int64_t toMs);

class OrganisationStats {
 public:
  explicit OrganisationStats(store::Database& db) : db_(db) {}

  // Keyed by project / tag id; those without finished time are missing. memberId narrows them to one
  // member's time, as the reports' member choice does (someone else's only for roles that see others').
  std::map<std::string, ProjectStats> projects(const WorkspaceAccess& access, const TimeZone& zone, std::int64_t nowMs,
                                               const std::optional<std::string>& memberId = {});
  std::map<std::string, TagStats> tags(const WorkspaceAccess& access, const TimeZone& zone, std::int64_t nowMs,
                                       const std::optional<std::string>& memberId = {});

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
