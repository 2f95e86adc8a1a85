#include "api/goal_json.hpp"
#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/errors.hpp"
#include "domain/goals.hpp"
#include "domain/streak.hpp"
#include "util/clock.hpp"

namespace orvella::api {

namespace {

domain::NewGoal newGoal(const http::Request& req) {
  auto in = JsonInput::parse(req.body);
  domain::NewGoal g;
  auto type = domain::parseGoalType(in.requiredString("type"));
  if (!type) throw domain::invalid("type must be \"daily\" or \"weekly\"");
  g.type = *type;
  g.targetSeconds = in.requiredInt("targetSeconds");
  g.scope.projectId = in.optionalString("projectId");
  g.scope.tagId = in.optionalString("tagId");
  // A goal counts either all time or billable time only; there is no goal for non-billable time.
  if (auto b = in.optionalBool("billable")) {
    if (!*b) throw domain::invalid("billable must be true or null");
    g.scope.billableOnly = true;
  }
  return g;
}

}  // namespace

void addGoalRoutes(http::Router& r, Services& s) {
  auto* goals = &s.goals;
  auto* streaks = &s.streaks;

  r.add("GET", "/api/goals", [&s, goals](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    boost::json::array out;
    for (const auto& g : goals->list(access)) out.push_back(toJson(g));
    return jsonResponse(out);
  });

  r.add("POST", "/api/goals", [&s, goals](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::trackTime);
    return jsonResponse(toJson(goals->save(access, newGoal(req))));
  });

  r.add("DELETE", "/api/goals/:id", [&s, goals](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::trackTime);
    goals->remove(access, req.param("id"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });

  r.add("GET", "/api/goals/progress", [&s, goals](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    boost::json::array out;
    for (const auto& p : goals->progress(access, requestTimeZone(req), nowMs())) {
      out.push_back(toJson(p));
    }
    return jsonResponse(out);
  });

  r.add("GET", "/api/streak/current", [&s, streaks](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    auto st = streaks->current(access, requestTimeZone(req), nowMs());
    return jsonResponse(boost::json::object{
        {"streak", st.streak}, {"longestStreak", st.longestStreak}, {"isNewPersonalBest", st.isNewPersonalBest}});
  });
}

}  // namespace orvella::api
