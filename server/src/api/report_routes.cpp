// Reports: the detailed report of a period, the dashboard summary, the calendar month and the team page.
#include "api/entry_json.hpp"
#include "api/goal_json.hpp"
#include "api/query_input.hpp"
#include "api/report_json.hpp"
#include "api/routes.hpp"
#include "domain/calendar.hpp"
#include "domain/dashboard.hpp"
#include "domain/reports.hpp"
#include "util/clock.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

namespace {

// Unlike the shared row builders, this one serves only the detailed report.
boost::json::array memberRowsJson(const std::vector<domain::MemberRow>& rows) {
  boost::json::array out;
  for (const auto& m : rows)
    out.push_back(boost::json::object{{"userId", m.userId},
                                      {"userName", m.userName},
                                      {"totalDuration", m.seconds},
                                      {"entryCount", m.count}});
  return out;
}

// Earnings sit inside "summary", beside the totals, while the breakdowns are top-level keys. The
// "entries" array is not part of this object; the route appends it while writing the text.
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
          {"byDayByTag", dayTagRowsJson(r.byDayByTag)},
          {"byMember", memberRowsJson(r.byMember)}};
}

// The keys say hours, but the values are seconds, passed on unconverted: an hour and a half goes
// out as 5400. Clients depend on this, so a conversion here would change every figure they show.
boost::json::object summaryJson(const domain::DashboardSummary& s) {
  boost::json::array projectHours, goals;
  // These rows use "total" where projectRowsJson uses "totalDuration", and they carry no entry
  // count, so that builder cannot replace this loop.
  for (const auto& p : s.projectHours)
    projectHours.push_back(boost::json::object{{"projectId", orNull(p.projectId)},
                                               {"projectName", orNull(p.projectName)},
                                               {"projectColor", orNull(p.projectColor)},
                                               {"total", p.seconds}});
  for (const auto& g : s.goals) goals.push_back(toJson(g));
  // The two arrays built above are moved into the result, which avoids copying them; they must not
  // be used afterwards.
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

// Serves both the recorded and the scheduled projects of a day. The rows carry no project id, so a
// client can tell them apart only by name and color.
boost::json::array projectTotalsJson(const std::vector<domain::CalendarProjectTotal>& list) {
  boost::json::array out;
  for (const auto& p : list)
    out.push_back(boost::json::object{{"name", p.name}, {"color", p.color}, {"duration", p.seconds}});
  return out;
}

// Recorded and scheduled time stay in separate fields for each day and are not added together
// here.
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

// The team page has three lists: members with their own totals, running timers, and projects. Here
// too the "hours" figures are passed on as the service gives them.
boost::json::object teamJson(const domain::TeamDashboard& d) {
  boost::json::array members, timers, projects;
  for (const auto& m : d.members)
    members.push_back(boost::json::object{{"userId", m.userId},
                                          {"name", m.name},
                                          {"hoursToday", m.today},
                                          {"hoursWeek", m.week},
                                          {"hoursMonth", m.month},
                                          {"activeTimer", m.activeTimer}});
  // Only the start goes out, turned from milliseconds into UTC text. No elapsed time is sent, so
  // the client has to work it out and keep it running.
  for (const auto& t : d.activeTimers)
    timers.push_back(boost::json::object{{"userId", t.userId},
                                         {"userName", t.userName},
                                         {"projectName", orNull(t.projectName)},
                                         {"projectColor", orNull(t.projectColor)},
                                         {"description", orNull(t.description)},
                                         {"startTime", formatIsoUtc(t.startMs)}});
  // memberCount and the total describe the project across the team; the rows do not say which
  // members are counted.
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

// Only the workspace dashboard takes its workspace from the path; the other four routes go through
// member and take it from the request header.
void addReportRoutes(Registrar& r, Services& s) {
  using enum domain::Action;
  // Plain pointers are captured by value in the handlers, because references to these locals would
  // dangle once this function returns.
  auto* reports = &s.reports;
  auto* calendar = &s.calendar;
  auto* team = &s.teamDashboard;

  r.member("GET", "/api/reports/detailed", readWorkspace,
           [reports](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             QueryInput query(req);
             // Missing bounds go on as nullopt, and reports->query settles the period. C++ does
             // not fix the order in which arguments are evaluated, so if both instants are wrong,
             // either may be the one named in the error.
             auto q = reports->query(access, query.optionalInstant("from"), query.optionalInstant("to"),
                                     query.optionalText("memberId"));
             // The aggregates are small; the entries are written into the text one by one, never held as a document.
             auto body = jsonWithArray(detailedJson(reports->detailed(q, requestTimeZone(req))), "entries",
                                       [&](JsonArrayWriter& list) {
                                         // Uses the same q as the aggregates, so the entries
                                         // listed cover the same period and member as the totals
                                         // above them.
                                         reports->forEachEntries(q, [&](const std::vector<domain::TimeEntry>& slice) {
                                           for (const auto& e : slice) list.add(toJson(e));
                                         });
                                       });
             // The body is already text, so it skips jsonResponse. It is also complete before the
             // response is made, so an exception halfway through the entries cannot send a
             // truncated answer.
             return http::Response::json(200, std::move(body));
           });

  r.member("GET", "/api/reports/earnings", readWorkspace,
           [reports](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             QueryInput query(req);
             auto q = reports->query(access, query.optionalInstant("from"), query.optionalInstant("to"),
                                     query.optionalText("memberId"));
             // The values fill the filter by position. The three id lists have the same type, so
             // swapping two of them would compile and silently filter on the wrong thing. An
             // absent parameter gives an empty list, or nullopt for billable.
             domain::ReportFilter filter{query.idList("projectIds"), query.idList("clientIds"),
                                         query.idList("tagIds"), query.optionalBool("billable")};
             auto totals = reports->earnings(q, filter, requestTimeZone(req));
             return jsonResponse(boost::json::object{{"earnings", currencyTotalsJson(totals)}});
           });

  r.member("GET", "/api/reports/summary", readWorkspace,
           [reports](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             // optionalText returns its own string, so the temporary reader may end with this
             // statement.
             auto member = QueryInput(req).optionalText("memberId");
             // The clock is read once, so today, week, month and streak all refer to the same
             // instant, even for a request that runs across midnight.
             return jsonResponse(summaryJson(reports->summary(access, member, requestTimeZone(req), nowMs())));
           });

  r.member("GET", "/api/reports/calendar", readWorkspace,
           [calendar](http::Request& req, const Caller&, const WorkspaceAccess& access) {
             QueryInput query(req);
             // Year and month are required and must be whole numbers, but their range is not
             // checked here: month=13 reaches the calendar service.
             auto month = calendar->month(access, query.requiredInt("year"), query.requiredInt("month"),
                                          query.optionalText("memberId"), requestTimeZone(req));
             return jsonResponse(calendarJson(month));
           });

  // The workspace is the one in the path; a non-member gets 403.
  r.pathMember("GET", "/api/workspaces/:id/dashboard", readWorkspace,
               [team](http::Request& req, const Caller&, const WorkspaceAccess& access) {
                 // No memberId is read here, so the page cannot be narrowed to one person as the
                 // other reports can.
                 return jsonResponse(teamJson(team->get(access, requestTimeZone(req), nowMs())));
               });
}

}  // namespace orvella::api
