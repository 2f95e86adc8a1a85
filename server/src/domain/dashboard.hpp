#pragma once
// The team page of a workspace: recorded time today, this week and this month per member and project,
// the last seven days, and who is tracking now.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/report_breakdowns.hpp"
#include "domain/workspaces.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct MemberHours {
  std::string userId, name;
  std::int64_t today = 0, week = 0, month = 0;
  bool activeTimer = false;
};

struct ActiveTimer {
  std::string userId, userName;
  std::optional<std::string> projectName, projectColor, description;
  std::int64_t startMs = 0;
};

struct TeamDashboard {
  std::int64_t today = 0, week = 0, month = 0;
  std::vector<MemberHours> members;  // most time this week first
  std::vector<ActiveTimer> activeTimers;
  std::vector<DayRow> dailyTrends;       // the last seven local days, today included; days with time only
  std::vector<ProjectRow> projects;      // this month, most time first
};

class TeamDashboardService {
 public:
  explicit TeamDashboardService(store::Database& db) : db_(db) {}
  // Owners and admins see every member; members and viewers only themselves.
  TeamDashboard get(const WorkspaceAccess& access, const TimeZone& zone, std::int64_t nowMs);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
