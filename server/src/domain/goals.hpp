#pragma once
// Daily and weekly hour targets of one user in one workspace, and how far the current period has got.
// A goal's scope is (projectId, tagId, billable); a user has at most one goal per type and scope, and
// saving one for a taken type and scope replaces its target.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/workspaces.hpp"
#include "model/goal.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct GoalProgress {
  Goal goal;
  std::int64_t currentSeconds = 0;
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
