#pragma once
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <string>
#include <vector>

#include "model/time_entry.hpp"

namespace orvella::domain {
struct PushResult;
}

namespace orvella::api {

boost::json::object toJson(const domain::TimeEntry& e);
boost::json::object toJson(const domain::EntryLink& l);
// The text of toJson(e), appended to `out` without building the document: a page of entries is the
// hottest answer there is.
void appendJson(std::string& out, const domain::TimeEntry& e);
boost::json::object toJson(const domain::EntrySuggestion& s);
// {integrationId, instanceId, ok, error (when not ok)}
boost::json::object toJson(const domain::PushResult& r);
boost::json::array toJson(const std::vector<domain::PushResult>& results);

}  // namespace orvella::api
