#pragma once
#include <boost/json/object.hpp>

#include "model/time_entry.hpp"

namespace orvella::api {

boost::json::object toJson(const domain::TimeEntry& e);
boost::json::object toJson(const domain::EntryLink& l);
boost::json::object toJson(const domain::EntrySuggestion& s);

}  // namespace orvella::api
