#include "api/json_input.hpp"
#include "api/organisation_json.hpp"
#include "api/routes.hpp"
#include "domain/organisation_stats.hpp"
#include "domain/tags.hpp"
#include "util/clock.hpp"

namespace orvella::api {

namespace {
domain::TagChanges tagChanges(const JsonInput& in) {
  domain::TagChanges ch;
  if (in.has("name")) ch.name = in.requiredString("name");
  if (in.has("color")) ch.color = in.requiredString("color");
  return ch;
}
}  // namespace

void addTagRoutes(http::Router& r, Services& s) {
  auto* tags = &s.tags;
  auto* stats = &s.organisationStats;

  r.add("GET", "/api/tags", [&s, tags](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    boost::json::array out;
    for (const auto& t : tags->list(access)) out.push_back(toJson(t));
    return jsonResponse(out);
  });

  r.add("GET", "/api/tags/stats", [&s, stats](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    boost::json::object out;
    for (const auto& [id, st] : stats->tags(access, requestTimeZone(req), nowMs()))
      out[id] = {{"totalDuration", st.totalSeconds}, {"monthDuration", st.monthSeconds}};
    return jsonResponse(out);
  });

  r.add("GET", "/api/tags/:id", [&s, tags](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    return jsonResponse(toJson(tags->get(access, req.param("id"))));
  });

  r.add("POST", "/api/tags", [&s, tags](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(tags->create(access, tagChanges(in))), 201);
  });

  r.add("PUT", "/api/tags/:id", [&s, tags](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(tags->update(access, req.param("id"), tagChanges(in))));
  });

  r.add("DELETE", "/api/tags/:id", [&s, tags](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
    tags->remove(access, req.param("id"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });
}

}  // namespace orvella::api
