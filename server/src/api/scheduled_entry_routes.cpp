/*
 * Turns requests for scheduled entries into calls on one domain service, and its results into
 * JSON. The four routes all ask for trackTime and pass the workspace access they are given on to
 * the service. Create and update read the body through the same helper, so they accept the same
 * fields.
 */
#include "api/json_input.hpp"
#include "api/organisation_json.hpp"
#include "api/query_input.hpp"
#include "api/routes.hpp"
#include "domain/scheduled_entries.hpp"

namespace orvella::api {

namespace {
// Requires no field, for a create as for an update: what the readers return for an absent key goes
// on to the service as it is.
domain::ScheduledEntryChanges changesOf(const JsonInput& in) {
  domain::ScheduledEntryChanges ch;
  ch.description = in.nullableString("description");
  ch.projectId = in.nullableString("projectId");
  ch.startMs = in.optionalInstant("startTime");
  ch.endMs = in.optionalInstant("endTime");
  return ch;
}
}  // namespace

void addScheduledEntryRoutes(Registrar& r, Services& s) {
  using enum domain::Action;
  // The handlers run after this function has returned, so they copy this pointer; the service has
  // to outlive the routes.
  auto* planned = &s.scheduledEntries;

  r.member("GET", "/api/scheduled-entries", trackTime,
           [planned](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             QueryInput query(req);
             domain::ScheduledEntryQuery q{query.optionalInstant("from"), query.optionalInstant("to"),
                                           query.optionalText("memberId")};
             boost::json::array entries;
             for (const auto& e : planned->list(access, q)) entries.push_back(toJson(e));
             return jsonResponse(boost::json::object{{"entries", entries}});
           });

  r.member("POST", "/api/scheduled-entries", trackTime,
           [planned](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto in = JsonInput::parse(req.body);
             return jsonResponse(toJson(planned->create(access, changesOf(in))), 201);
           });

  r.member("PUT", "/api/scheduled-entries/:id", trackTime,
           [planned](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto in = JsonInput::parse(req.body);
             return jsonResponse(toJson(planned->update(access, req.param("id"), changesOf(in))));
           });

  r.member("DELETE", "/api/scheduled-entries/:id", trackTime,
           [planned](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             planned->remove(access, req.param("id"));
             return okResponse();
           });
}

}  // namespace orvella::api
