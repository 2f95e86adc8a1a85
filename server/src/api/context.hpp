#pragma once
// What every handler needs from a request: the session, the workspace it concerns, the caller's zone.
#include <boost/json/value.hpp>
#include <optional>
#include <string>

#include "api/settings.hpp"
#include "domain/auth.hpp"
#include "domain/feature_flags.hpp"
#include "domain/mailer.hpp"
#include "domain/pdf_renderer.hpp"
#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "http/message.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::api {

struct Services {
  const Settings& settings;
  store::Database& db;  // route files build their own domain services on it
  domain::AuthService& auth;
  domain::WorkspaceService& workspaces;
  domain::FeatureFlags& flags;
  domain::TimerEvents& timerEvents;  // one per process: every stream of this instance hangs on it
  domain::Mailer& mailer;
  domain::PdfRenderer& pdfRenderer;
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
std::string clientAddress(const http::Request& req, const Settings& settings);

// Whether an Origin header value may call us with credentials.
bool originAllowed(std::string_view origin, const http::Request& req, const Settings& settings);

http::Response jsonResponse(const boost::json::value& v, int status = 200);
std::string sessionCookie(const std::string& token, const Settings& settings);
std::string clearedSessionCookie(const Settings& settings);

}  // namespace orvella::api
