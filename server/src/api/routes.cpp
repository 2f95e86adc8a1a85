/*
 * Wraps the router and the services in one Registrar and passes it to each resource's function in
 * turn. The registrar lives only for this call, so a handler must not keep a reference to it.
 */
#include "api/routes.hpp"

namespace orvella::api {

void addApiRoutes(http::Router& router, Services& s) {
  Registrar r(router, s);
  addHealthRoutes(r, s);
  addAuthRoutes(r, s);
  addWorkspaceRoutes(r, s);
  addFeatureFlagRoutes(r, s);
  addTimeEntryRoutes(r, s);
  addEntryLinkRoutes(r, s);
  addProjectRoutes(r, s);
  addClientRoutes(r, s);
  addTagRoutes(r, s);
  addScheduledEntryRoutes(r, s);
  addRateRoutes(r, s);
  addGoalRoutes(r, s);
  addImportRoutes(r, s);
  addReportRoutes(r, s);
  addPdfRoutes(r, s);
  addMemberRoutes(r, s);
  addInvitationRoutes(r, s);
  addAdminRoutes(r, s);
  addBugReportRoutes(r, s);
  addUpdateRoutes(r, s);
  addIntegrationRoutes(r, s);
}

}  // namespace orvella::api
