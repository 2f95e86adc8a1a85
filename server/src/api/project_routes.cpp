/*
 * Registers the project endpoints: list, per-project statistics, read, create, update and delete.
 * By the time a handler runs, the Registrar has checked the caller's session and role, so the
 * handler only turns the request into a service call and the result into JSON. Reads need
 * readWorkspace and writes need editResources. Create and update share one body reader, so both
 * accept the same fields.
 */
#include "api/json_input.hpp"
#include "api/organisation_json.hpp"
#include "api/query_input.hpp"
#include "api/routes.hpp"
#include "domain/organisation_stats.hpp"
#include "domain/projects.hpp"
#include "util/clock.hpp"

namespace orvella::api {

namespace {
// Name, color and currency are set only if the key is present, so a PUT that leaves one out does
// not touch that member of the changes. A POST without a name also gets through here; requiring
// one is left to the service.
domain::ProjectChanges projectChanges(const JsonInput& in) {
  domain::ProjectChanges ch;
  if (in.has("name")) ch.name = in.requiredString("name");
  if (in.has("color")) ch.color = in.requiredString("color");
  ch.description = in.nullableString("description");
  if (in.has("currency")) ch.currency = in.requiredString("currency");
  ch.clientId = in.nullableString("clientId");
  ch.archived = in.optionalBool("archived");
  return ch;
}
}  // namespace

void addProjectRoutes(Registrar& r, Services& s) {
  using enum domain::Action;
  // The handlers copy these pointers and run long after this function returns, so the services
  // must outlive the routes.
  auto* projects = &s.projects;
  auto* stats = &s.organisationStats;

  r.member("GET", "/api/projects", readWorkspace,
           [projects](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             boost::json::array out;
             for (const auto& p : projects->list(access)) out.push_back(toJson(p));
             return jsonResponse(out);
           });

  r.member(
      "GET", "/api/projects/stats", readWorkspace,
      [stats](http::Request& req, const Caller&, const WorkspaceAccess& access) {
        boost::json::object out;
        auto memberId = QueryInput(req).optionalText("memberId");
        // Without a memberId the filter goes on as nullopt, not as an empty string.
        for (const auto& [id, st] : stats->projects(access, requestTimeZone(req), nowMs(), memberId)) {
          boost::json::array earnings;
          for (const auto& e : st.earnings) earnings.push_back({{"currency", e.currency}, {"total", e.total}});
          // The answer is an object keyed by project id, not an array, so a client can look a
          // project up directly.
          out[id] = {{"totalDuration", st.totalSeconds},
                     {"monthDuration", st.monthSeconds},
                     {"billableDuration", st.billableSeconds},
                     {"monthBillableDuration", st.monthBillableSeconds},
                     {"earnings", earnings}};
        }
        return jsonResponse(out);
      });

  r.member("GET", "/api/projects/:id", readWorkspace,
           [projects](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             return jsonResponse(toJson(projects->get(access, req.param("id"))));
           });

  r.member("POST", "/api/projects", editResources,
           [projects](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto in = JsonInput::parse(req.body);
             return jsonResponse(toJson(projects->create(access, projectChanges(in))), 201);
           });

  r.member("PUT", "/api/projects/:id", editResources,
           [projects](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto in = JsonInput::parse(req.body);
             return jsonResponse(toJson(projects->update(access, req.param("id"), projectChanges(in))));
           });

  r.member("DELETE", "/api/projects/:id", editResources,
           [projects](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             projects->remove(access, req.param("id"));
             return okResponse();
           });
}

}  // namespace orvella::api
