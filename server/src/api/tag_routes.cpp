/*
 * Serves a workspace's tags and their time totals as JSON. Reads ask for readWorkspace and go to
 * the tag service or, for the totals, to the statistics service; writes ask for editResources.
 * Create and update share one reader of the body, and the service gets the caller's access with
 * each call.
 */
#include "api/json_input.hpp"
#include "api/organisation_json.hpp"
#include "api/query_input.hpp"
#include "api/routes.hpp"
#include "domain/organisation_stats.hpp"
#include "domain/tags.hpp"
#include "util/clock.hpp"

namespace orvella::api {

namespace {
// A key that is absent leaves its field unset, while one that is present is read as a required
// string. A body with only "color" therefore gives a change set whose name is untouched, for a
// create as well as for an update.
domain::TagChanges tagChanges(const JsonInput& in) {
  domain::TagChanges ch;
  if (in.has("name")) ch.name = in.requiredString("name");
  if (in.has("color")) ch.color = in.requiredString("color");
  return ch;
}
}  // namespace

void addTagRoutes(Registrar& r, Services& s) {
  using enum domain::Action;
  auto* tags = &s.tags;
  auto* stats = &s.organisationStats;

  r.member("GET", "/api/tags", readWorkspace, [tags](http::Request& req, const Caller&, const WorkspaceAccess& access) {
    boost::json::array out;
    for (const auto& t : tags->list(access)) out.push_back(toJson(t));
    return jsonResponse(out);
  });

  // This path also has the shape of /api/tags/:id, with "stats" as the id, and is registered ahead
  // of it.
  r.member("GET", "/api/tags/stats", readWorkspace,
           [stats](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             boost::json::object out;
             auto memberId = QueryInput(req).optionalText("memberId");
             // The answer is an object keyed by tag id, not an array like the tag list, and its
             // durations are in seconds.
             for (const auto& [id, st] : stats->tags(access, requestTimeZone(req), nowMs(), memberId))
               out[id] = {{"totalDuration", st.totalSeconds},
                          {"monthDuration", st.monthSeconds},
                          {"billableDuration", st.billableSeconds},
                          {"monthBillableDuration", st.monthBillableSeconds}};
             return jsonResponse(out);
           });

  r.member("GET", "/api/tags/:id", readWorkspace,
           [tags](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             return jsonResponse(toJson(tags->get(access, req.param("id"))));
           });

  r.member("POST", "/api/tags", editResources,
           [tags](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto in = JsonInput::parse(req.body);
             return jsonResponse(toJson(tags->create(access, tagChanges(in))), 201);
           });

  r.member("PUT", "/api/tags/:id", editResources,
           [tags](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto in = JsonInput::parse(req.body);
             return jsonResponse(toJson(tags->update(access, req.param("id"), tagChanges(in))));
           });

  r.member("DELETE", "/api/tags/:id", editResources,
           [tags](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             tags->remove(access, req.param("id"));
             return okResponse();
           });
}

}  // namespace orvella::api
