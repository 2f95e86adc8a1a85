/*
 * Lists, saves and removes a member's goals, and reports goal progress and the current streak. The
 * handlers pass the workspace access on to the goal or streak service and write its results as
 * JSON. Reading needs only readWorkspace, while saving and removing need trackTime. Progress and
 * streak also depend on the request's time zone and the present moment.
 */
#include "api/goal_json.hpp"
#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/errors.hpp"
#include "domain/goals.hpp"
#include "domain/streak.hpp"
#include "util/clock.hpp"

namespace orvella::api {

namespace {

// Checks only the shape of the body: a known type, a targetSeconds, and optional project, tag and
// billable limits that stay unset when absent.
domain::NewGoal newGoal(const http::Request& req) {
  auto in = JsonInput::parse(req.body);
  domain::NewGoal g;
  auto type = domain::parseGoalType(in.requiredString("type"));
  // The optional has to be tested before it is dereferenced below.
  if (!type) throw domain::invalid("type must be \"daily\" or \"weekly\"");
  g.type = *type;
  g.targetSeconds = in.requiredInt("targetSeconds");
  g.scope.projectId = in.optionalString("projectId");
  g.scope.tagId = in.optionalString("tagId");
  // A goal counts either all time or billable time only; there is no goal for non-billable time.
  if (auto b = in.optionalBool("billable")) {
    // An explicit false is refused rather than read as "all time", so {"billable": false} is an
    // error, while null or no field leaves billableOnly untouched.
    if (!*b) throw domain::invalid("billable must be true or null");
    g.scope.billableOnly = true;
  }
  return g;
}

}  // namespace

void addGoalRoutes(Registrar& r, Services& s) {
  using enum domain::Action;
  auto* goals = &s.goals;
  auto* streaks = &s.streaks;

  r.member("GET", "/api/goals", readWorkspace,
           [goals](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             boost::json::array out;
             for (const auto& g : goals->list(access)) out.push_back(toJson(g));
             return jsonResponse(out);
           });

  r.member("POST", "/api/goals", trackTime, [goals](http::Request& req, const Caller&, const WorkspaceAccess& access) {
    // newGoal runs before save is entered, so a body it refuses changes nothing.
    return jsonResponse(toJson(goals->save(access, newGoal(req))));
  });

  r.member("DELETE", "/api/goals/:id", trackTime,
           [goals](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             goals->remove(access, req.param("id"));
             return okResponse();
           });

  r.member("GET", "/api/goals/progress", readWorkspace,
           [goals](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             boost::json::array out;
             // One call yields every goal's progress, so the whole list is measured against the
             // same nowMs() value.
             for (const auto& p : goals->progress(access, requestTimeZone(req), nowMs())) {
               out.push_back(toJson(p));
             }
             return jsonResponse(out);
           });

  r.member(
      "GET", "/api/streak/current", readWorkspace,
      [streaks](http::Request& req, const Caller&, const WorkspaceAccess& access) {
        auto st = streaks->current(access, requestTimeZone(req), nowMs());
        return jsonResponse(boost::json::object{
            {"streak", st.streak}, {"longestStreak", st.longestStreak}, {"isNewPersonalBest", st.isNewPersonalBest}});
      });
}

}  // namespace orvella::api
