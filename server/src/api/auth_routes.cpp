/*
 * Serves the account routes: registering, signing in and out, the profile, mail confirmation,
 * passwords and consent. Handlers read their input from the JSON body, leave the work to s.auth
 * and shape its result into a reply. Where a session token is handed out, it goes both into the
 * body and into a cookie, so a client can use either. The way a route is registered decides
 * whether its handler gets a caller, an optional caller or none.
 */
#include "api/json_input.hpp"
#include "api/records_json.hpp"
#include "api/routes.hpp"

namespace orvella::api {

namespace {

// Shared by register and login, so that both answer alike; only the status differs between them,
// 201 against 200. The cookie carries the same token as the body.
http::Response signedInResponse(const domain::SignedIn& in, Services& s, int status, bool withConsent) {
  boost::json::object o;
  o["user"] = toJson(in.user);
  o["token"] = in.token;
  if (withConsent) o["consent"] = consentJson(in.user);
  auto res = jsonResponse(o, status);
  res.headers.emplace_back("Set-Cookie", sessionCookie(in.token, s.settings));
  return res;
}

}  // namespace

// The handlers hold s by reference, so it must outlive the registrar's routes. Fields are read
// into locals one by one, which fixes the order in which they are checked; the order of evaluation
// of call arguments would not.
void addAuthRoutes(Registrar& r, Services& s) {
  r.open("POST", "/api/auth/register", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto email = in.requiredString("email");
    auto password = in.requiredString("password");
    auto name = in.requiredString("name");
    return signedInResponse(s.auth.registerUser(email, password, name, clientAddress(req, s.settings)), s, 201, true);
  });

  r.open("POST", "/api/auth/login", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto email = in.requiredString("email");
    auto password = in.requiredString("password");
    return signedInResponse(s.auth.login(email, password, clientAddress(req, s.settings)), s, 200, true);
  });

  // Signing out never fails: a missing or stale session is already signed out.
  r.maybeSignedIn("POST", "/api/auth/logout", [&s](http::Request&, const std::optional<Caller>& caller) {
    if (caller) s.auth.logout(caller->session.tokenHash);
    auto res = okResponse();
    // Sent even without a caller, so a browser holding a stale cookie drops it too.
    res.headers.emplace_back("Set-Cookie", clearedSessionCookie(s.settings));
    return res;
  });

  r.signedIn("GET", "/api/auth/me", [](http::Request&, const Caller& caller) {
    // Answers from the user already loaded with the session, without another service call.
    return jsonResponse(boost::json::object{{"user", toJson(caller.user())}, {"consent", consentJson(caller.user())}});
  });

  r.signedIn("PUT", "/api/auth/me", [&s](http::Request& req, const Caller& caller) {
    auto in = JsonInput::parse(req.body);
    auto name = in.optionalString("name");
    auto email = in.optionalString("email");
    auto currentPassword = in.optionalString("currentPassword");
    // The three values stay optional on the way in, so the service can tell a field that was not
    // sent from a changed one. The reply uses the returned user, because caller still holds the
    // state from before the update.
    auto update = s.auth.updateProfile(caller.user().id, name, email, currentPassword);
    boost::json::object o{{"user", toJson(update.user)}, {"consent", consentJson(update.user)}};
    // The user keeps the old address until the new one is confirmed; this says where the link went.
    if (update.pendingEmail) o["pendingEmail"] = *update.pendingEmail;
    return jsonResponse(o);
  });

  // Signed out as well: the link may be opened in another browser than the one that asked for the change.
  r.open("POST", "/api/auth/confirm-email", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto token = in.requiredString("token");
    // The token alone says which change is meant, as there is no caller here; the address in the
    // reply comes from the service.
    return jsonResponse(boost::json::object{{"ok", true}, {"email", s.auth.confirmEmail(token)}});
  });

  // Signed out as well, like the change confirmation: the mail may be read on another device.
  r.open("POST", "/api/auth/verify-email", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto token = in.requiredString("token");
    return jsonResponse(boost::json::object{{"ok", true}, {"email", s.auth.verifyEmail(token)}});
  });

  r.signedIn("POST", "/api/auth/verify-email/resend", [&s](http::Request& req, const Caller& caller) {
    // The address comes from the signed-in user's record, not from the request, and the reply
    // tells the client which one it was.
    auto email = s.auth.resendConfirmation(caller.user().id, clientAddress(req, s.settings));
    return jsonResponse(boost::json::object{{"ok", true}, {"email", email}});
  });

  r.signedIn("PUT", "/api/auth/password", [&s](http::Request& req, const Caller& caller) {
    auto in = JsonInput::parse(req.body);
    auto current = in.requiredString("currentPassword");
    auto next = in.requiredString("newPassword");
    // Takes the whole session, not just the user id, and gives back a token. That token has to
    // reach the client in the body and the cookie alike, or a browser would go on sending the one
    // it had.
    std::string token = s.auth.changePassword(caller.session, current, next);
    auto res = jsonResponse(boost::json::object{{"token", token}});
    res.headers.emplace_back("Set-Cookie", sessionCookie(token, s.settings));
    return res;
  });

  r.open("POST", "/api/auth/forgot-password", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto email = in.requiredString("email");
    s.auth.forgotPassword(email, clientAddress(req, s.settings));
    // Same answer whether or not the address has an account.
    return okResponse();
  });

  r.open("POST", "/api/auth/reset-password", [&s](http::Request& req) {
    auto in = JsonInput::parse(req.body);
    auto token = in.requiredString("token");
    auto password = in.requiredString("password");
    // The reply carries neither token nor cookie, so a reset does not sign the user in.
    s.auth.resetPassword(token, password);
    return okResponse();
  });

  r.signedIn("PUT", "/api/auth/consent", [&s](http::Request& req, const Caller& caller) {
    auto in = JsonInput::parse(req.body);
    // Both choices are required, so a request states the full consent and cannot change one while
    // silently leaving out the other.
    auto analytics = in.requiredBool("analytics");
    auto ads = in.requiredBool("ads");
    // The reply is built from this returned user; caller.user() was read before the change.
    auto user = s.auth.setConsent(caller.user().id, analytics, ads);
    return jsonResponse(boost::json::object{{"consent", consentJson(user)}});
  });
}

}  // namespace orvella::api
