#pragma once
// What every handler may need besides its own input: the services, the caller, the caller's zone and address,
// the session cookie.
#include <functional>
#include <optional>
#include <string>

#include "api/settings.hpp"
#include "domain/auth.hpp"
#include "domain/feature_flags.hpp"
#include "domain/pdf_renderer.hpp"
#include "domain/readiness.hpp"
#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "http/message.hpp"
#include "model/time_zone.hpp"

// Route files include the headers of the services they call; this one only names them.
namespace orvella::domain {
class TimeEntryService;
class EntryLinkService;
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
class IntegrationService;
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
  domain::EntryLinkService& entryLinks;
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
  domain::IntegrationService& integrations;
  domain::Readiness& readiness;
  // The Prometheus text of the whole process.
  std::function<std::string()> metricsText;
};

inline constexpr const char* kSessionCookie = "orvella_session";

// The signed-in user of a request, as the route's declared access checked them (api/registrar.hpp).
struct Caller {
  domain::Session session;
  bool viaCookie = false;
  const domain::User& user() const { return session.user; }
};

// The X-Workspace-Id header; nullopt when absent or empty.
std::optional<std::string> workspaceHeader(const http::Request& req);
domain::TimeZone requestTimeZone(const http::Request& req);
// The address the throttles count by. Behind N trusted proxies it is the N-th X-Forwarded-For entry from the
// end: each proxy appends the address it was reached from, so the entries left of those are the client's own
// words. With fewer entries than proxies, the first; without the header, or with no proxies trusted, the peer.
std::string clientAddress(const http::Request& req, const Settings& settings);

std::string sessionCookie(const std::string& token, const Settings& settings);
std::string clearedSessionCookie(const Settings& settings);

}  // namespace orvella::api
