#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/rates.hpp"

namespace orvella::api {

namespace {

boost::json::object toJson(const domain::RateEntry& r) {
  boost::json::object o{{"id", r.id}, {"rate", r.rate}, {"effectiveFrom", r.effectiveFrom}};
  if (r.tagId) o["tagId"] = *r.tagId;
  return o;
}

domain::NewRate newRate(const http::Request& req, bool tagRate) {
  auto in = JsonInput::parse(req.body);
  domain::NewRate r;
  r.rate = in.requiredInt("rate");
  r.effectiveFrom = in.requiredString("effectiveFrom");
  if (tagRate) r.tagId = in.requiredString("tagId");
  return r;
}

// The six routes of a client or project: its own rates under `rate`, its tag rates under `rates`.
void addOwnerRoutes(http::Router& r, Services& s, domain::RateService* rates,
                    const std::string& base, domain::RateScope scope) {
  for (bool tagRates : {false, true}) {
    const std::string path = base + (tagRates ? "/rates" : "/rate");
    auto owner = [scope](const http::Request& req) { return domain::RateOwner{scope, req.param("id")}; };

    r.add("GET", path, [&s, rates, owner, tagRates](http::Request& req) {
      auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
      boost::json::array out;
      for (const auto& e : rates->list(access, owner(req), tagRates)) out.push_back(toJson(e));
      return jsonResponse(out);
    });

    r.add("POST", path, [&s, rates, owner, tagRates](http::Request& req) {
      auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
      return jsonResponse(toJson(rates->add(access, owner(req), newRate(req, tagRates))), 201);
    });

    r.add("DELETE", path + "/:rateId", [&s, rates, owner, tagRates](http::Request& req) {
      auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::editResources);
      rates->remove(access, owner(req), tagRates, req.param("rateId"));
      return jsonResponse(boost::json::object{{"ok", true}});
    });
  }
}

}  // namespace

void addRateRoutes(http::Router& r, Services& s) {
  auto* rates = &s.rates;
  addOwnerRoutes(r, s, rates, "/api/projects/:id", domain::RateScope::project);
  addOwnerRoutes(r, s, rates, "/api/clients/:id", domain::RateScope::client);

  // Here the workspace is the path's, not the X-Workspace-Id header's: a non-member gets 403.
  auto workspace = [&s](const http::Request& req, domain::Action action) {
    return s.workspaces.require(requireCaller(req, s).user().id, req.param("id"), action);
  };
  auto self = [](const domain::WorkspaceAccess& a) { return domain::RateOwner{domain::RateScope::workspace, a.workspaceId}; };

  r.add("GET", "/api/workspaces/:id/rates", [rates, workspace, self](http::Request& req) {
    auto access = workspace(req, domain::Action::readWorkspace);
    boost::json::array out;
    for (const auto& e : rates->list(access, self(access), false)) out.push_back(toJson(e));
    return jsonResponse(out);
  });

  r.add("POST", "/api/workspaces/:id/rates", [rates, workspace, self](http::Request& req) {
    auto access = workspace(req, domain::Action::updateWorkspace);
    return jsonResponse(toJson(rates->add(access, self(access), newRate(req, false))), 201);
  });

  r.add("DELETE", "/api/workspaces/:id/rates/:rateId", [rates, workspace, self](http::Request& req) {
    auto access = workspace(req, domain::Action::updateWorkspace);
    rates->remove(access, self(access), false, req.param("rateId"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });
}

}  // namespace orvella::api
