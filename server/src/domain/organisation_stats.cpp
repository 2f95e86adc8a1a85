#include "domain/organisation_stats.hpp"

#include <cstdio>
#include <set>

#include "store/organisation_stats_store.hpp"
#include "store/rates_store.hpp"
#include "util/iso_time.hpp"

namespace orvella::domain {

namespace {

store::organisation_stats::Scope scopeOf(const WorkspaceAccess& access) {
  store::organisation_stats::Scope s{access.workspaceId, std::nullopt};
  if (!access.can(Action::readOthersEntries)) s.userId = access.userId;
  return s;
}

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
  CivilDate next = d.month == 12 ? CivilDate{d.year + 1, 1, 1} : CivilDate{d.year, d.month + 1, 1};
  return {zone.startOfDay(first), zone.startOfDay(next)};
}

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

std::map<std::string, ProjectStats> OrganisationStats::projects(const WorkspaceAccess& access, const TimeZone& zone,
                                                                std::int64_t nowMs) {
  namespace st = store::organisation_stats;
  auto month = monthAround(zone, nowMs);
  auto scope = scopeOf(access);
  return db_.read([&](store::Connection& c) {
    auto book = store::rates::rateBook(c, access.workspaceId);
    auto periods = ratePeriods(book, zone);

    std::map<std::string, ProjectStats> out;
    // Billable seconds per project and period; the tagged part is split off below.
    std::map<std::pair<std::string, int>, std::int64_t> untagged;
    for (const auto& g : st::projectTime(c, scope, month.fromMs, month.toMs, periods.startsMs)) {
      auto& s = out[g.projectId];
      s.totalSeconds += g.seconds;
      if (g.inMonth) s.monthSeconds += g.seconds;
      if (g.billable && g.period >= 0) untagged[{g.projectId, g.period}] += g.seconds;
    }

    std::map<std::string, std::vector<BillableWork>> work;
    for (auto& g : st::billableRatedTagTime(c, scope, periods.startsMs, periods.ratedTags)) {
      if (g.period < 0 || static_cast<std::size_t>(g.period) >= periods.dates.size()) continue;
      untagged[{g.projectId, g.period}] -= g.seconds;
      work[g.projectId].push_back({g.projectId, std::move(g.tagIds), periods.dates[g.period], g.seconds, true});
    }
    for (const auto& [key, seconds] : untagged)
      if (seconds > 0 && static_cast<std::size_t>(key.second) < periods.dates.size())
        work[key.first].push_back({key.first, {}, periods.dates[key.second], seconds, true});

    for (const auto& [projectId, pieces] : work)
      if (auto it = out.find(projectId); it != out.end()) it->second.earnings = earnings(book, pieces);
    return out;
  });
}

std::map<std::string, TagStats> OrganisationStats::tags(const WorkspaceAccess& access, const TimeZone& zone,
                                                        std::int64_t nowMs) {
  auto month = monthAround(zone, nowMs);
  auto scope = scopeOf(access);
  return db_.read([&](store::Connection& c) {
    std::map<std::string, TagStats> out;
    for (const auto& [id, t] : store::organisation_stats::tagDurations(c, scope, month.fromMs, month.toMs))
      out[id] = TagStats{t.totalSeconds, t.monthSeconds};
    return out;
  });
}

}  // namespace orvella::domain
