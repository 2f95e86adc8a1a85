#pragma once
// Daily and weekly hour targets of one user in one workspace, and how far the current period has got.
// A goal's scope is (projectId, tagId, billable); a user has at most one goal per type and scope, and
// saving one for a taken type and scope replaces its target.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/time_zone.hpp"
#include "domain/workspaces.hpp"
#include "store/database.hpp"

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

struct GoalProgress {
  Goal goal;
  std::int64_t currentSeconds = 0;
};

struct NewGoal {
  GoalType type = GoalType::daily;
  std::int64_t targetSeconds = 0;
  GoalScope scope;
};

// [from, to) of the local day, or of the Monday-first local week, that contains the instant.
struct Period {
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
};
Period currentPeriod(GoalType type, const TimeZone& zone, std::int64_t nowMs);

class GoalService {
 public:
  explicit GoalService(store::Database& db) : db_(db) {}

  // The caller's goals in the workspace, in the order they were first saved.
  std::vector<Goal> list(const WorkspaceAccess& access);
  Goal save(const WorkspaceAccess& access, const NewGoal& goal);
  void remove(const WorkspaceAccess& access, const std::string& goalId);
  // Active goals with the caller's finished time in their current period (the running timer is left out).
  std::vector<GoalProgress> progress(const WorkspaceAccess& access, const TimeZone& zone, std::int64_t nowMs);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
