// A user's connections to issue trackers. Every route that may call a tracker is outbound: it waits on
// the tracker on a pool of its own.
#include "api/integration_json.hpp"
#include "api/json_input.hpp"
#include "api/json_output.hpp"
#include "api/query_input.hpp"
#include "api/routes.hpp"
#include "domain/integrations.hpp"

namespace orvella::api {

namespace {

// Shared by create and save. A field that is absent or null comes out as nullopt, so the service
// can tell "not sent" from a value: a body of {"enabled": false} gives enabled = false, with name
// and settings empty. A field of the wrong type ends the request with a 400 before the service is
// called.
domain::InstanceInput instanceInput(const JsonInput& in) {
  return {in.optionalString("name"), in.optionalBool("enabled"), optionalTextMap(in, "settings")};
}

// Goes last in signedIn, after SessionFrom::headers, which is why these routes spell out the
// session argument that the others leave off. A new route whose service call may reach a tracker
// needs it as well.
const http::RouteOptions kOutbound{.outbound = true};

}  // namespace

// Registers the handlers; nothing here calls the service yet. The lambdas copy a plain pointer to
// the integration service, so the Services object has to outlive the registered routes.
void addIntegrationRoutes(Registrar& r, Services& s) {
  auto* integrations = &s.integrations;
  const std::string base = "/api/integrations";
  // The name after the colon is what handlers pass to req.param, so renaming it here means
  // renaming it in the handlers below too.
  const std::string instance = base + "/:instanceId";

  r.signedIn("GET", base, [integrations](http::Request&, const Caller& caller) {
    boost::json::array out;
    for (const auto& kind : integrations->list(caller.user().id)) out.push_back(toJson(kind));
    return jsonResponse(out);
  });

  // Creates an instance of the kind named by integrationId. That field is read first, so a body
  // without it is refused before the optional fields are looked at.
  r.signedIn(
      "POST", base,
      [integrations](http::Request& req, const Caller& caller) {
        auto in = JsonInput::parse(req.body);
        auto kind = in.requiredString("integrationId");
        return jsonResponse(toJson(integrations->create(caller.user().id, kind, instanceInput(in))));
      },
      SessionFrom::headers, kOutbound);

  // Takes the same optional fields as create. The kind is not read here, so an integrationId in
  // the body has no effect.
  r.signedIn(
      "PUT", instance,
      [integrations](http::Request& req, const Caller& caller) {
        auto in = JsonInput::parse(req.body);
        return jsonResponse(toJson(integrations->save(caller.user().id, req.param("instanceId"), instanceInput(in))));
      },
      SessionFrom::headers, kOutbound);

  r.signedIn("DELETE", instance, [integrations](http::Request& req, const Caller& caller) {
    integrations->remove(caller.user().id, req.param("instanceId"));
    return okResponse();
  });

  // The path parameter is :id here, not :instanceId, and the handler reads it under that name.
  r.signedIn(
      "POST", base + "/:id/test",
      [integrations](http::Request& req, const Caller& caller) {
        auto in = JsonInput::parse(req.body);
        // Leaving settings out and sending {} come to the same empty map here, unlike in create
        // and save, where the service sees the difference.
        auto settings = optionalTextMap(in, "settings").value_or(std::map<std::string, std::string>{});
        return jsonResponse(toJson(integrations->test(caller.user().id, req.param("id"), settings)));
      },
      SessionFrom::headers, kOutbound);

  r.signedIn(
      "GET", instance + "/issues",
      [integrations](http::Request& req, const Caller& caller) {
        QueryInput q(req);
        boost::json::array out;
        // A missing q becomes an empty text, while a missing projectId stays an empty optional, so
        // the service can tell "no project given" from a project id.
        for (const auto& issue : integrations->searchIssues(caller.user().id, req.param("instanceId"),
                                                            q.optionalText("q").value_or(""),
                                                            q.optionalText("projectId")))
          out.push_back(toJson(issue));
        return jsonResponse(out);
      },
      SessionFrom::headers, kOutbound);

  r.signedIn(
      "GET", instance + "/search",
      [integrations](http::Request& req, const Caller& caller) {
        QueryInput q(req);
        return jsonResponse(toJson(integrations->searchTargets(caller.user().id, req.param("instanceId"),
                                                               q.optionalText("q").value_or(""))));
      },
      SessionFrom::headers, kOutbound);

  r.signedIn(
      "GET", instance + "/projects",
      [integrations](http::Request& req, const Caller& caller) {
        QueryInput q(req);
        // The offset starts at 0 when it is not given, but a missing limit is passed on as such
        // for the service to settle. For example, ?offset=50 calls projects with an empty search,
        // 50 and no limit.
        return jsonResponse(toJson(integrations->projects(caller.user().id, req.param("instanceId"),
                                                          q.optionalText("search").value_or(""),
                                                          q.optionalInt("offset").value_or(0), q.optionalInt("limit"))));
      },
      SessionFrom::headers, kOutbound);

  r.signedIn(
      "GET", instance + "/activities",
      [integrations](http::Request& req, const Caller& caller) {
        boost::json::array out;
        for (const auto& a : integrations->activities(caller.user().id, req.param("instanceId")))
          out.push_back(toJson(a));
        return jsonResponse(out);
      },
      SessionFrom::headers, kOutbound);

  r.signedIn(
      "GET", instance + "/custom-fields",
      [integrations](http::Request& req, const Caller& caller) {
        return jsonResponse(toJson(integrations->customFields(caller.user().id, req.param("instanceId"))));
      },
      SessionFrom::headers, kOutbound);

  // The map is required, so a body without tagMappings gets a 400 instead of passing for an empty
  // set of mappings. Like the other mapping routes, this one is registered without kOutbound.
  r.signedIn("PATCH", instance + "/tag-mappings", [integrations](http::Request& req, const Caller& caller) {
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(
        integrations->setTagMappings(caller.user().id, req.param("instanceId"), requiredTextMap(in, "tagMappings"))));
  });

  r.signedIn("PATCH", instance + "/project-mappings", [integrations](http::Request& req, const Caller& caller) {
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(integrations->setProjectMappings(caller.user().id, req.param("instanceId"),
                                                                requiredTextMap(in, "projectMappings"))));
  });

  // Workspace ids are kept as the client sends them, member or not: they only pick among the caller's own
  // activities when the caller pushes their own entries, and a workspace left behind must not block a save.
  r.signedIn("PATCH", instance + "/activity-mappings", [integrations](http::Request& req, const Caller& caller) {
    // The whole input goes to activityMappingsFrom, which reads the fields itself, since these
    // mappings have a type of their own instead of a flat map of texts.
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(
        integrations->setActivityMappings(caller.user().id, req.param("instanceId"), activityMappingsFrom(in))));
  });

  r.signedIn("PATCH", instance + "/custom-field-mappings", [integrations](http::Request& req, const Caller& caller) {
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(integrations->setCustomFieldMappings(caller.user().id, req.param("instanceId"),
                                                                    customFieldMappingsFrom(in))));
  });
}

}  // namespace orvella::api
