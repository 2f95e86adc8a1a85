// Reports: the detailed report of a period, the dashboard summary, the calendar month and the team page.
#include <boost/json/serialize.hpp>
#include <charconv>

#include "api/entry_json.hpp"
#include "api/goal_json.hpp"
#include "api/report_json.hpp"
#include "api/routes.hpp"
#include "domain/instant_bounds.hpp"
#include "domain/calendar.hpp"
#include "domain/dashboard.hpp"
#include "domain/reports.hpp"
#include "http/error.hpp"
#include "util/clock.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

namespace {

using http::HttpError;

std::optional<std::int64_t> instantQuery(const http::Request& req, const char* name) {
  auto v = req.queryParam(name);
  if (!v || v->empty()) return std::nullopt;
  auto ms = parseIsoInstant(*v);
  if (!ms) throw HttpError(400, std::string("Query parameter '") + name + "' must be an ISO 8601 date-time");
  domain::requireInstantInRange(*ms, std::string("Query parameter '") + name + "'");
  return ms;
}

int intQuery(const http::Request& req, const char* name) {
  auto v = req.queryParam(name);
  if (!v || v->empty()) throw HttpError(400, std::string("Query parameter '") + name + "' is required");
  int n = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  if (ec != std::errc{} || p != v->data() + v->size())
    throw HttpError(400, std::string("Query parameter '") + name + "' must be a whole number");
  return n;
}

std::optional<std::string> memberQuery(const http::Request& req) {
  auto v = req.queryParam("memberId");
  if (!v || v->empty()) return std::nullopt;
  return v;
}

boost::json::value orNull(const std::optional<std::string>& v) {
  return v ? boost::json::value(*v) : boost::json::value(nullptr);
}

boost::json::object detailedJson(const domain::DetailedReport& r) {
  return {{"summary", boost::json::object{{"totalDuration", r.totals.seconds},
                                          {"billableDuration", r.totals.billableSeconds},
                                          {"entryCount", r.totals.count},
                                          {"avgPerDay", r.avgPerDay},
                                          {"earnings", currencyTotalsJson(r.earnings)}}},
          {"byProject", projectRowsJson(r.byProject)},
          {"byTag", tagRowsJson(r.byTag)},
          {"byDay", dayRowsJson(r.byDay, "totalDuration")},
          {"byDayByProject", dayProjectRowsJson(r.byDayByProject)},
          {"byDayByTag", dayTagRowsJson(r.byDayByTag)}};
}

boost::json::object summaryJson(const domain::DashboardSummary& s) {
  boost::json::array projectHours, goals;
  for (const auto& p : s.projectHours)
    projectHours.push_back(boost::json::object{{"projectId", orNull(p.projectId)},
                                               {"projectName", orNull(p.projectName)},
                                               {"projectColor", orNull(p.projectColor)},
                                               {"total", p.seconds}});
  for (const auto& g : s.goals) goals.push_back(toJson(g));
  return {{"hoursToday", s.today.seconds},
          {"hoursWeek", s.week.seconds},
          {"hoursMonth", s.month.seconds},
          {"billableToday", s.today.billableSeconds},
          {"billableWeek", s.week.billableSeconds},
          {"billableMonth", s.month.billableSeconds},
          {"earningsMonth", currencyTotalsJson(s.earningsMonth)},
          {"dailyHours", dayRowsJson(s.dailyHours, "total")},
          {"billableDailyHours", dayRowsJson(s.billableDailyHours, "total")},
          {"byDayByProject", dayProjectRowsJson(s.byDayByProject)},
          {"byDayByTag", dayTagRowsJson(s.byDayByTag)},
          {"projectHours", std::move(projectHours)},
          {"streak", s.streak.streak},
          {"longestStreak", s.streak.longestStreak},
          {"isNewPersonalBest", s.streak.isNewPersonalBest},
          {"goals", std::move(goals)}};
}

boost::json::array projectTotalsJson(const std::vector<domain::CalendarProjectTotal>& list) {
  boost::json::array out;
  for (const auto& p : list) out.push_back(boost::json::object{{"name", p.name}, {"color", p.color}, {"duration", p.seconds}});
  return out;
}

boost::json::object calendarJson(const domain::CalendarMonth& m) {
  boost::json::array days;
  for (const auto& d : m.days)
    days.push_back(boost::json::object{{"date", d.date},
                                       {"totalDuration", d.totalSeconds},
                                       {"entryCount", d.entryCount},
                                       {"scheduledDuration", d.scheduledSeconds},
                                       {"scheduledCount", d.scheduledCount},
                                       {"projects", projectTotalsJson(d.projects)},
                                       {"scheduledProjects", projectTotalsJson(d.scheduledProjects)}});
  return {{"year", m.year}, {"month", m.month}, {"days", std::move(days)}};
}

boost::json::object teamJson(const domain::TeamDashboard& d) {
  boost::json::array members, timers, projects;
  for (const auto& m : d.members)
    members.push_back(boost::json::object{{"userId", m.userId},
                                          {"name", m.name},
                                          {"hoursToday", m.today},
                                          {"hoursWeek", m.week},
                                          {"hoursMonth", m.month},
                                          {"activeTimer", m.activeTimer}});
  for (const auto& t : d.activeTimers)
    timers.push_back(boost::json::object{{"userId", t.userId},
                                         {"userName", t.userName},
                                         {"projectName", orNull(t.projectName)},
                                         {"projectColor", orNull(t.projectColor)},
                                         {"description", orNull(t.description)},
                                         {"startTime", formatIsoUtc(t.startMs)}});
  for (const auto& p : d.projects)
    projects.push_back(boost::json::object{{"projectId", orNull(p.projectId)},
                                           {"projectName", orNull(p.projectName)},
                                           {"projectColor", orNull(p.projectColor)},
                                           {"memberCount", p.memberCount},
                                           {"total", p.seconds}});
  return {{"hoursToday", d.today},
          {"hoursWeek", d.week},
          {"hoursMonth", d.month},
          {"memberBreakdown", std::move(members)},
          {"activeTimers", std::move(timers)},
          {"dailyTrends", dayRowsJson(d.dailyTrends, "total")},
          {"projectBreakdown", std::move(projects)}};
}

}  // namespace

