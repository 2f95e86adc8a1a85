#pragma once
// A goal's type, scope and target, as the domain and the store pass them around.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvella::domain {

enum class GoalType { daily, weekly };
std::string_view goalTypeName(GoalType t);
std::optional<GoalType> parseGoalType(std::string_view text);

struct GoalScope {
  std::optional<std::string> projectId;
  std::optional<std::string> tagId;
  bool billableOnly = false;  // `billable` true; otherwise null
};

struct Goal {
  std::string id;
  GoalType type = GoalType::daily;
  std::int64_t targetSeconds = 0;
  GoalScope scope;
  bool active = true;
  // For display; null when the goal has no such scope.
  std::optional<std::string> projectName, projectColor, tagName, tagColor;
};

struct NewGoal {
  GoalType type = GoalType::daily;
  std::int64_t targetSeconds = 0;
  GoalScope scope;
};

}  // namespace orvella::domain
