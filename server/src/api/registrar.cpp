/*
 * Wraps each handler in the access check its route declares, then adds it to the router with a
 * label naming that check. Sessions are resolved first, then the administrator or workspace right,
 * so a missing session gives 401 before any 403. A handler runs only if the checks before it did
 * not throw.
 */
#include "api/registrar.hpp"

#include <stdexcept>

#include "api/query_input.hpp"
#include "domain/admin.hpp"
#include "http/error.hpp"
#include "http/origins.hpp"

namespace orvella::api {

namespace {

// Seven is the length of "Bearer ", matched without regard to case, and further spaces before the
// token are dropped. Another scheme, such as Basic, yields nullopt, so the cookie is tried next.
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

// Bearer header first, then the session cookie.
std::optional<Caller> sessionCaller(const http::Request& req, Services& s) {
  // A bearer token that fails ends the search: the request is not quietly served under the
  // cookie's session instead.
  if (auto bearer = bearerToken(req)) {
    if (auto session = s.auth.authenticate(*bearer)) return Caller{*session, false};
    return std::nullopt;
  }
  if (auto cookie = req.cookie(kSessionCookie)) {
    if (auto session = s.auth.authenticate(*cookie)) return Caller{*session, true};
  }
  return std::nullopt;
}

// The query token is tried last and only where the route allows it. It counts as not coming from a
// cookie, so the origin check below does not apply to it.
Caller requireCaller(const http::Request& req, Services& s, SessionFrom from) {
  std::optional<Caller> caller = sessionCaller(req, s);
  if (!caller && from == SessionFrom::headersOrQuery)
    if (auto q = QueryInput(req).optionalText("token"))
      if (auto session = s.auth.authenticate(*q)) caller = Caller{*session, false};
  if (!caller) throw http::HttpError(401, "Not signed in or the session has expired");
  // Browsers attach cookies on their own, but not bearer tokens, so only cookie sessions need this
  // check.
  if (caller->viaCookie && !isSafeMethod(req.method)) {
    // SameSite=Lax already keeps the cookie off most cross-site writes; this closes the rest.
    auto origin = req.header("Origin");
    auto site = req.header("Sec-Fetch-Site");
    // Origin decides whenever it is present; Sec-Fetch-Site is consulted only without it.
    bool foreign = origin ? !http::originAllowed(*origin, req, s.settings.corsOrigins, s.settings.publicUrl)
                          : (site && *site == "cross-site");
    if (foreign) throw http::HttpError(403, "Cross-site request refused");
  }
  return *caller;
}

// Overwrites any access label the caller put in the options, so the label always matches the check
// applied.
http::RouteOptions labelled(http::RouteOptions o, std::string access) {
  o.access = std::move(access);
  return o;
}

std::string memberLabel(const char* kind, domain::Action action) {
  return std::string(kind) + ":" + std::string(domain::actionName(action));
}

}  // namespace

void Registrar::open(std::string method, std::string_view path, OpenHandler h, http::RouteOptions o) {
  router_.add(std::move(method), path, std::move(h), labelled(std::move(o), "open"));
}

// Uses sessionCaller, so an expired session reaches the handler as nullopt instead of ending in
// 401.
void Registrar::maybeSignedIn(std::string method, std::string_view path, MaybeCallerHandler h) {
  router_.add(
      std::move(method), path,
      [s = &s_, h = std::move(h)](http::Request& req) { return h(req, sessionCaller(req, *s)); },
      labelled({}, "open"));
}

void Registrar::signedIn(std::string method, std::string_view path, CallerHandler h, SessionFrom from,
                         http::RouteOptions o) {
  // Captures a pointer to the services, not to this Registrar, so the Registrar may go away once
  // the routes are added, but the services may not.
  router_.add(
      std::move(method), path,
      [s = &s_, h = std::move(h), from](http::Request& req) { return h(req, requireCaller(req, *s, from)); },
      labelled(std::move(o), from == SessionFrom::headers ? "signed-in" : "signed-in+query-token"));
}

void Registrar::admin(std::string method, std::string_view path, CallerHandler h) {
  router_.add(
      std::move(method), path,
      [s = &s_, h = std::move(h)](http::Request& req) {
        auto caller = requireCaller(req, *s, SessionFrom::headers);
        domain::requireAdministrator(caller.user());
        return h(req, caller);
      },
      labelled({}, "admin"));
}

void Registrar::member(std::string method, std::string_view path, domain::Action action, MemberHandler h,
                       http::RouteOptions o) {
  router_.add(
      std::move(method), path,
      [s = &s_, h = std::move(h), action](http::Request& req) {
        auto caller = requireCaller(req, *s, SessionFrom::headers);
        return h(req, caller, s->workspaces.require(caller.user().id, workspaceHeader(req), action));
      },
      labelled(std::move(o), memberLabel("member", action)));
}

void Registrar::pathMember(std::string method, std::string_view path, domain::Action action, MemberHandler h) {
  // Fails when the route is added, not on a request. "/api/workspaces/:id/rates" passes;
  // "/api/workspaces/:identity" does not, because ":id" must be a whole segment.
  if (path.find("/:id/") == std::string_view::npos && !path.ends_with("/:id"))
    throw std::logic_error("a route whose workspace is in its path needs an :id segment: " + std::string(path));
  router_.add(
      std::move(method), path,
      [s = &s_, h = std::move(h), action](http::Request& req) {
        auto caller = requireCaller(req, *s, SessionFrom::headers);
        return h(req, caller, s->workspaces.require(caller.user().id, req.param("id"), action));
      },
      labelled({}, memberLabel("path-member", action)));
}

}  // namespace orvella::api
