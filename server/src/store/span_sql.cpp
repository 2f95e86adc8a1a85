#include "store/span_sql.hpp"

#include "util/days.hpp"

namespace orvella::store {

std::string localDaySql(std::string_view column, const std::vector<domain::TimeZone::OffsetSpan>& spans,
                        std::vector<Value>& params) {
  std::string col(column);
  std::string offset = spans.size() > 1 ? "CASE" : "";
  for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
    offset += " WHEN " + col + " < ? THEN CAST(? AS BIGINT)";
    params.emplace_back(spans[i].toMs);
    params.emplace_back(spans[i].offsetMs);
  }
  offset += spans.size() > 1 ? " ELSE CAST(? AS BIGINT) END" : "CAST(? AS BIGINT)";
  params.emplace_back(spans.back().offsetMs);
  // Both engines divide integers towards zero: a shift of a million days keeps every dividend positive, so
  // that the division floors for rows from before 1970 too.
  constexpr std::int64_t kShiftDays = 1'000'000;
  return "(" + col + " + " + offset + " + " + std::to_string(kShiftDays * kMsPerDay) + ") / " +
         std::to_string(kMsPerDay) + " - " + std::to_string(kShiftDays);
}

}  // namespace orvella::store
