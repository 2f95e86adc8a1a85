#pragma once
// The detailed report of a period and the dashboard summary, in the caller's zone. Whose time counts:
// docs/permissions.md, "Reports".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/goals.hpp"
#include "domain/report_breakdowns.hpp"
#include "domain/streak.hpp"
#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "model/time_entry.hpp"

namespace orvella::domain {

// [fromMs, toMs) and the whose-time decision, checked once.
struct ReportQuery {
  std::string workspaceId;
  std::optional<std::string> userId;  // none: every member's
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
};

struct MemberRow {
  std::string userId, userName;
  std::int64_t seconds = 0;
  std::int64_t count = 0;
};

// The report filters of the reports view: a non-empty list keeps the entries that match one of its ids (a
// client by the entry's project, a tag by any of the entry's tags); billable set keeps that billability.
struct ReportFilter {
  std::vector<std::string> projectIds, clientIds, tagIds;
  std::optional<bool> billable;
};

struct DetailedReport {
  Totals totals;
  std::int64_t avgPerDay = 0;  // total ÷ the period's local days, rounded
  std::vector<CurrencyTotal> earnings;
  std::vector<ProjectRow> byProject;
  std::vector<TagRow> byTag;
  std::vector<DayRow> byDay;
  std::vector<DayProjectRow> byDayByProject;
  std::vector<DayTagRow> byDayByTag;
  std::vector<MemberRow> byMember;  // most time first, ties by name
};

struct DashboardSummary {
  Totals today, week, month;
  std::vector<CurrencyTotal> earningsMonth;
  std::vector<DayRow> dailyHours, billableDailyHours;  // the current week and month
  std::vector<DayProjectRow> byDayByProject;
  std::vector<DayTagRow> byDayByTag;
  std::vector<ProjectRow> projectHours;  // this month
  StreakSummary streak;
  std::vector<GoalProgress> goals;
};

// Whose entries a report shows: with memberId that member (someone else's only for roles that read others'
// entries, 403 otherwise; a non-member is 404); without, everyone's for those roles, else one's own.
std::optional<std::string> reportSubject(store::Connection& c, const WorkspaceAccess& access,
                                         const std::optional<std::string>& memberId);

class ReportService {
 public:
  explicit ReportService(store::Database& db) : db_(db) {}

  // The inclusive instant range [fromMs, toIncludedMs]; both required, at most ten years.
  ReportQuery query(const WorkspaceAccess& access, std::optional<std::int64_t> fromMs,
                    std::optional<std::int64_t> toIncludedMs, const std::optional<std::string>& memberId);
  DetailedReport detailed(const ReportQuery& q, const TimeZone& zone);
  // The earnings of the period's entries that pass the filter, worked out as the detailed report's are.
  std::vector<CurrencyTotal> earnings(const ReportQuery& q, const ReportFilter& filter, const TimeZone& zone);
  // The period's entries, newest first, handed over in slices so that no caller holds them all.
  void forEachEntries(const ReportQuery& q, const std::function<void(const std::vector<TimeEntry>&)>& fn);

  DashboardSummary summary(const WorkspaceAccess& access, const std::optional<std::string>& memberId,
                           const TimeZone& zone, std::int64_t nowMs);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
