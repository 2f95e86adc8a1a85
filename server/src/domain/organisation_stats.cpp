/*
 * Adds up time per project and per tag, overall and for the local month around a given instant,
 * and works out what each project earned. Both public methods first settle whose time is meant:
 * one member's is summed from the entries, the whole workspace's from the rollups. For earnings,
 * time is cut at the dates on which rates change, so that each project, period and set of rated
 * tags can be priced as one piece of work. Billable time is gathered without regard to tags first,
 * and the part with rated tags is then taken out of it and priced separately.
 */
#include "domain/organisation_stats.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include "domain/reports.hpp"
#include "store/organisation_stats_store.hpp"
#include "store/rates_store.hpp"
#include "store/rollups_store.hpp"
#include "store/tags_store.hpp"
#include "util/iso_time.hpp"

namespace orvella::domain {

namespace {

// The user id that reportSubject returns steers everything after it: when it is unset, the callers
// below report on the whole workspace.
store::organisation_stats::Scope scopeOf(store::Connection& c, const WorkspaceAccess& access,
                                         const std::optional<std::string>& memberId) {
  return {access.workspaceId, reportSubject(c, access, memberId)};
}

// The form is checked first because sscanf alone would accept further text after the day.
std::optional<CivilDate> parseDate(const std::string& text) {
  if (!isIsoDate(text)) return std::nullopt;
  CivilDate d;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &d.year, &d.month, &d.day) != 3) return std::nullopt;
  return d;
}

}  // namespace

InstantRange monthAround(const TimeZone& zone, std::int64_t utcMs) {
  auto d = zone.dateOf(utcMs);
  CivilDate first{d.year, d.month, 1};
  // December rolls over into the next year: for 2024-12-15 the range ends at the start of
  // 2025-01-01.
  CivilDate next = d.month == 12 ? CivilDate{d.year + 1, 1, 1} : CivilDate{d.year, d.month + 1, 1};
  // Both ends are looked up in the zone rather than computed from a number of days, so a month
  // with a clock change gets its true length.
  return {zone.startOfDay(first), zone.startOfDay(next)};
}

// The set drops duplicate dates and sorts the rest, and ISO dates sort as text in calendar order.
// So dates and startsMs run in parallel and ascending, which the binary search in rolledUpProjects
// needs. A rate whose date does not parse opens no period, but its tag still counts as rated.
RatePeriods ratePeriods(const RateBook& book, const TimeZone& zone) {
  std::set<std::string> dates, tags;
  for (const auto& r : book.rates) {
    if (parseDate(r.effectiveFrom)) dates.insert(r.effectiveFrom);
    if (r.tagId) tags.insert(*r.tagId);
  }
  RatePeriods p;
  for (const auto& d : dates) {
    p.dates.push_back(d);
    p.startsMs.push_back(zone.startOfDay(*parseDate(d)));
  }
  p.ratedTags.assign(tags.begin(), tags.end());
  return p;
}

std::vector<store::organisation_stats::RatedTagGroup> ratedTagTime(store::Connection& c, const std::string& workspaceId,
                                                                   const std::optional<std::string>& userId,
                                                                   const RatePeriods& periods, std::int64_t fromMs,
                                                                   std::int64_t toMs) {
  namespace st = store::organisation_stats;
  std::optional<std::vector<st::RatedTagGroup>> groups;
  // The rollups are asked only for the whole workspace. An empty optional means they cannot tell,
  // and the entries are read instead; an empty list is a valid answer and does not cause that.
  if (!userId) groups = st::rolledUpRatedTagTime(c, workspaceId, periods.startsMs, periods.ratedTags, fromMs, toMs);
  if (!groups) {
    st::Scope scope{workspaceId, userId};
    // The two sentinels stand for an open end, so they are left out of the scope instead of being
    // passed on as instants.
    if (fromMs != store::rollups::kBeforeAll) scope.fromMs = fromMs;
    if (toMs != store::rollups::kAfterAll) scope.toMs = toMs;
    groups = st::billableRatedTagTime(c, scope, periods.startsMs, periods.ratedTags);
  }
  // What remains has a period that is a valid index into periods.dates; projectEarnings relies on
  // that and indexes without checking. Time before the first rate has no period and goes here too.
  std::erase_if(*groups, [&](const st::RatedTagGroup& g) {
    return g.seconds <= 0 || g.period < 0 || static_cast<std::size_t>(g.period) >= periods.dates.size();
  });
  return std::move(*groups);
}

