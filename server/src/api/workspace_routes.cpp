/*
 * Lists, creates, changes and deletes workspaces. Listing and creating need only a signed-in
 * caller, as neither acts on an existing workspace the caller names; changing and deleting take
 * the workspace from the path and hand the user and workspace ids of the checked access to the
 * service.
 */
#include "api/json_input.hpp"
#include "api/records_json.hpp"
#include "api/routes.hpp"

namespace orvella::api {

void addWorkspaceRoutes(Registrar& r, Services& s) {
  r.signedIn("GET", "/api/workspaces", [&s](http::Request&, const Caller& caller) {
    boost::json::array out;
    for (const auto& w : s.workspaces.list(caller.user().id)) out.push_back(toJson(w));
    return jsonResponse(out);
  });

  r.signedIn("POST", "/api/workspaces", [&s](http::Request& req, const Caller& caller) {
    auto in = JsonInput::parse(req.body);
    auto name = in.requiredString("name");
    auto slug = in.requiredString("slug");
    auto description = in.optionalString("description");
    return jsonResponse(toJson(s.workspaces.create(caller.user().id, name, slug, description)), 201);
  });

  // Any member gets in; the workspace service tells who may change or delete the workspace.
  r.pathMember("PUT", "/api/workspaces/:id", domain::Action::readWorkspace,
               [&s](http::Request& req, const Caller&, const WorkspaceAccess& access) {
                 auto in = JsonInput::parse(req.body);
                 // Name, slug and currency are set only if their key is present, and are then read
                 // as required strings, so a body with only "slug" leaves the other two unset. The
                 // description has no such check, because nullableString reads it whether or not
                 // the key is there.
                 domain::WorkspaceChanges ch;
                 if (in.has("name")) ch.name = in.requiredString("name");
                 if (in.has("slug")) ch.slug = in.requiredString("slug");
                 ch.description = in.nullableString("description");
                 if (in.has("currency")) ch.currency = in.requiredString("currency");
                 return jsonResponse(toJson(s.workspaces.update(access.userId, access.workspaceId, ch)));
               });

  r.pathMember("DELETE", "/api/workspaces/:id", domain::Action::readWorkspace,
               [&s](http::Request&, const Caller&, const WorkspaceAccess& access) {
                 s.workspaces.remove(access.userId, access.workspaceId);
                 return okResponse();
               });
}

}  // namespace orvella::api
