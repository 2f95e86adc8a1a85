#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/goal.hpp"
#include "store/database.hpp"

namespace orvella::store::goals {

// The user's goals in the workspace with their project's and tag's display data, oldest first.
std::vector<domain::Goal> list(Connection& c, const std::string& workspaceId, const std::string& userId, bool activeOnly);
std::optional<domain::Goal> get(Connection& c, const std::string& workspaceId, const std::string& userId,
                                const std::string& goalId);
std::optional<std::string> idOfScope(Connection& c, const std::string& workspaceId, const std::string& userId,
                                     domain::GoalType type, const domain::GoalScope& scope);
void insert(Connection& c, const std::string& workspaceId, const std::string& userId, const std::string& id,
            const domain::NewGoal& goal, std::int64_t now);
// Sets the target and makes the goal active again.
void updateTarget(Connection& c, const std::string& goalId, std::int64_t targetSeconds);
bool remove(Connection& c, const std::string& workspaceId, const std::string& userId, const std::string& goalId);

bool projectInWorkspace(Connection& c, const std::string& workspaceId, const std::string& projectId);
bool tagInWorkspace(Connection& c, const std::string& workspaceId, const std::string& tagId);

// Milliseconds of the user's finished entries in the workspace that fall inside [fromMs, toMs) and within
// the scope; entries reaching over an edge count only their part inside.
std::int64_t trackedMs(Connection& c, const std::string& workspaceId, const std::string& userId,
                       const domain::GoalScope& scope, std::int64_t fromMs, std::int64_t toMs);

}  // namespace orvella::store::goals
