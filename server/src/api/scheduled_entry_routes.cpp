#include "api/json_input.hpp"
#include "api/organisation_json.hpp"
#include "api/routes.hpp"
#include "domain/instant_bounds.hpp"
#include "domain/scheduled_entries.hpp"
#include "http/error.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

namespace {
std::int64_t instant(const std::string& text, std::string_view key) {
  auto ms = parseIsoInstant(text);
  if (!ms) throw http::HttpError(400, "Field '" + std::string(key) + "' must be an ISO 8601 date and time");
  domain::requireInstantInRange(*ms, "Field '" + std::string(key) + "'");
  return *ms;
}

domain::ScheduledEntryChanges changesOf(const JsonInput& in) {
  domain::ScheduledEntryChanges ch;
  ch.description = in.nullableString("description");
  ch.projectId = in.nullableString("projectId");
  if (auto t = in.optionalString("startTime")) ch.startMs = instant(*t, "startTime");
  if (auto t = in.optionalString("endTime")) ch.endMs = instant(*t, "endTime");
  return ch;
}

std::optional<std::int64_t> queryInstant(const http::Request& req, std::string_view key) {
  auto v = req.queryParam(key);
  if (!v || v->empty()) return std::nullopt;
  return instant(*v, key);
}
}  // namespace

void addScheduledEntryRoutes(http::Router& r, Services& s) {
  auto* planned = &s.scheduledEntries;

  r.add("GET", "/api/scheduled-entries", [&s, planned](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::trackTime);
    domain::ScheduledEntryQuery q{queryInstant(req, "from"), queryInstant(req, "to"), req.queryParam("memberId")};
    boost::json::array entries;
    for (const auto& e : planned->list(access, q)) entries.push_back(toJson(e));
    return jsonResponse(boost::json::object{{"entries", entries}});
  });

  r.add("POST", "/api/scheduled-entries", [&s, planned](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::trackTime);
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(planned->create(access, changesOf(in))), 201);
  });

  r.add("PUT", "/api/scheduled-entries/:id", [&s, planned](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::trackTime);
    auto in = JsonInput::parse(req.body);
    return jsonResponse(toJson(planned->update(access, req.param("id"), changesOf(in))));
  });

  r.add("DELETE", "/api/scheduled-entries/:id", [&s, planned](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::trackTime);
    planned->remove(access, req.param("id"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });
}

}  // namespace orvella::api
