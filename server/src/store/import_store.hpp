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

// Inserts the entries with their tags (ids only are read) and links.
void insertEntries(Connection& c, const std::vector<domain::TimeEntry>& entries, std::int64_t now);

}  // namespace orvella::store::imports