namespace {

// Earnings from billable seconds per (project, period) and the rated-tag part of them.
std::map<std::string, std::vector<CurrencyTotal>> projectEarnings(
    const RateBook& book, const RatePeriods& periods,
    std::map<std::pair<std::string, int>, std::int64_t> untagged,
    std::vector<store::organisation_stats::RatedTagGroup> rated) {
  std::map<std::string, std::vector<BillableWork>> work;
  for (auto& g : rated) {
    // The incoming sums cover all billable time, so the rated part is taken out to avoid paying it
    // twice. With 3600 s billable in a period and 1200 s of it under a rated tag, 2400 s are left
    // to be priced without tags.
    untagged[{g.projectId, g.period}] -= g.seconds;
    work[g.projectId].push_back({g.projectId, std::move(g.tagIds), periods.dates[g.period], g.seconds, true});
  }
  // Keys whose time was wholly covered by rated tags are down to 0 and add no work.
  for (const auto& [key, seconds] : untagged)
    if (seconds > 0 && key.second >= 0 && static_cast<std::size_t>(key.second) < periods.dates.size())
      work[key.first].push_back({key.first, {}, periods.dates[key.second], seconds, true});
  std::map<std::string, std::vector<CurrencyTotal>> out;
  for (const auto& [projectId, pieces] : work) out[projectId] = earnings(book, pieces);
  return out;
}

// The whole workspace: all-time totals, then the stretches between the month's and the rate periods' bounds.
std::map<std::string, ProjectStats> rolledUpProjects(store::Connection& c, const std::string& workspaceId,
                                                     const InstantRange& month, const RateBook& book,
                                                     const RatePeriods& periods) {
  namespace ru = store::rollups;
  std::map<std::string, ProjectStats> out;
  std::map<std::string, std::int64_t> finished;
  // Billable and other time arrive under separate keys, so both are added to the total and only
  // the former to billableSeconds.
  for (const auto& [key, sum] : ru::allTime(c, workspaceId, 'p')) {
    if (key.dim.empty()) continue;
    out[key.dim].totalSeconds += sum.seconds;
    if (key.billable) out[key.dim].billableSeconds += sum.seconds;
    finished[key.dim] += sum.finished;
  }
  // Decided after all keys are summed: a project goes only if neither its billable nor its other
  // time has a finished entry.
  for (const auto& [id, n] : finished)
    if (n == 0) out.erase(id);

  // Cutting at all these instants puts each segment wholly inside or outside the month and within
  // one rate period. A month of [100, 200) and a period starting at 150 give four segments, with
  // cuts at 100, 150 and 200.
  std::vector<std::int64_t> bounds{ru::kBeforeAll, month.fromMs, month.toMs, ru::kAfterAll};
  bounds.insert(bounds.end(), periods.startsMs.begin(), periods.startsMs.end());
  std::sort(bounds.begin(), bounds.end());
  // A rate that starts on the first of the month yields the same instant twice, which would make
  // an empty segment.
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  auto sums = ru::segments(c, workspaceId, 'p', bounds);
  std::map<std::pair<std::string, int>, std::int64_t> untagged;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    bool inMonth = bounds[i] >= month.fromMs && bounds[i + 1] <= month.toMs;
    // Counts the periods that have started by the segment's beginning, less one. With starts {150,
    // 300}, a segment from 100 gets -1, one from 150 gets 0 and one from 300 gets 1; -1 means no
    // rate applies yet.
    int period = static_cast<int>(std::upper_bound(periods.startsMs.begin(), periods.startsMs.end(), bounds[i]) -
                                  periods.startsMs.begin()) - 1;
    for (const auto& [key, sum] : sums[i]) {
      // Skips time without a project and the projects dropped above; operator[] here would bring
      // them back.
      auto it = out.find(key.dim);
      if (it == out.end()) continue;
      if (inMonth) it->second.monthSeconds += sum.seconds;
      if (inMonth && key.billable) it->second.monthBillableSeconds += sum.seconds;
      if (key.billable && period >= 0) untagged[{key.dim, period}] += sum.seconds;
    }
  }
  auto rated = ratedTagTime(c, workspaceId, std::nullopt, periods, ru::kBeforeAll, ru::kAfterAll);
  for (auto& [id, totals] : projectEarnings(book, periods, std::move(untagged), std::move(rated)))
    if (auto it = out.find(id); it != out.end()) it->second.earnings = std::move(totals);
  return out;
}

