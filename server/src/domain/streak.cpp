/*
 * Works out a member's run of consecutive days with tracked time. StreakService::current() fetches
 * the days in the given zone up to the end of today, and summarizeStreak() reduces them to the
 * current and longest runs without touching storage.
 */
#include "domain/streak.hpp"

#include <algorithm>

#include "domain/errors.hpp"
#include "store/streak_store.hpp"
#include "util/days.hpp"

namespace orvella::domain {

StreakSummary summarizeStreak(std::vector<std::int64_t> days, std::int64_t today) {
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  // Needs the sorted order from above. Days after today are dropped, so they can neither extend a
  // run nor count as the latest day.
  days.erase(std::upper_bound(days.begin(), days.end(), today), days.end());

  StreakSummary out;
  std::int64_t longestBefore = 0;  // longest run that ended before the last one began
  std::int64_t run = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (i > 0 && days[i] == days[i - 1] + 1) {
      ++run;
    } else {
      longestBefore = std::max(longestBefore, run);
      run = 1;
    }
  }
  // After the loop run holds the last run, which the loop never moved into longestBefore. Days 1,
  // 2, 3, 7, 8 with today 9 give longestBefore 3 and run 2: the longest is 3, the streak 2, and no
  // new best.
  out.longestStreak = std::max(longestBefore, run);
  // Today without time yet keeps a streak that ran through yesterday alive.
  bool current = !days.empty() && days.back() >= today - 1;
  if (current) {
    out.streak = run;
    out.isNewPersonalBest = run >= 2 && run > longestBefore;
  }
  return out;
}

std::int64_t dayKeyOf(std::int64_t utcMs, std::int64_t offsetMs) { return dayOfMs(utcMs + offsetMs); }

StreakSummary StreakService::current(const WorkspaceAccess& access, const TimeZone& zone, std::int64_t nowMs) {
  if (!access.can(Action::readWorkspace)) throw forbidden("You may not see this workspace");
  CivilDate today = zone.dateOf(nowMs);
  auto days = db_.read([&](store::Connection& c) -> std::vector<std::int64_t> {
    auto first = store::streak::firstStart(c, access.workspaceId, access.userId);
    std::int64_t end = zone.startOfDay(addDays(today, 1));
    // Without a start before tomorrow there is no range to ask offsets for, and the summary stays
    // at its defaults.
    if (!first || *first >= end) return {};
    return store::streak::trackedDays(c, access.workspaceId, access.userId, zone.offsetSpans(*first, end));
  });
  return summarizeStreak(std::move(days), dayNumber(today));
}

}  // namespace orvella::domain
