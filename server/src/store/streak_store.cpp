#include "store/streak_store.hpp"

#include <algorithm>

#include "store/rollups_store.hpp"

namespace orvella::store::streak {

std::optional<std::int64_t> firstStart(Connection& c, const std::string& workspaceId, const std::string& userId) {
  auto r = c.queryOne(
      "SELECT MIN(start_time) FROM time_entries WHERE workspace_id = ? AND user_id = ? AND end_time IS NOT NULL",
      {workspaceId, userId});
  if (!r || r->isNull(0)) return std::nullopt;
  return r->integer(0);
}

std::vector<std::int64_t> trackedDays(Connection& c, const std::string& workspaceId, const std::string& userId,
                                      const std::vector<domain::TimeZone::OffsetSpan>& spans) {
  if (spans.empty()) return {};
  // The member's rollup rows, one per UTC day, rather than every entry of their history. They count a
  // running entry too, which makes no day tracked: it is taken off the stretch it starts in.
  auto pieces = rollups::localDays(spans);
  auto sums = rollups::segments(c, workspaceId, 'u', pieces.bounds, userId);
  std::vector<std::int64_t> entries(sums.size(), 0);
  for (std::size_t i = 0; i < sums.size(); ++i)
    for (const auto& [key, sum] : sums[i]) entries[i] += sum.entries;
  for (const auto& r : c.query("SELECT start_time FROM time_entries WHERE workspace_id = ? AND user_id = ? AND "
                               "end_time IS NULL",
                               {workspaceId, userId})) {
    auto at = std::upper_bound(pieces.bounds.begin(), pieces.bounds.end(), r.integer(0)) - pieces.bounds.begin() - 1;
    if (at >= 0 && static_cast<std::size_t>(at) < entries.size()) --entries[static_cast<std::size_t>(at)];
  }
  std::vector<std::int64_t> days;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i] > 0) days.push_back(pieces.days[i]);
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return days;
}

}  // namespace orvella::store::streak
