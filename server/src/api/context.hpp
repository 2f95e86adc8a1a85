#pragma once
// What every handler needs from a request: the session, the workspace it concerns, the caller's zone.
#include <boost/json/value.hpp>
#include <optional>
#include <string>

#include "api/settings.hpp"
#include "domain/auth.hpp"
#include "domain/feature_flags.hpp"
#include "domain/pdf_renderer.hpp"
#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "http/message.hpp"
#include "model/time_zone.hpp"

// Route files include the headers of the services they call; this one only names them.
namespace orvella::domain {
class TimeEntryService;
class ProjectService;
class ClientService;
class TagService;
class OrganisationStats;
class ScheduledEntryService;
class RateService;
class GoalService;
class StreakService;
class ImportService;
class ReportService;
class CalendarService;
class TeamDashboardService;
class PdfExportService;
class MemberService;
class InvitationService;
class FlagAdministration;
class BugReportService;
class ReleaseCatalogue;
}  // namespace orvella::domain

namespace orvella::api {

// Built once by app/ and shared by every route file; the routes never see the database.
struct Services {
  const Settings& settings;
  domain::AuthService& auth;
  domain::WorkspaceService& workspaces;
  domain::FeatureFlags& flags;
  domain::TimerEvents& timerEvents;  // one per process: every stream of this instance hangs on it
  domain::PdfRenderer& pdfRenderer;
  domain::TimeEntryService& entries;
  domain::ProjectService& projects;
  domain::ClientService& clients;
  domain::TagService& tags;
  domain::OrganisationStats& organisationStats;
  domain::ScheduledEntryService& scheduledEntries;
  domain::RateService& rates;
  domain::GoalService& goals;
  domain::StreakService& streaks;
  domain::ImportService& imports;
  domain::ReportService& reports;
  domain::CalendarService& calendar;
  domain::TeamDashboardService& teamDashboard;
  domain::PdfExportService& pdfExports;
  domain::MemberService& members;
  domain::InvitationService& invitations;
  domain::FlagAdministration& flagAdministration;
  domain::BugReportService& bugReports;
  domain::ReleaseCatalogue& releases;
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
