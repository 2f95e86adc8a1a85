/*
 * Declares the workspace-bound operations on clients; the caller supplies the name key that goes
 * with each name.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/client.hpp"
#include "store/database.hpp"

namespace orvella::store::clients {

std::vector<domain::Client> list(Connection& c, const std::string& workspaceId);
std::optional<domain::Client> find(Connection& c, const std::string& workspaceId, const std::string& id);
// Pass the client's own id when renaming it; for a new client the default is enough. The answer
// holds only for the moment of the query.
bool nameTaken(Connection& c, const std::string& workspaceId, const std::string& nameKey,
               const std::string& exceptId = {});
void insert(Connection& c, const domain::Client& cl, const std::string& nameKey, std::int64_t now);
void update(Connection& c, const domain::Client& cl, const std::string& nameKey);
bool remove(Connection& c, const std::string& workspaceId, const std::string& id);

}  // namespace orvella::store::clients
