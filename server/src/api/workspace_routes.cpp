#include "api/json_input.hpp"
#include "api/records_json.hpp"
#include "api/routes.hpp"

namespace orvella::api {

void addWorkspaceRoutes(http::Router& r, Services& s) {
  r.add("GET", "/api/workspaces", [&s](http::Request& req) {
    auto caller = requireCaller(req, s);
    boost::json::array out;
    for (const auto& w : s.workspaces.list(caller.user().id)) out.push_back(toJson(w));
    return jsonResponse(out);
  });

  r.add("POST", "/api/workspaces", [&s](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto in = JsonInput::parse(req.body);
    auto name = in.requiredString("name");
    auto slug = in.requiredString("slug");
    auto description = in.optionalString("description");
    return jsonResponse(toJson(s.workspaces.create(caller.user().id, name, slug, description)), 201);
  });

  r.add("PUT", "/api/workspaces/:id", [&s](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto in = JsonInput::parse(req.body);
    domain::WorkspaceChanges ch;
    if (in.has("name")) ch.name = in.requiredString("name");
    if (in.has("slug")) ch.slug = in.requiredString("slug");
    ch.description = in.nullableString("description");
    if (in.has("currency")) ch.currency = in.requiredString("currency");
    return jsonResponse(toJson(s.workspaces.update(caller.user().id, req.param("id"), ch)));
  });

  r.add("DELETE", "/api/workspaces/:id", [&s](http::Request& req) {
    auto caller = requireCaller(req, s);
    s.workspaces.remove(caller.user().id, req.param("id"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });
}

}  // namespace orvella::api
