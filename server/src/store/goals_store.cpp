/*
 * Stores a user's goals and measures the time tracked towards them. The reads share one SELECT and
 * one row mapper, so every goal comes back with its project's and tag's name and colour. A goal is
 * identified either by id or by its type and scope, where the scope is an optional project, an
 * optional tag and a billable-only flag. The same scope narrows the time entries summed by
 * trackedMs. Each function runs on the connection it is given, so the caller decides what shares a
 * transaction.
 */
#include "store/goals_store.hpp"

namespace orvella::store::goals {

namespace {

// The column order is the one fromRow reads by index, so change both together. LEFT JOIN keeps
// goals that have no project or tag. The text ends inside its WHERE clause, so callers append "AND
// ..." and bind workspace and user first.
constexpr const char* kSelect =
    "SELECT g.id, g.type, g.target_seconds, g.project_id, g.tag_id, g.billable, g.active, "
    "p.name, p.color, t.name, t.color "
    "FROM goals g LEFT JOIN projects p ON p.id = g.project_id LEFT JOIN tags t ON t.id = g.tag_id "
    "WHERE g.workspace_id = ? AND g.user_id = ? ";

domain::Goal fromRow(const Row& r) {
  domain::Goal g;
  g.id = r.text(0);
  // A type text the parser does not know reads as a daily goal instead of failing the whole
  // listing.
  g.type = domain::parseGoalType(r.text(1)).value_or(domain::GoalType::daily);
  g.targetSeconds = r.integer(2);
  g.scope.projectId = r.optText(3);
  g.scope.tagId = r.optText(4);
  // NULL stands for "no billable restriction", the form billableValue writes, so it is tested
  // before the cell is read as a boolean.
  g.scope.billableOnly = !r.isNull(5) && r.boolean(5);
  g.active = r.boolean(6);
  g.projectName = r.optText(7);
  g.projectColor = r.optText(8);
  g.tagName = r.optText(9);
  g.tagColor = r.optText(10);
  return g;
}

Value billableValue(const domain::GoalScope& s) { return s.billableOnly ? Value{std::int64_t{1}} : Value{nullptr}; }

}  // namespace

std::vector<domain::Goal> list(Connection& c, const std::string& workspaceId, const std::string& userId, bool activeOnly) {
  auto rows = c.query(std::string(kSelect) + (activeOnly ? "AND g.active = 1 " : "") + "ORDER BY g.created_at, g.id",
                      {workspaceId, userId});
  std::vector<domain::Goal> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(fromRow(r));
  return out;
}

std::optional<domain::Goal> get(Connection& c, const std::string& workspaceId, const std::string& userId,
                                const std::string& goalId) {
  auto r = c.queryOne(std::string(kSelect) + "AND g.id = ?", {workspaceId, userId, goalId});
  if (!r) return std::nullopt;
  return fromRow(*r);
}

// Finds a goal by what it measures instead of by id. Inactive goals match too, which lets a caller
// revive one through updateTarget rather than insert a second goal with the same type and scope.
std::optional<std::string> idOfScope(Connection& c, const std::string& workspaceId, const std::string& userId,
                                     domain::GoalType type, const domain::GoalScope& scope) {
  // The same expressions as the unique index over type and scope, so that null compares equal to null.
  auto r = c.queryOne(
      "SELECT id FROM goals WHERE workspace_id = ? AND user_id = ? AND type = ? AND COALESCE(project_id, '') = ? "
      "AND COALESCE(tag_id, '') = ? AND COALESCE(billable, 0) = ?",
      {workspaceId, userId, std::string(domain::goalTypeName(type)), scope.projectId.value_or(""),
       scope.tagId.value_or(""), std::int64_t{scope.billableOnly ? 1 : 0}});
  if (!r) return std::nullopt;
  return r->text(0);
}

void insert(Connection& c, const std::string& workspaceId, const std::string& userId, const std::string& id,
            const domain::NewGoal& goal, std::int64_t now) {
  c.execute(
      "INSERT INTO goals (id, workspace_id, user_id, type, target_seconds, project_id, tag_id, billable, active, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?)",
      {id, workspaceId, userId, std::string(domain::goalTypeName(goal.type)), goal.targetSeconds,
       nullable(goal.scope.projectId), nullable(goal.scope.tagId), billableValue(goal.scope), now});
}

// Matches on the id alone, so take the id from a lookup bound to workspace and user, such as get
// or idOfScope.
void updateTarget(Connection& c, const std::string& goalId, std::int64_t targetSeconds) {
  c.execute("UPDATE goals SET target_seconds = ?, active = 1 WHERE id = ?", {targetSeconds, goalId});
}

bool remove(Connection& c, const std::string& workspaceId, const std::string& userId, const std::string& goalId) {
  return c.execute("DELETE FROM goals WHERE id = ? AND workspace_id = ? AND user_id = ?", {goalId, workspaceId, userId}) > 0;
}

bool projectInWorkspace(Connection& c, const std::string& workspaceId, const std::string& projectId) {
  return c.queryOne("SELECT 1 FROM projects WHERE id = ? AND workspace_id = ?", {projectId, workspaceId}).has_value();
}

bool tagInWorkspace(Connection& c, const std::string& workspaceId, const std::string& tagId) {
  return c.queryOne("SELECT 1 FROM tags WHERE id = ? AND workspace_id = ?", {tagId, workspaceId}).has_value();
}

std::int64_t trackedMs(Connection& c, const std::string& workspaceId, const std::string& userId,
                       const domain::GoalScope& scope, std::int64_t fromMs, std::int64_t toMs) {
  // Each entry adds min(end, toMs) - max(start, fromMs). With a window of 1000 to 5000, an entry
  // from 500 to 2000 adds 2000 - 1000 = 1000. The overlap test in WHERE keeps entries wholly
  // outside from adding negative amounts, and COALESCE turns the NULL sum of no rows into 0.
  std::string sql =
      "SELECT COALESCE(SUM((CASE WHEN e.end_time < CAST(? AS BIGINT) THEN e.end_time ELSE CAST(? AS BIGINT) END) - "
      "(CASE WHEN e.start_time > CAST(? AS BIGINT) THEN e.start_time ELSE CAST(? AS BIGINT) END)), 0) "
      "FROM time_entries e WHERE e.workspace_id = ? AND e.user_id = ? AND e.end_time IS NOT NULL "
      "AND e.start_time < ? AND e.end_time > ? ";
  // Values follow the placeholders in text order: two for the end, two for the start, then the
  // filters. The optional conditions below must append SQL and value together.
  std::vector<Value> params{toMs, toMs, fromMs, fromMs, workspaceId, userId, toMs, fromMs};
  if (scope.projectId) {
    sql += "AND e.project_id = ? ";
    params.push_back(*scope.projectId);
  }
  if (scope.tagId) {
    // EXISTS instead of a join, so that the tag test cannot repeat an entry and count its time
    // twice.
    sql += "AND EXISTS (SELECT 1 FROM time_entry_tags et WHERE et.entry_id = e.id AND et.tag_id = ?) ";
    params.push_back(*scope.tagId);
  }
  if (scope.billableOnly) sql += "AND e.billable = 1 ";
  auto r = c.queryOne(sql, params);
  return r ? r->integer(0) : 0;
}

}  // namespace orvella::store::goals
