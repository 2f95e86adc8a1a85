/*
 * Writes goals as JSON, either alone or with the time counted towards them.
 */
#include "api/goal_json.hpp"

#include "api/json_output.hpp"

namespace orvella::api {

// A scope part that is not set comes out as null. `billable` is true or null, never false.
boost::json::object toJson(const domain::Goal& g) {
  return {{"id", g.id},
          {"type", domain::goalTypeName(g.type)},
          {"targetSeconds", g.targetSeconds},
          {"projectId", orNull(g.scope.projectId)},
          {"tagId", orNull(g.scope.tagId)},
          {"billable", g.scope.billableOnly ? boost::json::value(true) : nullptr},
          {"active", g.active},
          {"projectName", orNull(g.projectName)},
          {"projectColor", orNull(g.projectColor)},
          {"tagName", orNull(g.tagName)},
          {"tagColor", orNull(g.tagColor)}};
}

// Extends the plain goal's object, so a field added there appears here too.
boost::json::object toJson(const domain::GoalProgress& p) {
  auto o = toJson(p.goal);
  o["currentSeconds"] = p.currentSeconds;
  return o;
}

}  // namespace orvella::api
