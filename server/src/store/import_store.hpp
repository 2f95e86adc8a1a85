#pragma once
// The bulk path of an import: many entries, their tags and links in few statements.
#include <cstdint>
#include <string>
#include <vector>

#include "model/time_entry.hpp"
#include "store/database.hpp"

namespace orvella::store::imports {

struct NamedId {
  std::string id;
  std::string nameKey;
};

std::vector<NamedId> projectKeys(Connection& c, const std::string& workspaceId);
std::vector<NamedId> tagKeys(Connection& c, const std::string& workspaceId);

// A project or tag the import creates: its new id, its name and the key that keeps names unique.
struct NewName {
  std::string id;
  std::string name;
  std::string nameKey;
};

// Many at once; a name that exists meanwhile fails the whole batch with a unique violation.
void insertProjects(Connection& c, const std::string& workspaceId, const std::vector<NewName>& projects,
                    const std::string& color, const std::string& currency, std::int64_t now);
void insertTags(Connection& c, const std::string& workspaceId, const std::vector<NewName>& tags,
                const std::string& color, std::int64_t now);

// Inserts the entries with their tags (ids only are read) and links.
void insertEntries(Connection& c, const std::vector<domain::TimeEntry>& entries, std::int64_t now);

}  // namespace orvella::store::imports
