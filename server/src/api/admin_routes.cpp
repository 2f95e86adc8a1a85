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
  auto orNull = [](const std::optional<std::string>& v) -> boost::json::value {
    if (v) return boost::json::value(*v);
    return nullptr;
  };
  return {{"id", b.id},
          {"userName", b.userName},
          {"userEmail", b.userEmail},
          {"description", b.description},
          {"createdAt", formatIsoUtc(b.createdAt)},
          {"pageUrl", orNull(b.pageUrl)},
          {"claritySessionUrl", orNull(b.claritySessionUrl)}};
}

// 401 without a session, 403 for anyone who is not an administrator.
Caller requireAdmin(const http::Request& req, Services& s) {
  auto caller = requireCaller(req, s);
  domain::requireAdministrator(caller.user());
  return caller;
}
}  // namespace

void addAdminRoutes(http::Router& r, Services& s) {
  auto* flags = &s.flagAdministration;
  auto* reports = &s.bugReports;

  r.add("GET", "/api/admin/feature-flags", [&s, flags](http::Request& req) {
    requireAdmin(req, s);
    boost::json::array out;
    for (const auto& f : flags->list()) out.push_back(toJson(f));
    return jsonResponse(out);
  });

  r.add("PUT", "/api/admin/feature-flags/:id", [&s, flags](http::Request& req) {
    requireAdmin(req, s);
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(flags->update(req.param("id"), in.optionalBool("enabled"), in.optionalInt("rolloutPercentage"))));
  });

  r.add("GET", "/api/admin/feature-flags/:id/overrides", [&s, flags](http::Request& req) {
    requireAdmin(req, s);
    boost::json::array out;
    for (const auto& o : flags->overrides(req.param("id"))) out.push_back(toJson(o));
    return jsonResponse(out);
  });

  r.add("POST", "/api/admin/feature-flags/:id/overrides", [&s, flags](http::Request& req) {
    requireAdmin(req, s);
    auto in = JsonInput::parse(req.body);
    domain::FlagOverride wanted;
    wanted.userId = in.optionalString("userId");
    wanted.workspaceId = in.optionalString("workspaceId");
    wanted.enabled = in.optionalBool("enabled").value_or(true);
    return jsonResponse(toJson(flags->setOverride(req.param("id"), wanted)), 201);
  });

  r.add("DELETE", "/api/admin/feature-flags/:id/overrides/:overrideId", [&s, flags](http::Request& req) {
    requireAdmin(req, s);
    flags->removeOverride(req.param("id"), req.param("overrideId"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });

  r.add("GET", "/api/admin/bug-reports", [&s, reports](http::Request& req) {
    requireAdmin(req, s);
    boost::json::array out;
    for (const auto& b : reports->list()) out.push_back(toJson(b));
    return jsonResponse(out);
  });
}

}  // namespace orvella::api
