/*
 * Serves both sides of a workspace invitation. Members list, send, resend and cancel invitations
 * under the workspace's path, where the route has already resolved their access and hands it on to
 * the service. The invitee works with the token instead: it opens the invitation without a
 * session, and a signed-in user then accepts or declines it. Two JSON shapes keep the sides apart.
 */
#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/invitations.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

namespace {
// The workspace side of an invitation.
boost::json::object listed(const domain::Invitation& i) {
  // The id is what the resend and cancel routes take as :invitationId.
  return {{"id", i.id}, {"email", i.email}, {"role", domain::roleName(i.role)}, {"expiresAt", formatIsoUtc(i.expiresAt)}};
}

// What the link shows to the invitee.
boost::json::object invitee(const domain::Invitation& i) {
  // Leaves out the id, which the invitee's routes have no use for since they go by token, and adds
  // the status and the names the page needs to explain the invitation.
  return {{"email", i.email},
          {"role", domain::roleName(i.role)},
          {"status", i.status},
          {"expiresAt", formatIsoUtc(i.expiresAt)},
          {"workspaceName", i.workspaceName},
          {"inviterName", i.inviterName}};
}
}  // namespace

void addInvitationRoutes(Registrar& r, Services& s) {
  auto* invitations = &s.invitations;
  // Any member of the path's workspace gets in; the invitation service decides by role.
  constexpr auto read = domain::Action::readWorkspace;

  r.pathMember("GET", "/api/workspaces/:id/invitations", read,
               [invitations](http::Request&, const Caller&, const domain::WorkspaceAccess& access) {
                 boost::json::array out;
                 for (const auto& i : invitations->listPending(access)) out.push_back(listed(i));
                 return jsonResponse(out);
               });

  r.pathMember("POST", "/api/workspaces/:id/invitations", read,
               [invitations](http::Request& req, const Caller& caller, const domain::WorkspaceAccess& access) {
                 auto in = JsonInput::parse(req.body);
                 auto email = in.requiredString("email");
                 auto role = in.requiredString("role");
                 // The role goes on as the text the client sent, so checking it is up to the
                 // service. 201 marks a new invitation; resending one below answers with the
                 // default 200.
                 return jsonResponse(listed(invitations->invite(access, caller.user(), email, role)), 201);
               });

  r.pathMember("POST", "/api/workspaces/:id/invitations/:invitationId/resend", read,
               [invitations](http::Request& req, const Caller& caller, const domain::WorkspaceAccess& access) {
                 return jsonResponse(listed(invitations->resend(access, caller.user(), req.param("invitationId"))));
               });

  r.pathMember("DELETE", "/api/workspaces/:id/invitations/:invitationId", read,
               [invitations](http::Request& req, const Caller&, const domain::WorkspaceAccess& access) {
                 invitations->cancel(access, req.param("invitationId"));
                 return okResponse();
               });

  // Signed out as well: the page shows the invitation before the invitee signs in.
  r.open("GET", "/api/invitations/:token", [invitations](http::Request& req) {
    return jsonResponse(invitee(invitations->byToken(req.param("token"))));
  });

  // The token comes in the body here, not in the path. The caller goes along with it, so the
  // service knows which account is answering the invitation. The answer names the workspace
  // joined.
  r.signedIn("POST", "/api/invitations/accept", [invitations](http::Request& req, const Caller& caller) {
    auto in = JsonInput::parse(req.body);
    auto joined = invitations->accept(caller.user(), in.requiredString("token"));
    return jsonResponse(boost::json::object{{"workspaceId", joined.workspaceId}, {"workspaceName", joined.workspaceName}});
  });

  r.signedIn("POST", "/api/invitations/decline", [invitations](http::Request& req, const Caller& caller) {
    auto in = JsonInput::parse(req.body);
    invitations->decline(caller.user(), in.requiredString("token"));
    return okResponse();
  });
}

}  // namespace orvella::api
