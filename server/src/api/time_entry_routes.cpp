#include <boost/json/array.hpp>
#include <charconv>

#include "api/entry_json.hpp"
#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "api/timer_stream.hpp"
#include "domain/instant_bounds.hpp"
#include "domain/time_entries.hpp"
#include "http/error.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

namespace {

using http::HttpError;

std::int64_t instantField(const JsonInput& in, const char* key) {
  auto text = in.requiredString(key);
  auto ms = parseIsoInstant(text);
  if (!ms) throw HttpError(400, std::string("Field '") + key + "' must be an ISO 8601 date-time, e.g. 2026-01-31T09:30:00.000Z");
  domain::requireInstantInRange(*ms, std::string("Field '") + key + "'");
  return *ms;
}

domain::EntryFields fieldsFrom(const JsonInput& in) {
  domain::EntryFields f;
  f.description = in.nullableString("description");
  f.projectId = in.nullableString("projectId");
  f.tagIds = in.optionalStringList("tagIds");
  f.billable = in.optionalBool("billable");
  if (in.has("startTime") && !in.isNull("startTime")) f.startMs = instantField(in, "startTime");
  if (in.has("endTime") && !in.isNull("endTime")) f.endMs = instantField(in, "endTime");
  return f;
}

std::optional<std::int64_t> instantQuery(const http::Request& req, const char* name) {
  auto v = req.queryParam(name);
  if (!v || v->empty()) return std::nullopt;
  auto ms = parseIsoInstant(*v);
  if (!ms) throw HttpError(400, std::string("Query parameter '") + name + "' must be an ISO 8601 date-time");
  domain::requireInstantInRange(*ms, std::string("Query parameter '") + name + "'");
  return ms;
}

std::optional<std::int64_t> intQuery(const http::Request& req, const char* name) {
  auto v = req.queryParam(name);
  if (!v || v->empty()) return std::nullopt;
  std::int64_t n = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  if (ec != std::errc{} || p != v->data() + v->size())
    throw HttpError(400, std::string("Query parameter '") + name + "' must be a whole number");
  return n;
}

std::optional<std::string> textQuery(const http::Request& req, const char* name) {
  auto v = req.queryParam(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

http::Response entryResponse(const domain::TimeEntry& e, int status = 200) { return jsonResponse(toJson(e), status); }

}  // namespace

void addTimeEntryRoutes(http::Router& r, Services& s) {
  auto* entries = &s.entries;

  r.add("POST", "/api/time-entries/start", [&s, entries](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = requireWorkspace(req, s, caller, domain::Action::trackTime);
    auto in = JsonInput::parse(req.body);
    auto f = fieldsFrom(in);
    f.endMs.reset();
    return entryResponse(entries->start(access, f), 201);
  });

  r.add("POST", "/api/time-entries/stop", [&s, entries](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto o = toJson(entries->stop(caller.user().id));
    o["pushResults"] = boost::json::array{};  // filled once entries can be pushed to external trackers
    return jsonResponse(o);
  });

  r.add("GET", "/api/time-entries/current", [&s, entries](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto e = entries->current(caller.user().id);
    return e ? entryResponse(*e) : http::Response::json(200, "null");
  });

  r.add("GET", "/api/time-entries/stream", [&s](http::Request& req) {
    auto caller = requireCaller(req, s, /*allowQueryToken=*/true);
    http::Response res;
    res.events = makeTimerStream(s.timerEvents, caller.user().id);
    return res;
  });

  r.add("GET", "/api/time-entries", [&s, entries](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = requireWorkspace(req, s, caller, domain::Action::readWorkspace);
    domain::EntryFilter f;
    f.fromMs = instantQuery(req, "from");
    f.toMs = instantQuery(req, "to");
    f.limit = intQuery(req, "limit").value_or(50);
    f.offset = intQuery(req, "offset").value_or(0);
    f.projectId = textQuery(req, "projectId");
    f.tagId = textQuery(req, "tagId");
    auto page = entries->list(access, f, textQuery(req, "memberId"));
    boost::json::array list;
    for (const auto& e : page.entries) list.push_back(toJson(e));
    return jsonResponse(boost::json::object{{"entries", std::move(list)}, {"total", page.total}});
  });

  r.add("GET", "/api/time-entries/daily-totals", [&s, entries](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = requireWorkspace(req, s, caller, domain::Action::readWorkspace);
    auto totals = entries->dailyTotals(access, instantQuery(req, "from"), instantQuery(req, "to"),
                                       textQuery(req, "memberId"), requestTimeZone(req));
    boost::json::array out;
    for (const auto& t : totals) out.push_back(boost::json::object{{"date", t.date}, {"totalDuration", t.seconds}});
    return jsonResponse(boost::json::object{{"dailyTotals", std::move(out)}});
  });

  r.add("GET", "/api/time-entries/suggestions", [&s, entries](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = requireWorkspace(req, s, caller, domain::Action::readWorkspace);
    boost::json::array out;
    for (const auto& sug : entries->suggestions(access, req.queryParam("q").value_or(""))) out.push_back(toJson(sug));
    return jsonResponse(out);
  });

  r.add("POST", "/api/time-entries", [&s, entries](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = requireWorkspace(req, s, caller, domain::Action::trackTime);
    auto in = JsonInput::parse(req.body);
    auto f = fieldsFrom(in);
    if (!in.has("startTime")) throw HttpError(400, "Field 'startTime' is required");
    if (!in.has("endTime")) throw HttpError(400, "Field 'endTime' is required");
    return entryResponse(entries->create(access, f), 201);
  });

  r.add("PUT", "/api/time-entries/:id", [&s, entries](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = requireWorkspace(req, s, caller, domain::Action::readWorkspace);
    auto in = JsonInput::parse(req.body);
    auto f = fieldsFrom(in);
    auto o = toJson(entries->update(access, req.param("id"), f));
    o["pushResults"] = boost::json::array{};
    return jsonResponse(o);
  });

  r.add("DELETE", "/api/time-entries/:id", [&s, entries](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = requireWorkspace(req, s, caller, domain::Action::readWorkspace);
    entries->remove(access, req.param("id"));
    return jsonResponse(boost::json::object{{"ok", true}});
  });
}

}  // namespace orvella::api
