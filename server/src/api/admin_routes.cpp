/*
 * Serves the admin side of feature flags, their overrides and the bug reports. Each handler reads
 * path parameters and body, makes one service call and turns the result into JSON through the
 * toJson overloads above the routes. All of them are registered through r.admin, and no handler
 * keeps state between requests.
 */
#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/admin.hpp"
#include "domain/bug_reports.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

namespace {
boost::json::object toJson(const domain::FlagSettings& f) {
  boost::json::object o{{"id", f.id},
                        {"key", f.key},
                        {"enabled", f.enabled},
                        {"rolloutPercentage", f.rolloutPercentage},
                        {"overrideCount", f.overrideCount}};
  // The key is left out when there is no description, unlike the optional fields of a bug report
  // below, which are sent as null.
  if (f.description) o["description"] = *f.description;
  return o;
}

// Exactly one of userId and workspaceId is present.
boost::json::object toJson(const domain::FlagOverride& o) {
  boost::json::object out{{"id", o.id}, {"enabled", o.enabled}};
  if (o.userId) out["userId"] = *o.userId;
  if (o.workspaceId) out["workspaceId"] = *o.workspaceId;
  return out;
}

boost::json::object toJson(const domain::BugReport& b) {
  return {{"id", b.id},
          {"userName", b.userName},
          {"userEmail", b.userEmail},
          {"description", b.description},
          {"createdAt", formatIsoUtc(b.createdAt)},
          {"pageUrl", orNull(b.pageUrl)},
          {"claritySessionUrl", orNull(b.claritySessionUrl)}};
}
}  // namespace

void addAdminRoutes(Registrar& r, Services& s) {
  // The handlers copy these pointers, so the services must live as long as the registered routes.
  auto* flags = &s.flagAdministration;
  auto* reports = &s.bugReports;

  r.admin("GET", "/api/admin/feature-flags", [flags](http::Request&, const Caller&) {
    boost::json::array out;
    for (const auto& f : flags->list()) out.push_back(toJson(f));
    return jsonResponse(out);
  });

  r.admin("PUT", "/api/admin/feature-flags/:id", [flags](http::Request& req, const Caller&) {
    auto in = JsonInput::parse(req.body);
    // Both fields are optional and are handed on as such, so the service can tell a field that was
    // not sent from one set to false or 0.
    return jsonResponse(toJson(flags->update(req.param("id"), in.optionalBool("enabled"), in.optionalInt("rolloutPercentage"))));
  });

  r.admin("GET", "/api/admin/feature-flags/:id/overrides", [flags](http::Request& req, const Caller&) {
    boost::json::array out;
    for (const auto& o : flags->overrides(req.param("id"))) out.push_back(toJson(o));
    return jsonResponse(out);
  });

  r.admin("POST", "/api/admin/feature-flags/:id/overrides", [flags](http::Request& req, const Caller&) {
    auto in = JsonInput::parse(req.body);
    domain::FlagOverride wanted;
    wanted.userId = in.optionalString("userId");
    wanted.workspaceId = in.optionalString("workspaceId");
    // An override sent without "enabled" turns the flag on: {"userId":"u1"} gives enabled = true.
    wanted.enabled = in.optionalBool("enabled").value_or(true);
    // The reply is built from what the service returns, since wanted has no id of its own set
    // here.
    return jsonResponse(toJson(flags->setOverride(req.param("id"), wanted)), 201);
  });

  r.admin("DELETE", "/api/admin/feature-flags/:id/overrides/:overrideId", [flags](http::Request& req, const Caller&) {
    flags->removeOverride(req.param("id"), req.param("overrideId"));
    return okResponse();
  });

  r.admin("GET", "/api/admin/bug-reports", [reports](http::Request&, const Caller&) {
    boost::json::array out;
    for (const auto& b : reports->list()) out.push_back(toJson(b));
    return jsonResponse(out);
  });
}

}  // namespace orvella::api
