#include "domain/dashboard.hpp"

#include <algorithm>
#include <map>

#include "domain/organisation_stats.hpp"
#include "domain/reports.hpp"
#include "store/reports_store.hpp"

namespace orvella::domain {

TeamDashboard TeamDashboardService::get(const WorkspaceAccess& access, const TimeZone& zone, std::int64_t nowMs) {
  auto today = zone.dateOf(nowMs);
  auto todayNumber = dayNumber(today);
  auto monday = dayNumber(mondayOf(today));
  auto month = monthAround(zone, nowMs);
  DayWindow dayW{todayNumber, todayNumber + 1};
  DayWindow weekW{monday, monday + 7};
  DayWindow monthW = dayWindow(zone, month.fromMs, month.toMs);
  DayWindow trendW{todayNumber - 6, todayNumber + 1};
  DayWindow all{std::min({weekW.from, monthW.from, trendW.from}), std::max({weekW.to, monthW.to, trendW.to})};

  TeamDashboard out;
  db_.read([&](store::Connection& c) {
    auto userId = reportSubject(c, access, std::nullopt);
    store::reports::Scope scope{access.workspaceId, userId,
                                zone.offsetSpans(startOfDayNumber(zone, all.from), startOfDayNumber(zone, all.to))};
    auto rows = store::reports::projectDays(c, scope, store::reports::PerMember::yes);
    auto running = store::reports::runningTimers(c, access.workspaceId, userId);

    std::map<std::string, std::size_t> index;
    for (const auto& m : store::reports::members(c, access.workspaceId)) {
      if (userId && m.userId != *userId) continue;
      index[m.userId] = out.members.size();
      out.members.push_back({m.userId, m.name.empty() ? m.email : m.name});
    }
    for (const auto& r : rows) {
      auto it = index.find(r.userId);
      if (it == index.end()) continue;  // time of former members stays in the totals below, not as a row
      auto& m = out.members[it->second];
      if (dayW.contains(r.day)) m.today += r.seconds;
      if (weekW.contains(r.day)) m.week += r.seconds;
      if (monthW.contains(r.day)) m.month += r.seconds;
    }
    out.today = totals(rows, dayW).seconds;
    out.week = totals(rows, weekW).seconds;
    out.month = totals(rows, monthW).seconds;
    out.dailyTrends = byDay(rows, trendW);
    out.projects = byProject(rows, monthW);
    std::erase_if(out.projects, [](const ProjectRow& p) { return p.seconds <= 0; });
    for (auto& t : running) {
      if (auto it = index.find(t.userId); it != index.end()) out.members[it->second].activeTimer = true;
      out.activeTimers.push_back({t.userId, t.userName, t.projectName, t.projectColor, t.description, t.startMs});
    }
    return 0;
  });
  std::stable_sort(out.members.begin(), out.members.end(),
                   [](const MemberHours& a, const MemberHours& b) { return a.week > b.week; });
  return out;
}

}  // namespace orvella::domain
