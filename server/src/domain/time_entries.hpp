#pragma once
// The timer and recorded entries: at most one running entry per user, across all devices and workspaces.
#include <optional>
#include <string>
#include <vector>

#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "model/time_entry.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::domain {

// Fields a request may set; absent ones stay as they are (or take their defaults on creation).
struct EntryFields {
  std::optional<std::optional<std::string>> description;
  std::optional<std::optional<std::string>> projectId;
  std::optional<std::vector<std::string>> tagIds;
  std::optional<bool> billable;
  std::optional<std::int64_t> startMs;
  std::optional<std::int64_t> endMs;
};

struct EntryPage {
  std::vector<TimeEntry> entries;
  std::int64_t total = 0;
};

struct DailyTotal {
  std::string date;  // YYYY-MM-DD, local
  std::int64_t seconds = 0;
};

class TimeEntryService {
 public:
  TimeEntryService(store::Database& db, TimerEvents& events) : db_(db), events_(events) {}

  TimeEntry start(const WorkspaceAccess& access, const EntryFields& fields);
  // The caller's running entry, wherever it runs; notFound when none.
  TimeEntry stop(const std::string& userId);
  std::optional<TimeEntry> current(const std::string& userId);
  TimeEntry create(const WorkspaceAccess& access, const EntryFields& fields);
  TimeEntry update(const WorkspaceAccess& access, const std::string& id, const EntryFields& fields);
  void remove(const WorkspaceAccess& access, const std::string& id);

  // memberId: whose entries; none means the caller's own for members and viewers, everyone's for owners/admins.
  EntryPage list(const WorkspaceAccess& access, EntryFilter filter, const std::optional<std::string>& memberId);
  std::vector<DailyTotal> dailyTotals(const WorkspaceAccess& access, std::optional<std::int64_t> fromMs,
                                      std::optional<std::int64_t> toMs, const std::optional<std::string>& memberId,
                                      const TimeZone& zone);
  std::vector<EntrySuggestion> suggestions(const WorkspaceAccess& access, const std::string& query);

 private:
  std::optional<std::string> whoseEntries(const WorkspaceAccess& access, const std::optional<std::string>& memberId);
  void checkReferences(store::Connection& c, const std::string& workspaceId, const TimeEntry& e,
                       const std::optional<std::vector<std::string>>& tagIds);
  store::Database& db_;
  TimerEvents& events_;
};

}  // namespace orvella::domain
