#include "api/context.hpp"

#include <boost/json/serialize.hpp>

#include "http/error.hpp"
#include "http/origins.hpp"

namespace orvella::api {

using http::HttpError;

namespace {

std::optional<std::string> bearerToken(const http::Request& req) {
  auto h = req.header("Authorization");
  if (!h) return std::nullopt;
  std::string_view v = *h;
  if (v.size() > 7 && http::iequals(v.substr(0, 7), "Bearer ")) {
    v.remove_prefix(7);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return std::string(v);
  }
  return std::nullopt;
}

bool isSafeMethod(const std::string& m) { return m == "GET" || m == "HEAD" || m == "OPTIONS"; }

}  // namespace

bool originAllowed(std::string_view origin, const http::Request& req, const Settings& settings) {
  return http::originAllowed(origin, req, settings.corsOrigins, settings.publicUrl);
}

std::optional<Caller> optionalCaller(const http::Request& req, Services& s) {
  if (auto bearer = bearerToken(req)) {
    if (auto session = s.auth.authenticate(*bearer)) return Caller{*session, false};
    return std::nullopt;
  }
  if (auto cookie = req.cookie(kSessionCookie)) {
    if (auto session = s.auth.authenticate(*cookie)) return Caller{*session, true};
  }
  return std::nullopt;
}

Caller requireCaller(const http::Request& req, Services& s, bool allowQueryToken) {
  std::optional<Caller> caller = optionalCaller(req, s);
  if (!caller && allowQueryToken)
    if (auto q = req.queryParam("token"))
      if (auto session = s.auth.authenticate(*q)) caller = Caller{*session, false};
  if (!caller) throw HttpError(401, "Not signed in or the session has expired");
  if (caller->viaCookie && !isSafeMethod(req.method)) {
    // SameSite=Lax already keeps the cookie off most cross-site writes; this closes the rest.
    auto origin = req.header("Origin");
    auto site = req.header("Sec-Fetch-Site");
    bool foreign = origin ? !originAllowed(*origin, req, s.settings) : (site && *site == "cross-site");
    if (foreign) throw HttpError(403, "Cross-site request refused");
  }
  return *caller;
}

domain::WorkspaceAccess requireWorkspace(const http::Request& req, Services& s, const Caller& caller,
                                         domain::Action action) {
  std::optional<std::string> id;
  if (auto h = req.header("X-Workspace-Id"); h && !h->empty()) id = std::string(*h);
  return s.workspaces.require(caller.user().id, id, action);
}

domain::TimeZone requestTimeZone(const http::Request& req) {
  auto h = req.header("X-Timezone");
  return h ? domain::TimeZone::named(*h) : domain::TimeZone::utc();
}

std::string clientAddress(const http::Request& req, const Settings& settings) {
  if (settings.trustProxy)
    if (auto xff = req.header("X-Forwarded-For"); xff && !xff->empty()) {
      auto comma = xff->find(',');
      std::string first(xff->substr(0, comma));
      while (!first.empty() && first.back() == ' ') first.pop_back();
      while (!first.empty() && first.front() == ' ') first.erase(first.begin());
      if (!first.empty()) return first;
    }
  return req.remoteAddress;
}

http::Response jsonResponse(const boost::json::value& v, int status) {
  return http::Response::json(status, boost::json::serialize(v));
}

std::string sessionCookie(const std::string& token, const Settings& settings) {
  std::string c = std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=2592000";
  if (settings.secureCookies()) c += "; Secure";
  return c;
}

std::string clearedSessionCookie(const Settings& settings) {
  std::string c = std::string(kSessionCookie) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0";
  if (settings.secureCookies()) c += "; Secure";
  return c;
}

}  // namespace orvella::api
