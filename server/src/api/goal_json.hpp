#pragma once
#include <boost/json/object.hpp>

#include "domain/goals.hpp"

namespace orvella::api {

boost::json::object toJson(const domain::Goal& g);
// The goal with `currentSeconds`, the time so far in its current period.
boost::json::object toJson(const domain::GoalProgress& p);

}  // namespace orvella::api
