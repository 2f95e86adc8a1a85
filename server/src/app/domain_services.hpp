#pragma once
// Every domain service the routes use, built once on the process's database, event hub and mailer.
#include "app/config.hpp"
#include "domain/admin.hpp"
#include "domain/bug_reports.hpp"
#include "domain/calendar.hpp"
#include "domain/clients.hpp"
#include "domain/dashboard.hpp"
#include "domain/entry_links.hpp"
#include "domain/goals.hpp"
#include "domain/import.hpp"
#include "domain/integrations.hpp"
#include "domain/invitations.hpp"
#include "domain/mailer.hpp"
#include "domain/members.hpp"
#include "domain/organisation_stats.hpp"
#include "domain/pdf_export.hpp"
#include "domain/projects.hpp"
#include "domain/rates.hpp"
#include "domain/releases.hpp"
#include "domain/reports.hpp"
#include "domain/scheduled_entries.hpp"
#include "domain/streak.hpp"
#include "domain/tags.hpp"
#include "domain/time_push.hpp"
#include "domain/time_entries.hpp"
#include "domain/timer_events.hpp"
#include "domain/tracker_call_quota.hpp"
#include "store/database.hpp"

namespace orvella::app {

struct DomainServices {
  // The trackers and the secret box outlive the services.
  DomainServices(const Config& config, store::Database& db, domain::TimerEvents& events, domain::Mailer& mailer,
                 std::vector<domain::IssueTracker*> trackers, const crypto::SecretBox& secrets);

  // Shared by the pushes and the integrations: one bound per user on all their tracker calls.
  domain::TrackerCallQuota trackerCalls;
  // Built before the entries, which push through it.
  domain::TimePushService pushes;
  domain::TimeEntryService entries;
  domain::EntryLinkService entryLinks;
  domain::ProjectService projects;
  domain::ClientService clients;
  domain::TagService tags;
  domain::OrganisationStats organisationStats;
  domain::ScheduledEntryService scheduledEntries;
  domain::RateService rates;
  domain::GoalService goals;
  domain::StreakService streaks;
  domain::ImportService imports;
  domain::ReportService reports;
  domain::CalendarService calendar;
  domain::TeamDashboardService teamDashboard;
  domain::PdfExportService pdfExports;
  domain::MemberService members;
  domain::InvitationService invitations;
  domain::FlagAdministration flagAdministration;
  domain::BugReportService bugReports;
  domain::ReleaseCatalogue releases;
  domain::IntegrationService integrations;
};

}  // namespace orvella::app
