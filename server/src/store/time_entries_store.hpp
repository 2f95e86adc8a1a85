#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/time_entry.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::store::entries {

// The columns every entry read selects ("e" the entry, "p" its project), and the entry built from them.
extern const char* const kEntryColumns;
domain::TimeEntry entryFromRow(const Row& r);

// forUpdate: inside a write, holds the entry's row until the transaction ends, so that a stop and edits of
// the same entry take turns instead of each writing back what it read before the other committed.
enum class Lock { none, forUpdate };

std::optional<domain::TimeEntry> byId(Connection& c, const std::string& id, Lock lock = Lock::none);
std::optional<domain::TimeEntry> runningOf(Connection& c, const std::string& userId, Lock lock = Lock::none);
void insert(Connection& c, const domain::TimeEntry& e, std::int64_t now);
void update(Connection& c, const domain::TimeEntry& e, std::int64_t now);
// Sets the end of a running entry and nothing else; false when it no longer runs.
bool finish(Connection& c, const std::string& id, std::int64_t endMs, std::int64_t now);
void remove(Connection& c, const std::string& id);
void replaceTags(Connection& c, const std::string& entryId, const std::vector<std::string>& tagIds);

domain::EntryPage page(Connection& c, const domain::EntryFilter& f);

// Seconds of finished entries per local start day (days since the epoch in the zone's local time).
std::vector<std::pair<std::int64_t, std::int64_t>> dailyTotals(Connection& c, const std::string& workspaceId,
                                                               const std::optional<std::string>& userId,
                                                               const std::vector<domain::TimeZone::OffsetSpan>& spans);

// Distinct recent description/project/tags combinations of one user, newest first.
std::vector<domain::EntrySuggestion> suggestions(Connection& c, const std::string& workspaceId,
                                                 const std::string& userId, const std::string& query, int limit);

bool projectInWorkspace(Connection& c, const std::string& workspaceId, const std::string& projectId);
// How many of these distinct tag ids belong to the workspace.
std::size_t tagsInWorkspace(Connection& c, const std::string& workspaceId, const std::vector<std::string>& tagIds);

}  // namespace orvella::store::entries
