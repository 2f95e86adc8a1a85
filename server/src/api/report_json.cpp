/*
 * Builds the JSON arrays for report breakdowns by project, tag and day, and for totals per
 * currency. Each function maps one row to one object in the order given, with no sorting, merging
 * or unit conversion, so the order and the sums are settled by the code that made the rows. An
 * empty list gives an empty array, not null.
 */
#include "api/report_json.hpp"

#include "api/json_output.hpp"

namespace orvella::api {

boost::json::array currencyTotalsJson(const std::vector<domain::CurrencyTotal>& list) {
  boost::json::array out;
  for (const auto& t : list) out.push_back(boost::json::object{{"currency", t.currency}, {"total", t.total}});
  return out;
}

// The three project fields pass through orNull, so a row without a project still has all its keys.
boost::json::array projectRowsJson(const std::vector<domain::ProjectRow>& rows) {
  boost::json::array out;
  for (const auto& r : rows)
    out.push_back(boost::json::object{{"projectId", orNull(r.projectId)},
                                      {"projectName", orNull(r.projectName)},
                                      {"projectColor", orNull(r.projectColor)},
                                      {"totalDuration", r.seconds},
                                      {"entryCount", r.count}});
  return out;
}

boost::json::array tagRowsJson(const std::vector<domain::TagRow>& rows) {
  boost::json::array out;
  for (const auto& r : rows)
    out.push_back(boost::json::object{{"tagId", r.tagId},
                                      {"tagName", r.tagName},
                                      {"tagColor", r.tagColor},
                                      {"totalDuration", r.seconds},
                                      {"entryCount", r.count}});
  return out;
}

// totalKey names the field holding the seconds, because callers need different names for the same
// rows.
boost::json::array dayRowsJson(const std::vector<domain::DayRow>& rows, const char* totalKey) {
  boost::json::array out;
  for (const auto& r : rows) out.push_back(boost::json::object{{"date", r.date}, {totalKey, r.seconds}});
  return out;
}

// The rows stay flat: a day with three projects gives three objects with the same date, and
// grouping them is left to the client.
boost::json::array dayProjectRowsJson(const std::vector<domain::DayProjectRow>& rows) {
  boost::json::array out;
  for (const auto& r : rows)
    out.push_back(boost::json::object{{"date", r.date},
                                      {"projectId", orNull(r.projectId)},
                                      {"projectName", orNull(r.projectName)},
                                      {"projectColor", orNull(r.projectColor)},
                                      {"totalDuration", r.seconds}});
  return out;
}

// Tag fields are written directly, without the orNull used for projects, so a row here always
// names a tag.
boost::json::array dayTagRowsJson(const std::vector<domain::DayTagRow>& rows) {
  boost::json::array out;
  for (const auto& r : rows)
    out.push_back(boost::json::object{{"date", r.date},
                                      {"tagId", r.tagId},
                                      {"tagName", r.tagName},
                                      {"tagColor", r.tagColor},
                                      {"totalDuration", r.seconds}});
  return out;
}

}  // namespace orvella::api
