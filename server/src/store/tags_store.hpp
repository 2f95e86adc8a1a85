/*
 * Declares the reads and writes for a workspace's tags, where a lookup by id also takes the
 * workspace id, so a tag of another workspace is not found.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/tag.hpp"
#include "store/database.hpp"

namespace orvella::store::tags {

std::vector<domain::Tag> list(Connection& c, const std::string& workspaceId);
std::optional<domain::Tag> find(Connection& c, const std::string& workspaceId, const std::string& id);
bool nameTaken(Connection& c, const std::string& workspaceId, const std::string& nameKey,
               const std::string& exceptId = {});
// nameKey is stored as given, so derive it the same way as the key passed to nameTaken.
void insert(Connection& c, const domain::Tag& t, const std::string& nameKey);
void update(Connection& c, const domain::Tag& t, const std::string& nameKey);
bool remove(Connection& c, const std::string& workspaceId, const std::string& id);

}  // namespace orvella::store::tags
