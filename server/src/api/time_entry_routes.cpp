#include <boost/json/array.hpp>

#include "api/entry_json.hpp"
#include "api/entry_page_cache.hpp"
#include "api/json_input.hpp"
#include "api/json_output.hpp"
#include "api/query_input.hpp"
#include "api/routes.hpp"
#include "api/timer_stream.hpp"
#include "domain/time_entries.hpp"

namespace orvella::api {

namespace {

constexpr std::size_t kEntryPagesKept = 4096;

domain::EntryFields fieldsFrom(const JsonInput& in) {
  domain::EntryFields f;
  f.description = in.nullableString("description");
  f.projectId = in.nullableString("projectId");
  f.tagIds = in.optionalStringList("tagIds");
  f.billable = in.optionalBool("billable");
  f.startMs = in.optionalInstant("startTime");
  f.endMs = in.optionalInstant("endTime");
  return f;
}

http::Response entryResponse(const domain::TimeEntry& e, int status = 200) { return jsonResponse(toJson(e), status); }

http::Response savedResponse(const domain::SavedEntry& saved) {
  auto o = toJson(saved.entry);
  o["pushResults"] = toJson(saved.pushResults);
  return jsonResponse(o);
}

// A saved entry whose links have time to send answers once it is sent, from the outbound pool, so that a
// stalled tracker holds only the requests that wait on it; the others answer from the worker pool at once.
http::Response sentResponse(domain::TimeEntryService* entries, const domain::TimeEntry& saved,
                            const domain::Pusher& by) {
  if (!domain::TimePushService::sendsTime(saved)) return savedResponse({saved, {}});
  return http::Response::continueOutbound([entries, saved, by] { return savedResponse(entries->sendTime(saved, by)); });
}

}  // namespace

void addTimeEntryRoutes(Registrar& r, Services& s) {
  using enum domain::Action;
  auto* entries = &s.entries;

  r.member("POST", "/api/time-entries/start", trackTime,
           [entries](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto f = fieldsFrom(JsonInput::parse(req.body));
             f.endMs.reset();
             return entryResponse(entries->start(access, f), 201);
           });

  // The caller's own timer, in whichever workspace it runs. The stopped entry's links are pushed before
  // the answer.
  r.signedIn(
      "POST", "/api/time-entries/stop",
      [entries](http::Request& req, const Caller& caller) {
        const auto& userId = caller.user().id;
        return sentResponse(entries, entries->stop(userId), {userId, requestTimeZone(req)});
      },
      SessionFrom::headers);

  r.signedIn("GET", "/api/time-entries/current", [entries](http::Request&, const Caller& caller) {
    auto e = entries->current(caller.user().id);
    return e ? entryResponse(*e) : http::Response::json(200, "null");
  });

  auto streams = std::make_shared<StreamSlots>(StreamCaps{s.settings.streamsPerUser, s.settings.streamsPerAddress});
  r.signedIn(
      "GET", "/api/time-entries/stream",
      [&s, streams](http::Request& req, const Caller& caller) {
        http::Response res;
        // A HEAD gets no stream, so it takes no place (and closes no older stream of the user's).
        if (req.method == "HEAD") return res;
        const auto& userId = caller.user().id;
        res.events = makeTimerStream(s.timerEvents, userId, streams->take(userId, clientAddress(req, s.settings)));
        return res;
      },
      SessionFrom::headersOrQuery);

  // The revision is read with the caller's access, before the page: a page read after it can only be newer.
  auto pages = std::make_shared<EntryPageCache>(kEntryPagesKept, s.settings.entryPageCacheBytes);
  r.member("GET", "/api/time-entries", readWorkspace,
           [entries, pages](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             QueryInput query(req);
             domain::EntryFilter f;
             f.fromMs = query.optionalInstant("from");
             f.toMs = query.optionalInstant("to");
             f.limit = query.optionalInt("limit").value_or(50);
             f.offset = query.optionalInt("offset").value_or(0);
             f.projectId = query.optionalText("projectId");
             f.tagId = query.optionalText("tagId");
             auto checked = entries->pageFilter(access, std::move(f), query.optionalText("memberId"));
             std::string key;
             if (access.entriesRevision) {
               key = EntryPageCache::keyOf(checked);
               if (auto kept = pages->find(key, *access.entriesRevision)) return http::Response::json(200, *kept);
             }
             auto page = entries->page(checked);
             std::string body = "{\"entries\":[";
             body.reserve(640 * (page.entries.size() + 1));  // an entry without links takes about 500 bytes
             for (std::size_t i = 0; i < page.entries.size(); ++i) {
               if (i) body += ',';
               appendJson(body, page.entries[i]);
             }
             body += "],\"total\":";
             appendJsonInt(body, page.total);
             body += '}';
             if (access.entriesRevision) pages->keep(key, *access.entriesRevision, std::make_shared<const std::string>(body));
             return http::Response::json(200, std::move(body));
           });

  r.member("GET", "/api/time-entries/daily-totals", readWorkspace,
           [entries](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             QueryInput query(req);
             auto totals = entries->dailyTotals(access, query.optionalInstant("from"), query.optionalInstant("to"),
                                                query.optionalText("memberId"), requestTimeZone(req));
             boost::json::array out;
             for (const auto& t : totals)
               out.push_back(boost::json::object{{"date", t.date}, {"totalDuration", t.seconds}});
             return jsonResponse(boost::json::object{{"dailyTotals", std::move(out)}});
           });

  r.member("GET", "/api/time-entries/suggestions", readWorkspace,
           [entries](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             boost::json::array out;
             for (const auto& sug : entries->suggestions(access, QueryInput(req).optionalText("q").value_or("")))
               out.push_back(toJson(sug));
             return jsonResponse(out);
           });

  r.member("POST", "/api/time-entries", trackTime,
           [entries](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             // The entry service names a missing start or end.
             return entryResponse(entries->create(access, fieldsFrom(JsonInput::parse(req.body))), 201);
           });

  // Any member gets in: the entry service decides by whose entry it is and the caller's role.
  r.member("PUT", "/api/time-entries/:id", readWorkspace,
           [entries](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto f = fieldsFrom(JsonInput::parse(req.body));
             return sentResponse(entries, entries->update(access, req.param("id"), f),
                                 {access.userId, requestTimeZone(req)});
           });

  // Removing an entry also removes the time its links booked in trackers.
  r.member("DELETE", "/api/time-entries/:id", readWorkspace,
           [entries](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto removed = entries->remove(access, req.param("id"));
             if (!domain::TimePushService::bookedTime(removed)) return okResponse();
             return http::Response::continueOutbound([entries, removed, actor = access.userId] {
               entries->takeBackTime(removed, actor);
               return okResponse();
             });
           });
}

}  // namespace orvella::api
