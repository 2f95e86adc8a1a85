/*
 * Wires the domain services together: one database reference reaches nearly all of them, and the
 * entries, entry links and imports share a single push service that opens trackers through the
 * integrations.
 */
#include "app/domain_services.hpp"

namespace orvella::app {

namespace {

// Invitations stay open for a week.
constexpr std::int64_t kInvitationLifetimeMs = 7LL * 24 * 3600 * 1000;

}  // namespace

// Members are built in the order of their declaration in the header, not of this list, so
// trackerCalls must stay declared ahead of pushes and integrations, which both receive it. The
// lambda captures this, so the object must stay where it was built.
DomainServices::DomainServices(const Config& config, store::Database& db, domain::TimerEvents& events,
                               domain::Mailer& mailer, std::vector<domain::IssueTracker*> trackers,
                               const crypto::SecretBox& secrets)
    // The integrations are built after the pushes, which only call them once requests come in.
    : trackerCalls(static_cast<std::size_t>(config.trackerCallsPerUser)),
      pushes(db, [this](const std::string& instanceId) { return integrations.open(instanceId); }, trackerCalls),
      entries(db, events, pushes),
      entryLinks(db, events, pushes),
      projects(db),
      clients(db),
      tags(db),
      organisationStats(db),
      scheduledEntries(db),
      rates(db),
      goals(db),
      streaks(db),
      imports(db, events, pushes,
              domain::BatchLimits{config.importBatchRows, std::chrono::milliseconds(config.importBatchMs)}),
      reports(db),
      calendar(db),
      teamDashboard(db),
      pdfExports(db),
      members(db),
      invitations(db, mailer, domain::InvitationOptions{kInvitationLifetimeMs, config.publicUrl}),
      flagAdministration(db),
      bugReports(db),
      releases(config.releasesDir),
      integrations(db, std::move(trackers), secrets, trackerCalls) {}

}  // namespace orvella::app
