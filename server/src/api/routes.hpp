#pragma once
#include "api/context.hpp"
#include "http/router.hpp"

namespace orvella::api {

void addHealthRoutes(http::Router& r, Services& s);
void addAuthRoutes(http::Router& r, Services& s);
void addWorkspaceRoutes(http::Router& r, Services& s);
void addFeatureFlagRoutes(http::Router& r, Services& s);
void addTimeEntryRoutes(http::Router& r, Services& s);        // timer, entries, stream
void addProjectRoutes(http::Router& r, Services& s);          // projects and their stats
void addClientRoutes(http::Router& r, Services& s);
void addTagRoutes(http::Router& r, Services& s);              // tags and their stats
void addScheduledEntryRoutes(http::Router& r, Services& s);
void addRateRoutes(http::Router& r, Services& s);             // workspace, client, project and tag rates
void addGoalRoutes(http::Router& r, Services& s);             // goals, progress, streak
void addImportRoutes(http::Router& r, Services& s);           // import of time entries (large bodies)
void addReportRoutes(http::Router& r, Services& s);           // reports, dashboard summary, calendar, team page
void addPdfRoutes(http::Router& r, Services& s);              // the PDF report and its print data
void addMemberRoutes(http::Router& r, Services& s);           // members of a workspace
void addInvitationRoutes(http::Router& r, Services& s);       // invitations, both sides
void addAdminRoutes(http::Router& r, Services& s);            // /api/admin: flags and bug reports
void addBugReportRoutes(http::Router& r, Services& s);
void addUpdateRoutes(http::Router& r, Services& s);           // the release manifest

}  // namespace orvella::api
