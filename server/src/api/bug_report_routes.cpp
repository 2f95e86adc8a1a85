/*
 * Takes a bug report from a signed-in user, hands it to the report service and answers 201 with
 * the new id.
 */
#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/bug_reports.hpp"

namespace orvella::api {

void addBugReportRoutes(Registrar& r, Services& s) {
  auto* reports = &s.bugReports;

  r.signedIn("POST", "/api/bug-reports", [reports](http::Request& req, const Caller& caller) {
    auto in = JsonInput::parse(req.body);
    domain::NewBugReport report;
    report.description = in.requiredString("description");
    report.pageUrl = in.optionalString("pageUrl");
    report.claritySessionUrl = in.optionalString("claritySessionUrl");
    // The reporter is taken from the session, so the body has no say in whose name the report is
    // filed.
    auto saved = reports->submit(caller.user(), report);
    return jsonResponse(boost::json::object{{"id", saved.id}}, 201);
  });
}

}  // namespace orvella::api