void addReportRoutes(http::Router& r, Services& s) {
  auto* reports = &s.reports;
  auto* calendar = &s.calendar;
  auto* team = &s.teamDashboard;

  r.add("GET", "/api/reports/detailed", [&s, reports](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    auto zone = requestTimeZone(req);
    auto q = reports->query(access, instantQuery(req, "from"), instantQuery(req, "to"), memberQuery(req));
    // The aggregates are small; the entries are written into the text one by one, never held as a document.
    auto body = boost::json::serialize(detailedJson(reports->detailed(q, zone)));
    body.pop_back();
    body += ",\"entries\":";
    JsonArrayWriter entries(body);
    reports->forEachEntries(q, [&](const std::vector<domain::TimeEntry>& slice) {
      for (const auto& e : slice) entries.add(toJson(e));
    });
    entries.close();
    body += '}';
    return http::Response::json(200, std::move(body));
  });

  r.add("GET", "/api/reports/summary", [&s, reports](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    return jsonResponse(summaryJson(reports->summary(access, memberQuery(req), requestTimeZone(req), nowMs())));
  });

  r.add("GET", "/api/reports/calendar", [&s, calendar](http::Request& req) {
    auto access = requireWorkspace(req, s, requireCaller(req, s), domain::Action::readWorkspace);
    auto month = calendar->month(access, intQuery(req, "year"), intQuery(req, "month"), memberQuery(req),
                                 requestTimeZone(req));
    return jsonResponse(calendarJson(month));
  });

  // The workspace is the one in the path; a non-member gets 403 from access().
  r.add("GET", "/api/workspaces/:id/dashboard", [&s, team](http::Request& req) {
    auto caller = requireCaller(req, s);
    auto access = s.workspaces.access(caller.user().id, req.param("id"));
    return jsonResponse(teamJson(team->get(access, requestTimeZone(req), nowMs())));
  });
}

}  // namespace orvella::api
