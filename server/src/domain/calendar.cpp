/*
 * Builds one month's grid of recorded and planned time per local day, for a whole workspace or one
 * member. The month is checked and turned into instants in the given time zone, then two queries
 * inside one read fill the same map of days, grouping each day's time by project. Only after both
 * have run are the project lists sorted and the days moved out in date order.
 */
#include "domain/calendar.hpp"

#include <algorithm>
#include <map>

#include "domain/errors.hpp"
#include "domain/instant_bounds.hpp"
#include "domain/reports.hpp"
#include "store/reports_store.hpp"

namespace orvella::domain {

namespace {

// Stable, so projects with equal time keep the order in which the rows first named them.
void mostFirst(std::vector<CalendarProjectTotal>& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.seconds > b.seconds; });
}

}  // namespace

CalendarMonth CalendarService::month(const WorkspaceAccess& access, std::int64_t yearAsked, std::int64_t monthAsked,
                                     const std::optional<std::string>& memberId, const TimeZone& zone) {
  // Compared while still 64 bits wide: narrowing to int first could turn a huge value into one
  // that looks valid.
  if (yearAsked < kEarliestYear || yearAsked > kLatestYear)
    throw invalid("'year' must be between " + std::to_string(kEarliestYear) + " and " + std::to_string(kLatestYear));
  if (monthAsked < 1 || monthAsked > 12) throw invalid("'month' must be between 1 and 12");
  int year = static_cast<int>(yearAsked), month = static_cast<int>(monthAsked);
  CivilDate first{year, month, 1};
  // The month ends where the next begins, so month lengths and leap years need no table; December
  // 2024 ends at the start of 2025-01-01.
  CivilDate next = month == 12 ? CivilDate{year + 1, 1, 1} : CivilDate{year, month + 1, 1};
  std::int64_t fromMs = zone.startOfDay(first), toMs = zone.startOfDay(next);

  CalendarMonth out{year, month, {}};
  // Ordered by day number, which is what makes the answer ascend.
  std::map<std::int64_t, CalendarDay> days;
  // Per day, the project totals in order of first appearance, keyed by project id (none: no project).
  std::map<std::pair<std::int64_t, std::optional<std::string>>, std::size_t> recorded, planned;
  db_.read([&](store::Connection& c) {
    auto userId = reportSubject(c, access, memberId);
    store::reports::Scope scope{access.workspaceId, userId, zone.offsetSpans(fromMs, toMs)};
    for (const auto& r : store::reports::projectDays(c, scope)) {
      auto& d = days[r.day];
      d.totalSeconds += r.seconds;
      d.entryCount += r.count;
      // A row without positive time still counts in the day's totals but names no project, so a
      // day can have entries and an empty project list.
      if (r.seconds <= 0) continue;
      // The index offered is the list's current size and is kept only when the key is new: with
      // two projects listed, a third gets 2, and its later rows find 2 again.
      auto [it, added] = recorded.emplace(std::make_pair(r.day, r.projectId), d.projects.size());
      if (added) d.projects.push_back({r.projectName.value_or(""), r.projectColor.value_or(""), 0});
      d.projects[it->second].seconds += r.seconds;
    }
    for (const auto& r : store::reports::plannedDays(c, scope)) {
      auto& d = days[r.day];
      d.scheduledSeconds += r.seconds;
      d.scheduledCount += r.count;
      auto [it, added] = planned.emplace(std::make_pair(r.day, r.projectId), d.scheduledProjects.size());
      if (added) d.scheduledProjects.push_back({r.projectName.value_or(""), r.projectColor.value_or(""), 0});
      d.scheduledProjects[it->second].seconds += r.seconds;
    }
    return 0;
  });
  for (auto& [day, d] : days) {
    d.date = civilFromDayNumber(day).text();
    // Sorting moves the totals, so the positions held in recorded and planned are stale from here
    // on.
    mostFirst(d.projects);
    mostFirst(d.scheduledProjects);
    out.days.push_back(std::move(d));
  }
  return out;
}

}  // namespace orvella::domain
