#include "api/json_input.hpp"
#include "api/organisation_json.hpp"
#include "api/routes.hpp"
#include "domain/clients.hpp"

namespace orvella::api {

namespace {
domain::ClientChanges clientChanges(const JsonInput& in) {
  domain::ClientChanges ch;
  if (in.has("name")) ch.name = in.requiredString("name");
  if (in.has("color")) ch.color = in.requiredString("color");
  ch.description = in.nullableString("description");
  if (in.has("currency")) ch.currency = in.requiredString("currency");
  return ch;
}
}  // namespace

void addClientRoutes(http::Router& r, Services& s) {
  auto* clients = &s.clients;

  r.add("GET", "/api/clients", [&s, clients](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    boost::json::array out;
    for (const auto& c : clients->list(access)) out.push_back(toJson(c));
    return jsonResponse(out);
  });

  r.add("GET", "/api/clients/:id", [&s, clients](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    return jsonResponse(toJson(clients->get(access, req.param("id"))));
  });

  r.add("POST", "/api/clients", [&s, clients](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(clients->create(access, clientChanges(in))), 201);
  });

  r.add("PUT", "/api/clients/:id", [&s, clients](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(clients->update(access, req.param("id"), clientChanges(in))));
  });

  r.add("DELETE", "/api/clients/:id", [&s, clients](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
    clients->remove(access, req.param("id"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });
}

}  // namespace orvella::api
