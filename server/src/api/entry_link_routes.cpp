/*
 * Links a time entry to an issue of one tracker instance, unlinks it, and tries the link again on
 * request. Each handler takes the entry id and the instance id from the path, passes them with the
 * caller's workspace access to the link service, and turns the outcome it gets back into JSON.
 * Only the PUT reads a body, which supplies the issue's details.
 */
#include "api/entry_json.hpp"
#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/entry_links.hpp"

namespace orvella::api {

namespace {

// The issue's id and key must be present. A missing linkType becomes "issue" and a missing URL an
// empty text, while title, project name and activity stay unset when absent.
domain::LinkItem itemFrom(const JsonInput& in) {
  domain::LinkItem item;
  item.linkType = in.optionalString("linkType").value_or("issue");
  item.externalIssueId = in.requiredString("externalIssueId");
  item.externalIssueKey = in.requiredString("externalIssueKey");
  item.externalIssueTitle = in.optionalString("externalIssueTitle");
  item.externalIssueUrl = in.optionalString("externalIssueUrl").value_or("");
  item.externalProjectName = in.optionalString("externalProjectName");
  item.activityId = in.optionalInt("activityId");
  return item;
}

// Both arms are wrapped in a json::value because the conditional needs one common type.
boost::json::value textOrNull(const std::optional<std::string>& error) {
  return error ? boost::json::value(*error) : boost::json::value(nullptr);
}

}  // namespace

void addEntryLinkRoutes(Registrar& r, Services& s) {
  using enum domain::Action;
  auto* links = &s.entryLinks;
  // Any member gets in: the link service decides by whose entry it is and the caller's role, and sees
  // that the instance is the caller's own (unlinking excepted). Each may call the tracker, hence the
  // outbound pool.
  const http::RouteOptions outbound{.outbound = true};

  r.member(
      "PUT", "/api/time-entries/:id/links/:instanceId", readWorkspace,
      [links](http::Request& req, const Caller&, const WorkspaceAccess& access) {
        // The body is parsed while the arguments are built, so an input error thrown there leaves
        // the service uncalled.
        auto out = links->link(access, req.param("id"), req.param("instanceId"), itemFrom(JsonInput::parse(req.body)),
                               requestTimeZone(req));
        auto o = toJson(out.link);
        // The key is left out when there was no push, rather than sent as null.
        if (out.push) o["pushResult"] = toJson(*out.push);
        return jsonResponse(o);
      },
      outbound);

  r.member(
      "DELETE", "/api/time-entries/:id/links/:instanceId", readWorkspace,
      [links](http::Request& req, const Caller&, const WorkspaceAccess& access) {
        auto out = links->unlink(access, req.param("id"), req.param("instanceId"));
        return jsonResponse(
            boost::json::object{{"ok", out.ok}, {"error", textOrNull(out.error)}, {"notice", textOrNull(out.notice)}});
      },
      outbound);

  r.member(
      "POST", "/api/time-entries/:id/links/:instanceId/retry", readWorkspace,
      [links](http::Request& req, const Caller&, const WorkspaceAccess& access) {
        auto out = links->retry(access, req.param("id"), req.param("instanceId"), requestTimeZone(req));
        boost::json::object o{{"ok", out.ok}, {"error", textOrNull(out.error)}};
        // The key is sent even without a link, as null.
        o["link"] = out.link ? boost::json::value(toJson(*out.link)) : boost::json::value(nullptr);
        return jsonResponse(o);
      },
      outbound);
}

}  // namespace orvella::api
