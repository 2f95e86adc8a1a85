// The PDF report: the export call renders the UI's print view with Chromium; the print view fetches its
// data with the single-use token it was given, without a session.
#include <chrono>

#include "api/json_input.hpp"
#include "api/query_input.hpp"
#include "api/report_json.hpp"
#include "api/routes.hpp"
#include "domain/pdf_export.hpp"
#include "http/error.hpp"
#include "util/clock.hpp"

namespace orvella::api {

namespace {

using http::HttpError;

// Of the request's time, what is kept for sending the PDF once it is rendered.
constexpr std::chrono::seconds kTimeToSend{1};

// Keeps the order of the list it is given. The seconds go out under the name "duration", as in the
// day segments below.
boost::json::array sharesJson(const std::vector<domain::PrintShare>& list) {
  boost::json::array out;
  for (const auto& s : list)
    out.push_back(boost::json::object{{"name", s.name}, {"color", s.color}, {"duration", s.seconds}});
  return out;
}

// Builds the totals, days and shares as one document, then lets jsonWithArray append the entries
// after them. Only the entries can grow long, so they are serialised one at a time and not held as
// a second tree in memory.
std::string printDataText(const domain::PrintData& d) {
  boost::json::array days;
  for (const auto& day : d.byDay) {
    boost::json::array segments;
    for (const auto& s : day.segments)
      segments.push_back(boost::json::object{{"duration", s.seconds}, {"color", s.color}});
    days.push_back(boost::json::object{{"date", day.date}, {"total", day.total}, {"segments", std::move(segments)}});
  }
  boost::json::object head{{"workspaceName", d.workspaceName},
                           {"dateFrom", d.dateFrom},
                           {"dateTo", d.dateTo},
                           {"totalDuration", d.totalSeconds},
                           {"billableDuration", d.billableSeconds},
                           {"avgPerDay", d.avgPerDay},
                           {"entryCount", d.entryCount},
                           {"earnings", currencyTotalsJson(d.earnings)},
                           {"byDay", std::move(days)},
                           {"byProject", sharesJson(d.byProject)},
                           {"byTag", sharesJson(d.byTag)}};
  // The entries become the last member of the object. The callback runs before jsonWithArray
  // returns, so capturing d by reference is fine.
  return jsonWithArray(head, "entries", [&](JsonArrayWriter& entries) {
    for (const auto& e : d.entries) {
      boost::json::array tags;
      for (const auto& t : e.tags) tags.push_back(boost::json::value(t));
      entries.add(boost::json::object{{"date", e.date},
                                      {"description", e.description},
                                      {"projectName", orNull(e.projectName)},
                                      {"projectColor", orNull(e.projectColor)},
                                      {"tags", std::move(tags)},
                                      {"durationSeconds", e.seconds},
                                      {"billable", e.billable}});
    }
  });
}

}  // namespace

// Two routes joined by a token. The export call issues it for the chosen entries and hands
// Chromium a page address that carries it; the page then calls the data route with that token
// while the export is still waiting for the rendering.
void addPdfRoutes(Registrar& r, Services& s) {
  using enum domain::Action;
  auto* exports = &s.pdfExports;

  r.member("POST", "/api/reports/export-pdf", readWorkspace,
           [&s, exports](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             auto in = JsonInput::parse(req.body);
             domain::PdfExportRequest request;
             // Absent and null both come back as nullopt and are refused here, while an empty list
             // goes on to the service.
             auto ids = in.optionalStringList("entryIds");
             if (!ids) throw HttpError(400, "Field 'entryIds' must be a list of entry ids");
             request.entryIds = std::move(*ids);
             request.fromMs = in.requiredInstant("from");
             request.toMs = in.requiredInstant("to");
             auto token = exports->issue(access, request, requestTimeZone(req), nowMs());
             // A receivedAt still at the clock's zero point was never set. Counting from it would
             // put the deadline far in the past, so the time now stands in.
             auto received = req.receivedAt == std::chrono::steady_clock::time_point{} ? std::chrono::steady_clock::now()
                                                                                      : req.receivedAt;
             // Counts from the arrival of the request, so time already spent waiting or issuing
             // the token comes off the rendering. With a timeout of 30 seconds, rendering has to
             // be done 29 seconds after arrival.
             auto answerBy = received + s.settings.requestTimeout - kTimeToSend;
             auto url = s.settings.publicUrl + "/reports/pdf?token=" + token;
             // Rendering waits on Chromium (and on its turn): off the storage workers.
             return http::Response::continueOutbound([renderer = &s.pdfRenderer, exports, token, url, answerBy] {
               // The callback tells the renderer whether the print view has fetched its data yet,
               // which happens through the other route, in a separate request.
               auto pdf = renderer->render(url, [&] { return exports->fetched(token); }, answerBy);
               http::Response res;
               res.status = 200;
               res.body = std::move(pdf);
               res.set("Content-Type", "application/pdf");
               res.set("Content-Disposition", "attachment; filename=\"orvella-report.pdf\"");
               res.set("Cache-Control", "no-store");
               return res;
             });
           });

  // No session: the token is the credential, good for one read within a few minutes.
  r.open("GET", "/api/reports/pdf-data", [exports](http::Request& req) {
    auto data = exports->printData(QueryInput(req).optionalText("token").value_or(""), nowMs());
    auto res = http::Response::json(200, printDataText(data));
    // Keeps the report data out of caches, where a copy could still be read after the token is
    // used up.
    res.set("Cache-Control", "no-store");
    return res;
  });
}

}  // namespace orvella::api
