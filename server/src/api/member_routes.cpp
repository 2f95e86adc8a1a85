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

// Any member gets in, except to hand the workspace over; the member service decides by role what each may
// change.
void addMemberRoutes(Registrar& r, Services& s) {
  auto* members = &s.members;
  constexpr auto read = domain::Action::readWorkspace;

  r.pathMember("GET", "/api/workspaces/:id/members", read,
               [members](http::Request&, const Caller&, const domain::WorkspaceAccess& access) {
                 boost::json::array out;
                 for (const auto& m : members->list(access)) out.push_back(toJson(m));
                 return jsonResponse(out);
               });

  r.pathMember("PUT", "/api/workspaces/:id/members/:userId", read,
               [members](http::Request& req, const Caller&, const domain::WorkspaceAccess& access) {
                 auto in = JsonInput::parse(req.body);
                 auto role = domain::parseRole(in.requiredString("role"));
                 if (!role) throw domain::invalid("Role must be owner, admin, member or viewer");
                 return jsonResponse(toJson(members->changeRole(access, req.param("userId"), *role)));
               });

  r.pathMember("DELETE", "/api/workspaces/:id/members/:userId", read,
               [members](http::Request& req, const Caller&, const domain::WorkspaceAccess& access) {
                 members->remove(access, req.param("userId"));
                 return okResponse();
               });

  // Its own route rather than a role in the member PUT: two members change at once, and only the owner
  // may ask.
  r.pathMember("POST", "/api/workspaces/:id/transfer-ownership", domain::Action::manageMembers,
               [members](http::Request& req, const Caller&, const domain::WorkspaceAccess& access) {
                 auto in = JsonInput::parse(req.body);
                 boost::json::array out;
                 for (const auto& m : members->transferOwnership(access, in.requiredString("userId"))) out.push_back(toJson(m));
                 return jsonResponse(out);
               });
}

}  // namespace orvella::api
