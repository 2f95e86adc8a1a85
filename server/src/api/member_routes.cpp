#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/errors.hpp"
#include "domain/members.hpp"

namespace orvella::api {

namespace {
boost::json::object toJson(const domain::WorkspaceMember& m) {
  return {{"userId", m.userId}, {"userName", m.userName}, {"userEmail", m.userEmail}, {"role", domain::roleName(m.role)}};
}
}  // namespace

void addMemberRoutes(http::Router& r, Services& s) {
  auto* members = &s.members;

  // The workspace is the one in the path; a non-member gets 403 from access().
  r.add("GET", "/api/workspaces/:id/members", [&s, members](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = s.workspaces.access(caller.user().id, req.param("id"));
    boost::json::array out;
    for (const auto& m : members->list(access)) out.push_back(toJson(m));
    return jsonResponse(out);
  });

  r.add("PUT", "/api/workspaces/:id/members/:userId", [&s, members](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = s.workspaces.access(caller.user().id, req.param("id"));
    auto in = JsonInput::parse(req.body);
    auto role = domain::parseRole(in.requiredString("role"));
    if (!role) throw domain::invalid("Role must be owner, admin, member or viewer");
    return jsonResponse(toJson(members->changeRole(access, req.param("userId"), *role)));
  });

  r.add("DELETE", "/api/workspaces/:id/members/:userId", [&s, members](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = s.workspaces.access(caller.user().id, req.param("id"));
    members->remove(access, req.param("userId"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });
}

}  // namespace orvella::api
