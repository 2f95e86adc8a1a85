/*
 * Registers the endpoints that list, add and remove rates for projects, clients and workspaces.
 * Projects and clients share one set of routes, which differs only in base path and scope, while a
 * workspace has its own three. A handler builds a RateOwner from the path or the checked access
 * and passes it to the one RateService.
 */
#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/rates.hpp"

namespace orvella::api {

namespace {

// tagId is left out when the rate has none; it is not sent as null.
boost::json::object toJson(const domain::RateEntry& r) {
  boost::json::object o{{"id", r.id}, {"rate", r.rate}, {"effectiveFrom", r.effectiveFrom}};
  if (r.tagId) o["tagId"] = *r.tagId;
  return o;
}

// tagId is read only for tag rates, where it is required. In the body of a plain rate it is
// ignored.
domain::NewRate newRate(const http::Request& req, bool tagRate) {
  auto in = JsonInput::parse(req.body);
  domain::NewRate r;
  r.rate = in.requiredInt("rate");
  r.effectiveFrom = in.requiredString("effectiveFrom");
  if (tagRate) r.tagId = in.requiredString("tagId");
  return r;
}

// The six routes of a client or project: its own rates under `rate`, its tag rates under `rates`.
void addOwnerRoutes(Registrar& r, domain::RateService* rates, const std::string& base, domain::RateScope scope) {
  using enum domain::Action;
  // For "/api/projects/:id" the first pass adds three routes under "/rate", the second three under
  // "/rates".
  for (bool tagRates : {false, true}) {
    const std::string path = base + (tagRates ? "/rates" : "/rate");
    // The id is known only per request, so this is a function and not a value. The handlers copy
    // it, since the loop's locals are gone by the time a request arrives.
    auto owner = [scope](const http::Request& req) { return domain::RateOwner{scope, req.param("id")}; };

    r.member("GET", path, readWorkspace,
             [rates, owner, tagRates](http::Request& req, const Caller&, const WorkspaceAccess& access) {
               boost::json::array out;
               for (const auto& e : rates->list(access, owner(req), tagRates)) out.push_back(toJson(e));
               return jsonResponse(out);
             });

    r.member("POST", path, editResources,
             [rates, owner, tagRates](http::Request& req, const Caller&, const WorkspaceAccess& access) {
               return jsonResponse(toJson(rates->add(access, owner(req), newRate(req, tagRates))), 201);
             });

    r.member("DELETE", path + "/:rateId", editResources,
             [rates, owner, tagRates](http::Request& req, const Caller&, const WorkspaceAccess& access) {
               rates->remove(access, owner(req), tagRates, req.param("rateId"));
               return okResponse();
             });
  }
}

// Takes the id from the checked access, so the rates touched belong to the workspace whose
// membership was verified.
domain::RateOwner workspaceOwner(const WorkspaceAccess& a) {
  return domain::RateOwner{domain::RateScope::workspace, a.workspaceId};
}

}  // namespace

void addRateRoutes(Registrar& r, Services& s) {
  using enum domain::Action;
  auto* rates = &s.rates;
  addOwnerRoutes(r, rates, "/api/projects/:id", domain::RateScope::project);
  addOwnerRoutes(r, rates, "/api/clients/:id", domain::RateScope::client);

  // Here the workspace is the path's, not the X-Workspace-Id header's: a non-member gets 403.
  r.pathMember("GET", "/api/workspaces/:id/rates", readWorkspace,
               [rates](http::Request&, const Caller&, const WorkspaceAccess& access) {
                 boost::json::array out;
                 for (const auto& e : rates->list(access, workspaceOwner(access), false)) out.push_back(toJson(e));
                 return jsonResponse(out);
               });

  // Workspace rates need updateWorkspace, not the editResources that suffices for projects and
  // clients. They pass false throughout, so no tag rates exist at this level.
  r.pathMember("POST", "/api/workspaces/:id/rates", updateWorkspace,
               [rates](http::Request& req, const Caller&, const WorkspaceAccess& access) {
                 return jsonResponse(toJson(rates->add(access, workspaceOwner(access), newRate(req, false))), 201);
               });

  r.pathMember("DELETE", "/api/workspaces/:id/rates/:rateId", updateWorkspace,
               [rates](http::Request& req, const Caller&, const WorkspaceAccess& access) {
                 rates->remove(access, workspaceOwner(access), false, req.param("rateId"));
                 return okResponse();
               });
}

}  // namespace orvella::api
