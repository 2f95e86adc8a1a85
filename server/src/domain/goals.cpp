/*
 * Goals are read and written per user and workspace, each operation checking the caller's role
 * before it opens a transaction. Progress is not stored: it is computed on request from the
 * tracked time inside the goal's current period, which depends on the time zone passed in.
 */
#include "domain/goals.hpp"

#include "domain/errors.hpp"
#include "store/goals_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

Period currentPeriod(GoalType type, const TimeZone& zone, std::int64_t nowMs) {
  CivilDate today = zone.dateOf(nowMs);
  // For Wednesday 15 May 2024 a weekly goal runs from Monday the 13th to Monday the 20th, a daily
  // one from the 15th to the 16th; the end is exclusive.
  CivilDate first = type == GoalType::weekly ? mondayOf(today) : today;
  CivilDate next = addDays(first, type == GoalType::weekly ? 7 : 1);
  // Local midnights, so a day with a clock change is 23 or 25 hours long.
  return Period{zone.startOfDay(first), zone.startOfDay(next)};
}

std::vector<Goal> GoalService::list(const WorkspaceAccess& access) {
  if (!access.can(Action::readWorkspace)) throw forbidden("You may not see this workspace");
  return db_.read([&](store::Connection& c) { return store::goals::list(c, access.workspaceId, access.userId, false); });
}

Goal GoalService::save(const WorkspaceAccess& access, const NewGoal& goal) {
  if (!access.can(Action::trackTime)) throw forbidden("Viewers cannot set goals");
  if (goal.targetSeconds <= 0) throw invalid("targetSeconds must be above 0");
  // Kept as a lambda so that the whole transaction, lookups included, can run a second time after
  // a lost race.
  auto attempt = [&] {
    return db_.write([&](store::Connection& c) {
      if (goal.scope.projectId && !store::goals::projectInWorkspace(c, access.workspaceId, *goal.scope.projectId))
        throw notFound("Project not found");
      if (goal.scope.tagId && !store::goals::tagInWorkspace(c, access.workspaceId, *goal.scope.tagId))
        throw notFound("Tag not found");
      std::string id;
      // An existing goal keeps its id and only gets the new target, so ids that clients hold stay
      // valid.
      if (auto existing = store::goals::idOfScope(c, access.workspaceId, access.userId, goal.type, goal.scope)) {
        id = *existing;
        store::goals::updateTarget(c, id, goal.targetSeconds);
      } else {
        id = crypto::newId();
        store::goals::insert(c, access.workspaceId, access.userId, id, goal, nowMs());
      }
      return *store::goals::get(c, access.workspaceId, access.userId, id);
    });
  };
  try {
    return attempt();
  } catch (const store::DbError& e) {
    // Two saves of one new scope at once: the unique index let one in; the other now finds it and replaces.
    if (e.kind() != store::DbError::Kind::uniqueViolation) throw;
    // Outside the try block's reach: if this second attempt fails as well, its error goes to the
    // caller.
    return attempt();
  }
}

void GoalService::remove(const WorkspaceAccess& access, const std::string& goalId) {
  // A member demoted to viewer keeps their goals; like setting one, taking one away is tracking work.
  if (!access.can(Action::trackTime)) throw forbidden("Viewers cannot change goals");
  db_.write([&](store::Connection& c) {
    // Throwing inside the transaction turns a removal that matched nothing into a 404.
    if (!store::goals::remove(c, access.workspaceId, access.userId, goalId)) throw notFound("Goal not found");
  });
}

std::vector<GoalProgress> GoalService::progress(const WorkspaceAccess& access, const TimeZone& zone, std::int64_t now) {
  if (!access.can(Action::readWorkspace)) throw forbidden("You may not see this workspace");
  return db_.read([&](store::Connection& c) {
    std::vector<GoalProgress> out;
    // `true` asks for active goals only, where list passes false to get them all.
    for (auto& g : store::goals::list(c, access.workspaceId, access.userId, true)) {
      // Worked out per goal, as daily and weekly ones differ, but from the same `now`, so all of
      // them refer to one instant.
      auto period = currentPeriod(g.type, zone, now);
      auto ms = store::goals::trackedMs(c, access.workspaceId, access.userId, g.scope, period.fromMs, period.toMs);
      // Whole seconds, rounded down: 3,599,999 ms counts as 3599. The goal is moved only here,
      // after its type and scope have been used.
      out.push_back(GoalProgress{std::move(g), ms / 1000});
    }
    return out;
  });
}

}  // namespace orvella::domain
