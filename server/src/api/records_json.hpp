#pragma once
// Records as they travel on the wire (camelCase fields).
#include <boost/json/object.hpp>

#include "model/records.hpp"

namespace orvella::api {

boost::json::object toJson(const domain::User& u);
boost::json::object toJson(const domain::Workspace& w);
boost::json::object consentJson(const domain::User& u);

}  // namespace orvella::api
