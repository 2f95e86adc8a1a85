#pragma once
// What every handler needs from a request: the session, the workspace it concerns, the caller's zone.
#include <boost/json/value.hpp>
#include <optional>
#include <string>

#include "app/config.hpp"
#include "domain/auth.hpp"
#include "domain/feature_flags.hpp"
#include "domain/time_zone.hpp"
#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "http/message.hpp"
#include "mail/mailer.hpp"
#include "store/database.hpp"

namespace orvella::api {

struct Services {
  const app::Config& config;
  store::Database& db;  // route files build their own domain services on it
  domain::AuthService& auth;
  domain::WorkspaceService& workspaces;
  domain::FeatureFlags& flags;
  domain::TimerEvents& timerEvents;  // one per process: every stream of this instance hangs on it
  mail::Mailer& mailer;
};

inline constexpr const char* kSessionCookie = "orvella_session";

struct Caller {
  domain::Session session;
  bool viaCookie = false;
  const domain::User& user() const { return session.user; }
};

// Bearer header first, then the session cookie; the `token` query only where allowQueryToken (the event
// stream, which a browser's EventSource cannot give headers). 401 without a valid session. Writes that
// ride on the cookie must come from our own origin or an allowed one (403 otherwise).
Caller requireCaller(const http::Request& req, Services& s, bool allowQueryToken = false);
std::optional<Caller> optionalCaller(const http::Request& req, Services& s);

// The X-Workspace-Id workspace (the personal one without the header), checked against membership and role.
domain::WorkspaceAccess requireWorkspace(const http::Request& req, Services& s, const Caller& caller,
                                         domain::Action action);

domain::TimeZone requestTimeZone(const http::Request& req);
std::string clientAddress(const http::Request& req, const app::Config& config);

// Whether an Origin header value may call us with credentials.
bool originAllowed(std::string_view origin, const http::Request& req, const app::Config& config);

http::Response jsonResponse(const boost::json::value& v, int status = 200);
std::string sessionCookie(const std::string& token, const app::Config& config);
std::string clearedSessionCookie(const app::Config& config);

}  // namespace orvella::api
