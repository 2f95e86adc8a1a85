#pragma once
// Sums over the day groups that storage returns: per project, tag, client and day, within a window of
// local days. Every report view (detailed report, dashboard, calendar, team page, PDF) cuts its figures here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/earnings.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"
#include "store/reports_store.hpp"

namespace orvella::domain {

// Local day numbers [from, to).
struct DayWindow {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool contains(std::int64_t day) const { return day >= from && day < to; }
};

struct ProjectRow {
  std::optional<std::string> projectId, projectName, projectColor;
  std::int64_t seconds = 0;
  std::int64_t count = 0;
  std::int64_t memberCount = 0;  // meaningful only over groups per member (store::reports::PerMember)
};
struct TagRow {
  std::string tagId, tagName, tagColor;
  std::int64_t seconds = 0;
  std::int64_t count = 0;
};
struct DayRow {
  std::string date;
  std::int64_t seconds = 0;
};
struct DayProjectRow {
  std::string date;
  std::optional<std::string> projectId, projectName, projectColor;
  std::int64_t seconds = 0;
};
struct DayTagRow {
  std::string date;
  std::string tagId, tagName, tagColor;
  std::int64_t seconds = 0;
};
struct Totals {
  std::int64_t seconds = 0;
  std::int64_t billableSeconds = 0;
  std::int64_t count = 0;
};

using ProjectDays = std::vector<store::reports::ProjectDay>;
using TagDays = std::vector<store::reports::TagDay>;

Totals totals(const ProjectDays& rows, const DayWindow& w);
// By seconds, most first; ties in order of first appearance.
std::vector<ProjectRow> byProject(const ProjectDays& rows, const DayWindow& w);
std::vector<TagRow> byTag(const TagDays& rows, const DayWindow& w);
// Days with time only, ascending; billableOnly sums billable time alone.
std::vector<DayRow> byDay(const ProjectDays& rows, const DayWindow& w, bool billableOnly = false);
// By date ascending, then seconds, most first.
std::vector<DayProjectRow> byDayByProject(const ProjectDays& rows, const DayWindow& w);
std::vector<DayTagRow> byDayByTag(const TagDays& rows, const DayWindow& w);

// The local days [from, to) that hold the instants [fromMs, toMs).
DayWindow dayWindow(const TimeZone& zone, std::int64_t fromMs, std::int64_t toMs);
std::int64_t startOfDayNumber(const TimeZone& zone, std::int64_t day);

// Earnings of the billable groups within the window, through earnings() and the workspace's rate book; the
// tag part (tag rates) is read per rate period from storage, as the project statistics do.
std::vector<CurrencyTotal> windowEarnings(store::Connection& c, const RateBook& book, const TimeZone& zone,
                                          const std::string& workspaceId, const std::optional<std::string>& userId,
                                          const ProjectDays& rows, const DayWindow& w);

}  // namespace orvella::domain
