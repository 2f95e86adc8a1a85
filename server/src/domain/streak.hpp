#pragma once
// Days in a row with tracked time. A day counts when the user has a finished entry that starts on that
// local day. The current streak is the run that ends today, or yesterday while today has no time yet.
#include <cstdint>
#include <vector>

#include "domain/workspaces.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct StreakSummary {
  std::int64_t streak = 0;
  std::int64_t longestStreak = 0;   // the longest run ever, the current one included
  bool isNewPersonalBest = false;   // current run ≥ 2 days and longer than every earlier run
};

// days: local day numbers (days since 1970-01-01) with tracked time, in any order, repeats allowed.
// Days after today are left out.
StreakSummary summarizeStreak(std::vector<std::int64_t> days, std::int64_t today);

// The local day number of an instant, given the zone's UTC offset at that instant. Storage computes the
// same thing in SQL over stretches of constant offset (TimeZone::offsetSpans).
std::int64_t dayKeyOf(std::int64_t utcMs, std::int64_t offsetMs);

class StreakService {
 public:
  explicit StreakService(store::Database& db) : db_(db) {}
  StreakSummary current(const WorkspaceAccess& access, const TimeZone& zone, std::int64_t nowMs);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
