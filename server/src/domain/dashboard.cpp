/*
 * Assembles the team page from time per local day: one query covers the widest span needed, and
 * today, the week, the month and the seven-day trend are cut from its rows in memory. When the
 * caller sees only one member, that member's figures come from the same rows; for the whole
 * workspace they come from rollups per member. A map from user id to list position ties time and
 * running timers to members, and holds only until the list is sorted at the end.
 */
#include "domain/dashboard.hpp"

#include <algorithm>
#include <map>

#include "domain/organisation_stats.hpp"
#include "domain/reports.hpp"
#include "store/reports_store.hpp"
#include "store/rollups_store.hpp"

namespace orvella::domain {

TeamDashboard TeamDashboardService::get(const WorkspaceAccess& access, const TimeZone& zone, std::int64_t nowMs) {
  // Every window derives from the one nowMs passed in, so they agree even if midnight passes
  // during the call.
  auto today = zone.dateOf(nowMs);
  auto todayNumber = dayNumber(today);
  auto monday = dayNumber(mondayOf(today));
  auto month = monthAround(zone, nowMs);
  // Windows are in local day numbers with the end excluded. If today is a Wednesday numbered 104,
  // Monday is 102, the week is 102 to 109 and the trend 98 to 105.
  DayWindow dayW{todayNumber, todayNumber + 1};
  DayWindow weekW{monday, monday + 7};
  DayWindow monthW = dayWindow(zone, month.fromMs, month.toMs);
  DayWindow trendW{todayNumber - 6, todayNumber + 1};
  // The union is needed because the week and the trend can reach outside the month: on the 2nd,
  // the trend starts in the month before.
  DayWindow all{std::min({weekW.from, monthW.from, trendW.from}), std::max({weekW.to, monthW.to, trendW.to})};

  TeamDashboard out;
  db_.read([&](store::Connection& c) {
    // No member is asked for, so the access alone decides; an empty result means the whole
    // workspace.
    auto userId = reportSubject(c, access, std::nullopt);
    store::reports::Scope scope{access.workspaceId, userId,
                                zone.offsetSpans(startOfDayNumber(zone, all.from), startOfDayNumber(zone, all.to))};
    // The whole workspace's time comes from the rollups, grouped per member apart; one member's from the entries.
    auto rows = store::reports::projectDays(c, scope, userId ? store::reports::PerMember::yes
                                                             : store::reports::PerMember::no);
    auto running = store::reports::runningTimers(c, access.workspaceId, userId);

    std::map<std::string, std::size_t> index;
    for (const auto& m : store::reports::members(c, access.workspaceId)) {
      if (userId && m.userId != *userId) continue;
      // Rows are made from the membership, not from recorded time, so a member without any time
      // still appears with zeros.
      index[m.userId] = out.members.size();
      out.members.push_back({m.userId, m.name.empty() ? m.email : m.name});
    }
    // Time of former members stays in the totals below, not as a row.
    auto addTo = [&](const std::string& member, std::int64_t day, std::int64_t seconds) {
      auto it = index.find(member);
      if (it == index.end()) return;
      auto& m = out.members[it->second];
      if (dayW.contains(day)) m.today += seconds;
      if (weekW.contains(day)) m.week += seconds;
      if (monthW.contains(day)) m.month += seconds;
    };
    if (userId) {
      for (const auto& r : rows) addTo(r.userId, r.day, r.seconds);
    } else {
      // The edges of the three windows cut the time into stretches. With today 104 to 105, the
      // week 102 to 109 and the month 90 to 120, the edges are 90, 102, 104, 105, 109 and 120; the
      // stretch from 105 counts for the week and the month but not for today.
      std::vector<std::int64_t> days{dayW.from, dayW.to, weekW.from, weekW.to, monthW.from, monthW.to};
      std::sort(days.begin(), days.end());
      // Edges often coincide, as today and the week do on a Monday; a repeated one would make an
      // empty stretch.
      days.erase(std::unique(days.begin(), days.end()), days.end());
      std::vector<std::int64_t> bounds;
      for (auto d : days) bounds.push_back(startOfDayNumber(zone, d));
      auto sums = store::rollups::segments(c, access.workspaceId, 'u', bounds);
      // Each stretch lies wholly inside or outside each window, so its first day stands for all of it.
      for (std::size_t i = 0; i < sums.size(); ++i)
        for (const auto& [key, sum] : sums[i]) addTo(key.dim, days[i], sum.seconds);
    }
    out.today = totals(rows, dayW).seconds;
    out.week = totals(rows, weekW).seconds;
    out.month = totals(rows, monthW).seconds;
    out.dailyTrends = byDay(rows, trendW);
    out.projects = byProject(rows, monthW);
    if (!userId) {
      auto counts = store::reports::projectMemberCounts(c, access.workspaceId, month.fromMs, month.toMs);
      // Time without a project is looked up under the empty key.
      for (auto& p : out.projects) p.memberCount = counts[p.projectId.value_or("")];
    }
    std::erase_if(out.projects, [](const ProjectRow& p) { return p.seconds <= 0; });
    // A timer whose user has no member row is still listed, but marks nobody as active.
    for (auto& t : running) {
      if (auto it = index.find(t.userId); it != index.end()) out.members[it->second].activeTimer = true;
      out.activeTimers.push_back({t.userId, t.userName, t.projectName, t.projectColor, t.description, t.startMs});
    }
    return 0;
  });
  // Must stay after the last use of index, whose positions it invalidates. Members with equal
  // weeks keep the order the store gave them.
  std::stable_sort(out.members.begin(), out.members.end(),
                   [](const MemberHours& a, const MemberHours& b) { return a.week > b.week; });
  return out;
}

}  // namespace orvella::domain
