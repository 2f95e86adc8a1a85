/*
 * Serves listing, reading, creating, changing and removing the clients of a workspace. Each route
 * declares the action it needs, and its handler passes the resulting access on to the service,
 * which is how a call is tied to its workspace. Create and update read their body through the same
 * helper.
 */
#include "api/json_input.hpp"
#include "api/organisation_json.hpp"
#include "api/routes.hpp"
#include "domain/clients.hpp"

namespace orvella::api {

namespace {
// A key missing from the body leaves its field unset, so an update can carry just what changes.
// With {"color":"red"}, name and currency stay unset. Since create uses this too, a missing name
// is not refused here but passed on to the service.
domain::ClientChanges clientChanges(const JsonInput& in) {
  domain::ClientChanges ch;
  if (in.has("name")) ch.name = in.requiredString("name");
  if (in.has("color")) ch.color = in.requiredString("color");
  ch.description = in.nullableString("description");
  if (in.has("currency")) ch.currency = in.requiredString("currency");
  return ch;
}
}  // namespace

void addClientRoutes(Registrar& r, Services& s) {
  using enum domain::Action;
  // Copied into each handler, so the service must outlive the routes. Reads ask for readWorkspace,
  // while changes ask for editResources.
  auto* clients = &s.clients;

  r.member("GET", "/api/clients", readWorkspace,
           [clients](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             boost::json::array out;
             for (const auto& c : clients->list(access)) out.push_back(toJson(c));
             return jsonResponse(out);
           });

  r.member("GET", "/api/clients/:id", readWorkspace,
           [clients](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             return jsonResponse(toJson(clients->get(access, req.param("id"))));
           });

  r.member("POST", "/api/clients", editResources,
           [clients](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto in = JsonInput::parse(req.body);
             return jsonResponse(toJson(clients->create(access, clientChanges(in))), 201);
           });

  r.member("PUT", "/api/clients/:id", editResources,
           [clients](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto in = JsonInput::parse(req.body);
             return jsonResponse(toJson(clients->update(access, req.param("id"), clientChanges(in))));
           });

  r.member("DELETE", "/api/clients/:id", editResources,
           [clients](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             clients->remove(access, req.param("id"));
             return okResponse();
           });
}

}  // namespace orvella::api
