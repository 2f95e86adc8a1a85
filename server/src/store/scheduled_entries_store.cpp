/*
 * Stores planned blocks in scheduled_entries through the caller's Connection. Both reads share one
 * SELECT and one row mapper, which take the project's name and color from a join; the writes store
 * only the project id. Lookups, updates and deletes match on the workspace as well as the id, so
 * an id from another workspace finds nothing.
 */
#include "store/scheduled_entries_store.hpp"

namespace orvella::store::scheduled {

namespace {
// The column order is what fromRow reads by position, so change both together. The LEFT JOIN keeps
// blocks without a project, and the trailing space lets callers append WHERE directly.
constexpr const char* kSelect =
    "SELECT s.id, s.workspace_id, s.user_id, s.description, s.project_id, p.name, p.color, s.start_time, s.end_time "
    "FROM scheduled_entries s LEFT JOIN projects p ON p.id = s.project_id ";

domain::ScheduledEntry fromRow(const Row& r) {
  domain::ScheduledEntry e;
  e.id = r.text(0);
  e.workspaceId = r.text(1);
  e.userId = r.text(2);
  e.description = r.optText(3);
  e.projectId = r.optText(4);
  e.projectName = r.optText(5);
  e.projectColor = r.optText(6);
  e.startMs = r.integer(7);
  e.endMs = r.integer(8);
  return e;
}
}  // namespace

std::vector<domain::ScheduledEntry> list(Connection& c, const std::string& workspaceId, const std::string& userId,
                                         std::optional<std::int64_t> fromMs, std::optional<std::int64_t> toMs) {
  std::string sql = std::string(kSelect) + "WHERE s.workspace_id = ? AND s.user_id = ?";
  std::vector<Value> params{workspaceId, userId};
  // Each clause is added together with its value, because placeholders bind in order: with only
  // toMs set, the third one is toMs.
  if (fromMs) {
    // Only the start counts: with fromMs 1000, a block from 900 to 1100 is left out.
    sql += " AND s.start_time >= ?";
    params.emplace_back(*fromMs);
  }
  if (toMs) {
    sql += " AND s.start_time <= ?";
    params.emplace_back(*toMs);
  }
  // The id breaks ties, so blocks with equal starts keep a fixed order.
  sql += " ORDER BY s.start_time, s.id";
  std::vector<domain::ScheduledEntry> out;
  for (const auto& r : c.query(sql, params)) out.push_back(fromRow(r));
  return out;
}

std::optional<domain::ScheduledEntry> find(Connection& c, const std::string& workspaceId, const std::string& id) {
  auto r = c.queryOne(std::string(kSelect) + "WHERE s.workspace_id = ? AND s.id = ?", {workspaceId, id});
  if (!r) return std::nullopt;
  return fromRow(*r);
}

void insert(Connection& c, const domain::ScheduledEntry& e, std::int64_t now) {
  c.execute(
      "INSERT INTO scheduled_entries (id, workspace_id, user_id, description, project_id, start_time, end_time, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {e.id, e.workspaceId, e.userId, nullable(e.description), nullable(e.projectId), e.startMs, e.endMs, now});
}

// The owner and created_at stay as inserted; an unmatched id changes no row and raises no error.
void update(Connection& c, const domain::ScheduledEntry& e) {
  c.execute(
      "UPDATE scheduled_entries SET description = ?, project_id = ?, start_time = ?, end_time = ? "
      "WHERE workspace_id = ? AND id = ?",
      {nullable(e.description), nullable(e.projectId), e.startMs, e.endMs, e.workspaceId, e.id});
}

void remove(Connection& c, const std::string& workspaceId, const std::string& id) {
  c.execute("DELETE FROM scheduled_entries WHERE workspace_id = ? AND id = ?", {workspaceId, id});
}

}  // namespace orvella::store::scheduled
