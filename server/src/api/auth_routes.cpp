#include "api/json_input.hpp"
#include "api/records_json.hpp"
#include "api/routes.hpp"

namespace orvella::api {

namespace {

http::Response signedIn(const domain::SignedIn& in, Services& s, int status, bool withConsent) {
  boost::json::object o;
  o["user"] = toJson(in.user);
  o["token"] = in.token;
  if (withConsent) o["consent"] = consentJson(in.user);
  auto res = jsonResponse(o, status);
  res.headers.emplace_back("Set-Cookie", sessionCookie(in.token, s.settings));
  return res;
}

}  // namespace

void addAuthRoutes(http::Router& r, Services& s) {
  r.add("POST", "/api/auth/register", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto email = in.requiredString("email");
    auto password = in.requiredString("password");
    auto name = in.requiredString("name");
    return signedIn(s.auth.registerUser(email, password, name, clientAddress(req, s.settings)), s, 201, true);
  });

  r.add("POST", "/api/auth/login", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto email = in.requiredString("email");
    auto password = in.requiredString("password");
    return signedIn(s.auth.login(email, password, clientAddress(req, s.settings)), s, 200, true);
  });

  r.add("POST", "/api/auth/logout", [&s](http::Request& req) {
    // Signing out never fails: a missing or stale session is already signed out.
    if (auto caller = optionalCaller(req, s)) s.auth.logout(caller->session.tokenHash);
    auto res = jsonResponse(boost::json::object{{"ok", true}});
    res.headers.emplace_back("Set-Cookie", clearedSessionCookie(s.settings));
    return res;
  });

  r.add("GET", "/api/auth/me", [&s](http::Request& req) {
    auto caller = requireCaller(req, s);
    return jsonResponse(boost::json::object{{"user", toJson(caller.user())}, {"consent", consentJson(caller.user())}});
  });

  r.add("PUT", "/api/auth/me", [&s](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto in = JsonInput::parse(req.body);
    auto name = in.optionalString("name");
    auto email = in.optionalString("email");
    auto currentPassword = in.optionalString("currentPassword");
    auto update = s.auth.updateProfile(caller.user().id, name, email, currentPassword);
    boost::json::object o{{"user", toJson(update.user)}, {"consent", consentJson(update.user)}};
    // The user keeps the old address until the new one is confirmed; this says where the link went.
    if (update.pendingEmail) o["pendingEmail"] = *update.pendingEmail;
    return jsonResponse(o);
  });

  // Signed out as well: the link may be opened in another browser than the one that asked for the change.
  r.add("POST", "/api/auth/confirm-email", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto token = in.requiredString("token");
    return jsonResponse(boost::json::object{{"ok", true}, {"email", s.auth.confirmEmail(token)}});
  });

  r.add("PUT", "/api/auth/password", [&s](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto in = JsonInput::parse(req.body);
    auto current = in.requiredString("currentPassword");
    auto next = in.requiredString("newPassword");
    std::string token = s.auth.changePassword(caller.session, current, next);
    auto res = jsonResponse(boost::json::object{{"token", token}});
    res.headers.emplace_back("Set-Cookie", sessionCookie(token, s.settings));
    return res;
  });

  r.add("POST", "/api/auth/forgot-password", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto email = in.requiredString("email");
    s.auth.forgotPassword(email, clientAddress(req, s.settings));
    // Same answer whether or not the address has an account.
    return jsonResponse(boost::json::object{{"ok", true}});
  });

  r.add("POST", "/api/auth/reset-password", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto token = in.requiredString("token");
    auto password = in.requiredString("password");
    s.auth.resetPassword(token, password);
    return jsonResponse(boost::json::object{{"ok", true}});
  });

  r.add("PUT", "/api/auth/consent", [&s](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto in = JsonInput::parse(req.body);
    auto analytics = in.requiredBool("analytics");
    auto ads = in.requiredBool("ads");
    auto user = s.auth.setConsent(caller.user().id, analytics, ads);
    return jsonResponse(boost::json::object{{"consent", consentJson(user)}});
  });
}

}  // namespace orvella::api
