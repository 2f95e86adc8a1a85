#include "api/json_input.hpp"
#include "api/organisation_json.hpp"
#include "api/routes.hpp"
#include "domain/organisation_stats.hpp"
#include "domain/projects.hpp"
#include "util/clock.hpp"

namespace orvella::api {

namespace {
domain::ProjectChanges projectChanges(const JsonInput& in) {
  domain::ProjectChanges ch;
  if (in.has("name")) ch.name = in.requiredString("name");
  if (in.has("color")) ch.color = in.requiredString("color");
  ch.description = in.nullableString("description");
  if (in.has("currency")) ch.currency = in.requiredString("currency");
  ch.clientId = in.nullableString("clientId");
  ch.archived = in.optionalBool("archived");
  return ch;
}
}  // namespace

void addProjectRoutes(http::Router& r, Services& s) {
  auto* projects = &s.projects;
  auto* stats = &s.organisationStats;

  r.add("GET", "/api/projects", [&s, projects](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    boost::json::array out;
    for (const auto& p : projects->list(access)) out.push_back(toJson(p));
    return jsonResponse(out);
  });

  r.add("GET", "/api/projects/stats", [&s, stats](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    boost::json::object out;
    for (const auto& [id, st] : stats->projects(access, requestTimeZone(req), nowMs())) {
      boost::json::array earnings;
      for (const auto& e : st.earnings) earnings.push_back({{"currency", e.currency}, {"total", e.total}});
      out[id] = {{"totalDuration", st.totalSeconds}, {"monthDuration", st.monthSeconds}, {"earnings", earnings}};
    }
    return jsonResponse(out);
  });

  r.add("GET", "/api/projects/:id", [&s, projects](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    return jsonResponse(toJson(projects->get(access, req.param("id"))));
  });

  r.add("POST", "/api/projects", [&s, projects](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(projects->create(access, projectChanges(in))), 201);
  });

  r.add("PUT", "/api/projects/:id", [&s, projects](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(projects->update(access, req.param("id"), projectChanges(in))));
  });

  r.add("DELETE", "/api/projects/:id", [&s, projects](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
    projects->remove(access, req.param("id"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });
}

}  // namespace orvella::api
