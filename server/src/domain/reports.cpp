/*
 * Turns a request into report figures. query() checks the period and settles whose time counts;
 * detailed(), earnings() and forEachEntries() then take the ReportQuery as it stands and do not
 * check rights again, so it has to come from there. detailed() and summary() read groups of time
 * per local day once and cut the breakdowns from those same rows, while earnings() reads billable
 * time afresh under its filter. summary() has no ReportQuery and settles the member itself through
 * reportSubject().
 */
#include "domain/reports.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "domain/errors.hpp"
#include "domain/instant_bounds.hpp"
#include "domain/organisation_stats.hpp"
#include "store/organisation_stats_store.hpp"
#include "store/rates_store.hpp"
#include "store/reports_store.hpp"
#include "store/workspaces_store.hpp"

namespace orvella::domain {

namespace {

constexpr std::size_t kEntrySlice = 500;

// The scope carries the period as spans of constant zone offset, by which time is assigned to
// local days. An empty or reversed range never reaches the zone and yields a scope without spans.
store::reports::Scope scopeOf(const std::string& workspaceId, const std::optional<std::string>& userId,
                              const TimeZone& zone, std::int64_t fromMs, std::int64_t toMs) {
  return {workspaceId, userId, toMs > fromMs ? zone.offsetSpans(fromMs, toMs) : std::vector<TimeZone::OffsetSpan>{}};
}

}  // namespace

std::optional<std::string> reportSubject(store::Connection& c, const WorkspaceAccess& access,
                                         const std::optional<std::string>& memberId) {
  bool seesOthers = access.can(Action::readOthersEntries);
  // An empty id counts as no id. nullopt means everyone's time, so a caller who may not read
  // others must get their own id here.
  if (!memberId || memberId->empty()) return seesOthers ? std::nullopt : std::optional<std::string>(access.userId);
  // Naming oneself needs no special right, hence this test comes before the role check.
  if (*memberId == access.userId) return access.userId;
  // Checked before the membership lookup, so that a role without the right gets the same 403
  // whether or not the id belongs to a member.
  if (!seesOthers) throw forbidden("Your role does not allow viewing other members' time");
  if (!store::workspaces::roleOf(c, access.workspaceId, *memberId)) throw notFound("Member not found");
  return *memberId;
}

ReportQuery ReportService::query(const WorkspaceAccess& access, std::optional<std::int64_t> fromMs,
                                 std::optional<std::int64_t> toIncludedMs, const std::optional<std::string>& memberId) {
  if (!fromMs) throw invalid("Query 'from' is required (an ISO 8601 instant)");
  if (!toIncludedMs) throw invalid("Query 'to' is required (an ISO 8601 instant)");
  // Equal bounds pass, since the end is inclusive and the period then lasts one millisecond.
  if (*toIncludedMs < *fromMs) throw invalid("'to' must not be before 'from'");
  requirePeriodInLimit(*toIncludedMs - *fromMs);
  auto userId = db_.read([&](store::Connection& c) { return reportSubject(c, access, memberId); });
  // The inclusive end becomes exclusive: 0 to 999 turns into [0, 1000). A query made here is
  // therefore never empty.
  return {access.workspaceId, userId, *fromMs, *toIncludedMs + 1};
}

DetailedReport ReportService::detailed(const ReportQuery& q, const TimeZone& zone) {
  return db_.read([&](store::Connection& c) {
    auto scope = scopeOf(q.workspaceId, q.userId, zone, q.fromMs, q.toMs);
    auto projectDays = store::reports::projectDays(c, scope);
    auto tagDays = store::reports::tagDays(c, scope);
    auto window = dayWindow(zone, q.fromMs, q.toMs);
    DetailedReport r;
    r.totals = totals(projectDays, window);
    // Counts the window's local days, those without time included: 10000 seconds over 7 days give
    // 1428.57, rounded to 1429.
    auto days = window.to - window.from;
    r.avgPerDay = days > 0 ? static_cast<std::int64_t>(std::llround(static_cast<double>(r.totals.seconds) / days)) : 0;
    r.earnings = windowEarnings(c, store::rates::rateBook(c, q.workspaceId), zone, q.workspaceId, q.userId,
                                projectDays, window);
    r.byProject = byProject(projectDays, window);
    r.byTag = byTag(tagDays, window);
    r.byDay = byDay(projectDays, window);
    r.byDayByProject = byDayByProject(projectDays, window);
    r.byDayByTag = byDayByTag(tagDays, window);
    for (auto& m : store::reports::memberTimes(c, scope))
      r.byMember.push_back({std::move(m.userId), std::move(m.name), m.seconds, m.count});
    // Stability matters: members with equal seconds stay in the order in which storage returned
    // them, and the ties by name promised in the header rest on that order.
    std::stable_sort(r.byMember.begin(), r.byMember.end(),
                     [](const MemberRow& a, const MemberRow& b) { return a.seconds > b.seconds; });
    return r;
  });
}

std::vector<CurrencyTotal> ReportService::earnings(const ReportQuery& q, const ReportFilter& filter,
                                                   const TimeZone& zone) {
  // Non-billable time earns nothing.
  if (filter.billable == false) return {};
  namespace st = store::organisation_stats;
  return db_.read([&](store::Connection& c) {
    auto book = store::rates::rateBook(c, q.workspaceId);
    auto periods = ratePeriods(book, zone);
    if (periods.dates.empty()) return std::vector<CurrencyTotal>{};
    st::Scope scope{q.workspaceId, q.userId, q.fromMs, q.toMs, {filter.projectIds, filter.clientIds, filter.tagIds}};
    // The same pieces of work as the unfiltered report's earnings (per project, rate period and set of rated
    // tags), so that a filter that keeps everything gives the same figure.
    std::map<std::pair<std::optional<std::string>, int>, std::int64_t> untagged;
    // period is an index into periods.dates; groups with a negative one have no date to be priced
    // at and are left out.
    for (const auto& g : st::billableTime(c, scope, periods.startsMs))
      if (g.period >= 0) untagged[{g.projectId, g.period}] += g.seconds;
    std::vector<BillableWork> work;
    for (auto& g : st::billableRatedTagTime(c, scope, periods.startsMs, periods.ratedTags)) {
      if (g.seconds <= 0 || g.period < 0 || static_cast<std::size_t>(g.period) >= periods.dates.size()) continue;
      // Time with rated tags is taken out of the project's sum so that it is not paid twice. Of
      // 3600 billable seconds of a project in one period, 1200 with rated tags become one piece of
      // work, and the remaining 2400 a piece without tags.
      untagged[{g.projectId, g.period}] -= g.seconds;
      work.push_back({g.projectId, std::move(g.tagIds), periods.dates[g.period], g.seconds, true});
    }
    // What is left after the subtraction; sums that came down to zero or below add no work.
    for (const auto& [key, seconds] : untagged)
      if (seconds > 0) work.push_back({key.first, {}, periods.dates[key.second], seconds, true});
    return domain::earnings(book, work);
  });
}

void ReportService::forEachEntries(const ReportQuery& q, const std::function<void(const std::vector<TimeEntry>&)>& fn) {
  // Only the bounds matter here, not the zone's offsets.
  store::reports::Scope scope{q.workspaceId, q.userId, {{q.fromMs, q.toMs, 0}}};
  db_.read([&](store::Connection& c) {
    // fn runs while the read is still open, so slow work in it prolongs the read.
    store::reports::forEachEntrySlice(c, scope, kEntrySlice, [&](std::vector<TimeEntry>& slice) { fn(slice); });
    return 0;
  });
}

DashboardSummary ReportService::summary(const WorkspaceAccess& access, const std::optional<std::string>& memberId,
                                        const TimeZone& zone, std::int64_t nowMs) {
  auto today = zone.dateOf(nowMs);
  auto todayNumber = dayNumber(today);
  auto monday = dayNumber(mondayOf(today));
  auto month = monthAround(zone, nowMs);
  DayWindow dayW{todayNumber, todayNumber + 1};
  DayWindow weekW{monday, monday + 7};
  DayWindow monthW = dayWindow(zone, month.fromMs, month.toMs);
  // Week and month both contain today, so their union has no gap. On Wednesday 1 May 2024 it runs
  // from Monday 29 April to 31 May, and one read serves all the windows.
  DayWindow both{std::min(weekW.from, monthW.from), std::max(weekW.to, monthW.to)};

  DashboardSummary s;
  auto userId = db_.read([&](store::Connection& c) {
    auto userId = reportSubject(c, access, memberId);
    auto scope = scopeOf(access.workspaceId, userId, zone, startOfDayNumber(zone, both.from),
                         startOfDayNumber(zone, both.to));
    auto projectDays = store::reports::projectDays(c, scope);
    auto tagDays = store::reports::tagDays(c, scope);
    s.today = totals(projectDays, dayW);
    s.week = totals(projectDays, weekW);
    s.month = totals(projectDays, monthW);
    s.earningsMonth = windowEarnings(c, store::rates::rateBook(c, access.workspaceId), zone, access.workspaceId,
                                     userId, projectDays, monthW);
    // The daily series cover the week and the month together, so they can hold days outside the
    // current month; projectHours below keeps to the month.
    s.dailyHours = byDay(projectDays, both);
    s.billableDailyHours = byDay(projectDays, both, true);
    s.byDayByProject = byDayByProject(projectDays, both);
    s.byDayByTag = byDayByTag(tagDays, both);
    s.projectHours = byProject(projectDays, monthW);
    return userId;
  });
  // Streak and goals are personal: the chosen member's streak, the caller's own goals.
  WorkspaceAccess subject = access;
  // When the figures cover everyone, userId is empty and the streak is the caller's own. Only the
  // id is replaced in the copy; the rest of the access data stays the caller's.
  if (userId) subject.userId = *userId;
  s.streak = StreakService(db_).current(subject, zone, nowMs);
  s.goals = GoalService(db_).progress(access, zone, nowMs);
  return s;
}

}  // namespace orvella::domain