std::map<std::string, ProjectStats> scannedProjects(store::Connection& c, const store::organisation_stats::Scope& scope,
                                                    const InstantRange& month, const RateBook& book,
                                                    const RatePeriods& periods) {
  std::map<std::string, ProjectStats> out;
  std::map<std::pair<std::string, int>, std::int64_t> untagged;
  // The store has already split the time by project, billable, month and period, so one pass fills
  // all the sums that the rollup path needs two queries for.
  for (const auto& g : store::organisation_stats::projectTime(c, scope, month.fromMs, month.toMs, periods.startsMs)) {
    auto& s = out[g.projectId];
    s.totalSeconds += g.seconds;
    if (g.inMonth) s.monthSeconds += g.seconds;
    if (g.billable) s.billableSeconds += g.seconds;
    if (g.billable && g.inMonth) s.monthBillableSeconds += g.seconds;
    if (g.billable && g.period >= 0) untagged[{g.projectId, g.period}] += g.seconds;
  }
  auto rated = ratedTagTime(c, scope.workspaceId, scope.userId, periods, store::rollups::kBeforeAll,
                            store::rollups::kAfterAll);
  for (auto& [id, totals] : projectEarnings(book, periods, std::move(untagged), std::move(rated)))
    if (auto it = out.find(id); it != out.end()) it->second.earnings = std::move(totals);
  return out;
}

}  // namespace

std::map<std::string, ProjectStats> OrganisationStats::projects(const WorkspaceAccess& access, const TimeZone& zone,
                                                                std::int64_t nowMs,
                                                                const std::optional<std::string>& memberId) {
  auto month = monthAround(zone, nowMs);
  return db_.read([&](store::Connection& c) {
    auto scope = scopeOf(c, access, memberId);
    auto book = store::rates::rateBook(c, access.workspaceId);
    auto periods = ratePeriods(book, zone);
    // A member's own time is small enough to read from the entries; the whole workspace's is not.
    return scope.userId ? scannedProjects(c, scope, month, book, periods)
                        : rolledUpProjects(c, access.workspaceId, month, book, periods);
  });
}

std::map<std::string, TagStats> OrganisationStats::tags(const WorkspaceAccess& access, const TimeZone& zone,
                                                        std::int64_t nowMs, const std::optional<std::string>& memberId) {
  auto month = monthAround(zone, nowMs);
  return db_.read([&](store::Connection& c) {
    auto scope = scopeOf(c, access, memberId);
    std::map<std::string, TagStats> out;
    if (scope.userId) {
      for (const auto& [id, t] : store::organisation_stats::tagDurations(c, scope, month.fromMs, month.toMs))
        out[id] = TagStats{t.totalSeconds, t.monthSeconds, t.billableSeconds, t.monthBillableSeconds};
      return out;
    }
    namespace ru = store::rollups;
    // Rollup keys that are not in the workspace's tag list are ignored.
    std::set<std::string> own;
    for (const auto& t : store::tags::list(c, access.workspaceId)) own.insert(t.id);
    std::map<std::string, std::int64_t> finished;
    for (const auto& [key, sum] : ru::allTime(c, access.workspaceId, 't')) {
      if (!own.contains(key.dim)) continue;
      out[key.dim].totalSeconds += sum.seconds;
      if (key.billable) out[key.dim].billableSeconds += sum.seconds;
      finished[key.dim] += sum.finished;
    }
    for (const auto& [id, n] : finished)
      if (n == 0) out.erase(id);
    // Two bounds enclose a single segment, the month itself, hence sums[0] below.
    auto sums = ru::segments(c, access.workspaceId, 't', {month.fromMs, month.toMs});
    for (const auto& [key, sum] : sums[0])
      if (auto it = out.find(key.dim); it != out.end()) {
        it->second.monthSeconds += sum.seconds;
        if (key.billable) it->second.monthBillableSeconds += sum.seconds;
      }
    return out;
  });
}

}  // namespace orvella::domain
