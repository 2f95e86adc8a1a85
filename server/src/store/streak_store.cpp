#include "store/streak_store.hpp"

#include "store/span_sql.hpp"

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
  // One pass over the user's entries: the offset of each start's span, then whole days.
  std::vector<Value> params;
  auto day = localDaySql("start_time", spans, params);
  params.insert(params.end(), {workspaceId, userId, spans.front().fromMs, spans.back().toMs});
  auto rows = c.query("SELECT DISTINCT " + day +
                      " FROM time_entries WHERE workspace_id = ? AND user_id = ? AND end_time IS NOT NULL "
                      "AND start_time >= ? AND start_time < ?",
                      params);
  std::vector<std::int64_t> days;
  days.reserve(rows.size());
  for (const auto& r : rows) days.push_back(r.integer(0));
  return days;
}

}  // namespace orvella::store::streak
