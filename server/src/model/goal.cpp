/*
 * Turns goal types into names and back. Parsing is exact: "Weekly" gives nullopt, not a default.
 */
#include "model/goal.hpp"

namespace orvella::domain {

std::string_view goalTypeName(GoalType t) { return t == GoalType::weekly ? "weekly" : "daily"; }

std::optional<GoalType> parseGoalType(std::string_view text) {
  if (text == "daily") return GoalType::daily;
  if (text == "weekly") return GoalType::weekly;
  return std::nullopt;
}

}  // namespace orvella::domain
