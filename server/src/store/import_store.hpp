#pragma once
// The bulk path of an import: many entries, their tags and links in few statements.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/time_entry.hpp"
#include "store/database.hpp"

namespace orvella::store::imports {

struct NamedId {
  std::string id;
  std::string nameKey;
  std::string color;
};

std::vector<NamedId> projectKeys(Connection& c, const std::string& workspaceId);
std::vector<NamedId> tagKeys(Connection& c, const std::string& workspaceId);

// A project or tag the import creates: its new id, its name, the key that keeps names unique, its colour.
struct NewName {
  std::string id;
  std::string name;
  std::string nameKey;
  std::string color;
};

// Many at once; a name that exists meanwhile fails the statement with a unique violation.
void insertProjects(Connection& c, const std::string& workspaceId, std::span<const NewName> projects,
                    const std::string& currency, std::int64_t now);
void insertTags(Connection& c, const std::string& workspaceId, std::span<const NewName> tags, std::int64_t now);

// Inserts the entries with their tags (ids only are read) and links.
void insertEntries(Connection& c, std::span<const domain::TimeEntry> entries, std::int64_t now);

// An import in progress (table import_runs). Its entries and the projects and tags it creates carry ids
// the domain derives from the run's id and their index, so these counts find every one of them again.
struct Run {
  std::string id;
  std::string workspaceId;
  std::string userId;
  std::int64_t entries = 0;
  std::int64_t projects = 0;
  std::int64_t tags = 0;
};

void startRun(Connection& c, const Run& run, std::int64_t now);
// False when the run is no longer going (being discarded, or gone): the import must not write on.
bool touchRun(Connection& c, const std::string& id, std::int64_t now);
void endRun(Connection& c, const std::string& id);
// Ids of the runs not touched since `silentSince`, whatever their state.
std::vector<std::string> silentRuns(Connection& c, std::int64_t silentSince);
// Marks the run as being discarded and gives it back, unless it was touched since `silentSince` (pass the
// largest value to take one that is still going) or is gone.
std::optional<Run> claimRun(Connection& c, const std::string& id, std::int64_t silentSince, std::int64_t now);

// By id; ids that do not exist are passed over. Rollups and revisions follow through the triggers.
void deleteEntries(Connection& c, const std::vector<std::string>& ids);
// Those of the ids that nothing refers to: no entry, planned block, rate or goal (tags: no entry's tag).
void deleteUnusedProjects(Connection& c, const std::string& workspaceId, const std::vector<std::string>& ids);
void deleteUnusedTags(Connection& c, const std::string& workspaceId, const std::vector<std::string>& ids);

}  // namespace orvella::store::imports
