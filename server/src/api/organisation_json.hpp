#pragma once
// Projects, clients, tags and planned blocks as they travel on the wire.
#include <boost/json/object.hpp>

#include "domain/clients.hpp"
#include "domain/projects.hpp"
#include "domain/scheduled_entries.hpp"
#include "domain/tags.hpp"

namespace orvella::api {

boost::json::object toJson(const domain::Project& p);
boost::json::object toJson(const domain::Client& c);
boost::json::object toJson(const domain::Tag& t);
boost::json::object toJson(const domain::ScheduledEntry& e);

}  // namespace orvella::api
