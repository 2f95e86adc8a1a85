/*
 * Sums rows of tracked time per day into totals, breakdowns by project, tag and day, and earnings.
 * The breakdowns work on rows already loaded and pass over days outside the window;
 * windowEarnings() also queries the database for time with rated tags. Ordered gathers rows by key
 * in order of first appearance, and the stable sorts keep that order among ties.
 */
#include "domain/report_breakdowns.hpp"

#include <algorithm>
#include <map>

#include "domain/organisation_stats.hpp"
#include "store/organisation_stats_store.hpp"

namespace orvella::domain {

namespace {

std::string dateText(std::int64_t day) { return civilFromDayNumber(day).text(); }

// Rows keyed by K in order of first appearance, summed.
template <class K, class Row>
struct Ordered {
  // Holds positions, not pointers, because rows may move as it grows. For the same reason a
  // reference from at() is good only until the next call that adds a row.
  std::map<K, std::size_t> index;
  std::vector<Row> rows;
  Row& at(const K& key, const Row& fresh) {
    auto [it, added] = index.emplace(key, rows.size());
    // fresh counts only for a new key, so a group's name and colour come from its first row.
    if (added) rows.push_back(fresh);
    return rows[it->second];
  }
};

template <class Row>
void mostFirst(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.seconds > b.seconds; });
}

template <class Row>
void byDateThenMostFirst(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // Dates compare as text, which is the order of time as long as dateText() writes year, month
    // and day at fixed widths.
    return a.date != b.date ? a.date < b.date : a.seconds > b.seconds;
  });
}

}  // namespace

Totals totals(const ProjectDays& rows, const DayWindow& w) {
  Totals t;
  for (const auto& r : rows) {
    if (!w.contains(r.day)) continue;
    t.seconds += r.seconds;
    t.count += r.count;
    if (r.billable) t.billableSeconds += r.seconds;
  }
  return t;
}

std::vector<ProjectRow> byProject(const ProjectDays& rows, const DayWindow& w) {
  Ordered<std::optional<std::string>, ProjectRow> out;
  // The inner map serves as a set of user ids: someone with rows on five days counts as one
  // member. Rows without a project share the empty key and form one group.
  std::map<std::optional<std::string>, std::map<std::string, bool>> members;
  for (const auto& r : rows) {
    if (!w.contains(r.day)) continue;
    auto& row = out.at(r.projectId, ProjectRow{r.projectId, r.projectName, r.projectColor});
    row.seconds += r.seconds;
    row.count += r.count;
    members[r.projectId][r.userId] = true;
  }
  for (auto& row : out.rows) row.memberCount = static_cast<std::int64_t>(members[row.projectId].size());
  mostFirst(out.rows);
  return std::move(out.rows);
}

std::vector<TagRow> byTag(const TagDays& rows, const DayWindow& w) {
  Ordered<std::string, TagRow> out;
  for (const auto& r : rows) {
    if (!w.contains(r.day)) continue;
    auto& row = out.at(r.tagId, TagRow{r.tagId, r.tagName, r.tagColor});
    row.seconds += r.seconds;
    row.count += r.count;
  }
  mostFirst(out.rows);
  return std::move(out.rows);
}

std::vector<DayRow> byDay(const ProjectDays& rows, const DayWindow& w, bool billableOnly) {
  // The map puts the days in ascending order. Days without time are left out, not filled with
  // zeros.
  std::map<std::int64_t, std::int64_t> days;
  for (const auto& r : rows)
    if (w.contains(r.day) && (!billableOnly || r.billable)) days[r.day] += r.seconds;
  std::vector<DayRow> out;
  for (const auto& [day, seconds] : days)
    if (seconds > 0) out.push_back({dateText(day), seconds});
  return out;
}

std::vector<DayProjectRow> byDayByProject(const ProjectDays& rows, const DayWindow& w) {
  Ordered<std::pair<std::int64_t, std::optional<std::string>>, DayProjectRow> out;
  for (const auto& r : rows) {
    // Rows without time are passed over before at() is called, so they cannot create an empty
    // group.
    if (!w.contains(r.day) || r.seconds <= 0) continue;
    out.at({r.day, r.projectId}, DayProjectRow{dateText(r.day), r.projectId, r.projectName, r.projectColor}).seconds +=
        r.seconds;
  }
  byDateThenMostFirst(out.rows);
  return std::move(out.rows);
}

std::vector<DayTagRow> byDayByTag(const TagDays& rows, const DayWindow& w) {
  Ordered<std::pair<std::int64_t, std::string>, DayTagRow> out;
  for (const auto& r : rows) {
    if (!w.contains(r.day) || r.seconds <= 0) continue;
    out.at({r.day, r.tagId}, DayTagRow{dateText(r.day), r.tagId, r.tagName, r.tagColor}).seconds += r.seconds;
  }
  byDateThenMostFirst(out.rows);
  return std::move(out.rows);
}

DayWindow dayWindow(const TimeZone& zone, std::int64_t fromMs, std::int64_t toMs) {
  // toMs is exclusive: stepping back 1 ms keeps a range that ends at midnight from taking in the
  // next day, and adding 1 makes the end day exclusive too. From the start of day 100 to the start
  // of day 103 gives 100 and 103.
  return {dayNumber(zone.dateOf(fromMs)), dayNumber(zone.dateOf(toMs - 1)) + 1};
}

std::int64_t startOfDayNumber(const TimeZone& zone, std::int64_t day) {
  return zone.startOfDay(civilFromDayNumber(day));
}

std::vector<CurrencyTotal> windowEarnings(store::Connection& c, const RateBook& book, const TimeZone& zone,
                                          const std::string& workspaceId, const std::optional<std::string>& userId,
                                          const ProjectDays& rows, const DayWindow& w) {
  auto periods = ratePeriods(book, zone);
  if (periods.dates.empty()) return {};
  auto periodOfDay = [&](std::int64_t day) {
    auto date = dateText(day);
    // Finds the last period that starts on or before the day; the dates must be ascending. With
    // two of them, a day before the first gives -1, the first date itself 0, and the second date
    // or later 1. Days at -1 precede every period and are not counted.
    return static_cast<int>(std::upper_bound(periods.dates.begin(), periods.dates.end(), date) - periods.dates.begin()) - 1;
  };
  // Billable seconds per project and rate period; the part that carries rated tags is split off below.
  std::map<std::pair<std::optional<std::string>, int>, std::int64_t> untagged;
  for (const auto& r : rows)
    if (w.contains(r.day) && r.billable && r.seconds > 0)
      if (int p = periodOfDay(r.day); p >= 0) untagged[{r.projectId, p}] += r.seconds;

  std::vector<BillableWork> work;
  for (auto& g : ratedTagTime(c, workspaceId, userId, periods, startOfDayNumber(zone, w.from),
                              startOfDayNumber(zone, w.to))) {
    // Time with rated tags becomes work of its own, so it is taken off here to avoid counting it
    // twice: of 3600 billable seconds with 1200 tagged, 2400 remain.
    untagged[{g.projectId, g.period}] -= g.seconds;
    // The period's first date stands for all its days when earnings() looks at the work.
    work.push_back({g.projectId, std::move(g.tagIds), periods.dates[g.period], g.seconds, true});
  }
  for (const auto& [key, seconds] : untagged)
    if (seconds > 0) work.push_back({key.first, {}, periods.dates[key.second], seconds, true});
  return earnings(book, work);
}

}  // namespace orvella::domain
