#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/invitations.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

namespace {
// The workspace side of an invitation.
boost::json::object listed(const domain::Invitation& i) {
  return {{"id", i.id}, {"email", i.email}, {"role", domain::roleName(i.role)}, {"expiresAt", formatIsoUtc(i.expiresAt)}};
}

// What the link shows to the invitee.
boost::json::object invitee(const domain::Invitation& i) {
  return {{"email", i.email},
          {"role", domain::roleName(i.role)},
          {"status", i.status},
          {"expiresAt", formatIsoUtc(i.expiresAt)},
          {"workspaceName", i.workspaceName},
          {"inviterName", i.inviterName}};
}
}  // namespace

void addInvitationRoutes(http::Router& r, Services& s) {
  auto* invitations = &s.invitations;

  r.add("GET", "/api/workspaces/:id/invitations", [&s, invitations](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = s.workspaces.access(caller.user().id, req.param("id"));
    boost::json::array out;
    for (const auto& i : invitations->listPending(access)) out.push_back(listed(i));
    return jsonResponse(out);
  });

  r.add("POST", "/api/workspaces/:id/invitations", [&s, invitations](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = s.workspaces.access(caller.user().id, req.param("id"));
    auto in = JsonInput::parse(req.body);
    auto email = in.requiredString("email");
    auto role = in.requiredString("role");
    return jsonResponse(listed(invitations->invite(access, caller.user(), email, role)), 201);
  });

  r.add("DELETE", "/api/workspaces/:id/invitations/:invitationId", [&s, invitations](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = s.workspaces.access(caller.user().id, req.param("id"));
    invitations->cancel(access, req.param("invitationId"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });

  // Signed out as well: the page shows the invitation before the invitee signs in.
  r.add("GET", "/api/invitations/:token", [invitations](http::Request& req) {
    return jsonResponse(invitee(invitations->byToken(req.param("token"))));
  });

  r.add("POST", "/api/invitations/accept", [&s, invitations](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto in = JsonInput::parse(req.body);
    auto joined = invitations->accept(caller.user(), in.requiredString("token"));
    return jsonResponse(boost::json::object{{"workspaceId", joined.workspaceId}, {"workspaceName", joined.workspaceName}});
  });

  r.add("POST", "/api/invitations/decline", [&s, invitations](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto in = JsonInput::parse(req.body);
    invitations->decline(caller.user(), in.requiredString("token"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });
}

}  // namespace orvella::api
