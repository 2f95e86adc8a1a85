#pragma once
// Planned blocks of time on the calendar: each member plans their own; owners and admins may read and
// change those of the others.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/workspaces.hpp"
#include "model/scheduled_entry.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct ScheduledEntryChanges {
  std::optional<std::optional<std::string>> description;
  std::optional<std::optional<std::string>> projectId;
  std::optional<std::int64_t> startMs;
  std::optional<std::int64_t> endMs;
};

struct ScheduledEntryQuery {
  std::optional<std::int64_t> fromMs;  // start at or after
  std::optional<std::int64_t> toMs;    // start at or before
  std::optional<std::string> memberId;  // none: the caller's own
};

class ScheduledEntryService {
 public:
  explicit ScheduledEntryService(store::Database& db) : db_(db) {}

  // By start time.
  std::vector<ScheduledEntry> list(const WorkspaceAccess& access, const ScheduledEntryQuery& query);
  ScheduledEntry create(const WorkspaceAccess& access, const ScheduledEntryChanges& input);
  ScheduledEntry update(const WorkspaceAccess& access, const std::string& id, const ScheduledEntryChanges& changes);
  void remove(const WorkspaceAccess& access, const std::string& id);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
