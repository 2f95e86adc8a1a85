#pragma once
// The API's routes, one file a resource; each declares its access through the registrar.
#include "api/context.hpp"
#include "api/json_output.hpp"
#include "api/registrar.hpp"
#include "http/router.hpp"

namespace orvella::api {

// Every route of the API, in the order below.
void addApiRoutes(http::Router& router, Services& s);

void addHealthRoutes(Registrar& r, Services& s);
void addAuthRoutes(Registrar& r, Services& s);
void addWorkspaceRoutes(Registrar& r, Services& s);
void addFeatureFlagRoutes(Registrar& r, Services& s);
void addTimeEntryRoutes(Registrar& r, Services& s);  // timer, entries, stream
void addEntryLinkRoutes(Registrar& r, Services& s);  // an entry's links to tracker items
void addProjectRoutes(Registrar& r, Services& s);    // projects and their stats
void addClientRoutes(Registrar& r, Services& s);
void addTagRoutes(Registrar& r, Services& s);  // tags and their stats
void addScheduledEntryRoutes(Registrar& r, Services& s);
void addRateRoutes(Registrar& r, Services& s);        // workspace, client, project and tag rates
void addGoalRoutes(Registrar& r, Services& s);        // goals, progress, streak
void addImportRoutes(Registrar& r, Services& s);      // import of time entries (large bodies)
void addReportRoutes(Registrar& r, Services& s);      // reports, dashboard summary, calendar, team page
void addPdfRoutes(Registrar& r, Services& s);         // the PDF report and its print data
void addMemberRoutes(Registrar& r, Services& s);      // members of a workspace
void addInvitationRoutes(Registrar& r, Services& s);  // invitations, both sides
void addAdminRoutes(Registrar& r, Services& s);       // /api/admin: flags and bug reports
void addBugReportRoutes(Registrar& r, Services& s);
void addUpdateRoutes(Registrar& r, Services& s);  // the release manifest
void addIntegrationRoutes(Registrar& r, Services& s);  // issue tracker connections and their mappings

}  // namespace orvella::api
