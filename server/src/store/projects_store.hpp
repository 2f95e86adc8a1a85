/*
 * Storage calls for the projects of a workspace, made over a connection the caller supplies.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/project.hpp"
#include "store/database.hpp"

namespace orvella::store::projects {

std::vector<domain::Project> list(Connection& c, const std::string& workspaceId);
// Empty when the id is unknown or belongs to another workspace.
std::optional<domain::Project> find(Connection& c, const std::string& workspaceId, const std::string& id);
// exceptId leaves one project out of the check, so that it can keep its own name.
bool nameTaken(Connection& c, const std::string& workspaceId, const std::string& nameKey,
               const std::string& exceptId = {});
void insert(Connection& c, const domain::Project& p, const std::string& nameKey, std::int64_t now);
void update(Connection& c, const domain::Project& p, const std::string& nameKey);
// False when the workspace has no such project.
bool remove(Connection& c, const std::string& workspaceId, const std::string& id);

}  // namespace orvella::store::projects
