#pragma once
// Recorded and planned time per local day of one month, for the calendar's month grid.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/workspaces.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct CalendarProjectTotal {
  std::string name;   // empty: no project
  std::string color;  // empty: no project
  std::int64_t seconds = 0;
};

struct CalendarDay {
  std::string date;
  std::int64_t totalSeconds = 0;
  std::int64_t entryCount = 0;
  std::int64_t scheduledSeconds = 0;
  std::int64_t scheduledCount = 0;
  std::vector<CalendarProjectTotal> projects, scheduledProjects;  // most time first
};

struct CalendarMonth {
  int year = 1970;
  int month = 1;
  std::vector<CalendarDay> days;  // only days with entries or plans, ascending
};

class CalendarService {
 public:
  explicit CalendarService(store::Database& db) : db_(db) {}
  // 400 unless the year is within the accepted instants and the month 1 to 12.
  CalendarMonth month(const WorkspaceAccess& access, std::int64_t year, std::int64_t month,
                      const std::optional<std::string>& memberId, const TimeZone& zone);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
