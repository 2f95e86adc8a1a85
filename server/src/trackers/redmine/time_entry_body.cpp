#include "trackers/redmine/time_entry_body.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <cmath>

namespace orvella::trackers::redmine {

namespace json = boost::json;

std::string shortenUtf8(const std::string& text, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Count lead bytes only: continuation bytes (10xxxxxx) belong to the character before.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == maxChars) return text.substr(0, i);
  }
  return text;
}

std::string timeEntryBody(const domain::TrackerTimeEntry& entry) {
  json::object e;
  // The project follows the issue; an entry moved to a project itself must let go of its issue.
  if (entry.target == domain::TrackerTimeEntry::Target::project) {
    e["project_id"] = entry.targetId;
    e["issue_id"] = "";
  } else {
    e["issue_id"] = entry.targetId;
  }
  // Redmine keeps hours as a float: four decimals keep its sums within a second of ours.
  e["hours"] = std::round(static_cast<double>(entry.seconds) / 0.36) / 10000.0;
  e["spent_on"] = entry.spentOn;
  if (entry.activityId) e["activity_id"] = *entry.activityId;
  e["comments"] = shortenUtf8(entry.comments, kMaxCommentChars);
  if (!entry.customFields.empty()) {
    json::array fields;
    for (const auto& [id, value] : entry.customFields) fields.push_back(json::object{{"id", id}, {"value", value}});
    e["custom_fields"] = std::move(fields);
  }
  return json::serialize(json::object{{"time_entry", std::move(e)}});
}

}  // namespace orvella::trackers::redmine
