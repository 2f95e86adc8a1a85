#include "store/streak_store.hpp"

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
  // One pass over the user's entries: the offset of each start's span, then whole days. Both engines
  // divide integers towards zero, so a shift of a million days keeps every dividend positive.
  std::vector<Value> params;
  std::string offset;
  for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
    offset += "WHEN start_time < CAST(? AS BIGINT) THEN CAST(? AS BIGINT) ";
    params.push_back(spans[i].toMs);
    params.push_back(spans[i].offsetMs);
  }
  offset = offset.empty() ? "CAST(? AS BIGINT)" : "CASE " + offset + "ELSE CAST(? AS BIGINT) END";
  params.push_back(spans.back().offsetMs);
  params.insert(params.end(), {workspaceId, userId, spans.front().fromMs, spans.back().toMs});
  auto rows = c.query("SELECT DISTINCT (start_time + " + offset + " + 86400000000000) / 86400000 - 1000000 "
                      "FROM time_entries WHERE workspace_id = ? AND user_id = ? AND end_time IS NOT NULL "
                      "AND start_time >= ? AND start_time < ?",
                      params);
  std::vector<std::int64_t> days;
  days.reserve(rows.size());
  for (const auto& r : rows) days.push_back(r.integer(0));
  return days;
}

}  // namespace orvella::store::streak
