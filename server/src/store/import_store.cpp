/*
 * Writes and removes an import's data in batches and keeps the record of the run. Inserts pass
 * through BatchInsert, which gathers values and sends multi-row statements; deletes pass through
 * byIds, which splits the id list in the same batch size. A run is started, touched as the import
 * goes on, and ended; one that falls silent can be claimed for discarding, after which touchRun
 * refuses it. When discarding, delete the entries before the projects and tags, because those are
 * removed only once nothing refers to them.
 */
#include "store/import_store.hpp"

#include <algorithm>

namespace orvella::store::imports {

namespace {

// Rows per statement: a few hundred keep PostgreSQL's round trips and SQLite's calls few, while the
// parameter count stays far below either engine's limit. Full batches share one SQL text, so the
// connection's prepared statement is reused.
constexpr std::size_t kBatchRows = 200;

// Collects rows for one table and sends them as multi-row INSERTs. There is no flush on
// destruction, so the caller must call flush() after the last row or the remainder is lost. The
// number of rows is derived from the number of values, so each row() call must pass exactly
// `columns` values in the order of the head; the compiler checks only that there is at least one.
class BatchInsert {
 public:
  BatchInsert(Connection& c, std::string head, std::size_t columns) : c_(c), head_(std::move(head)), columns_(columns) {
    params_.reserve(kBatchRows * columns_);
  }
  template <class... V>
  void row(V&&... values) {
    static_assert(sizeof...(V) > 0);
    (params_.emplace_back(std::forward<V>(values)), ...);
    // With 7 columns a batch goes out at 200 * 7 = 1400 values. For 450 rows, two batches leave
    // from here and the caller's flush() sends the last 50.
    if (params_.size() >= kBatchRows * columns_) flush();
  }
  void flush() {
    if (params_.empty()) return;
    std::size_t rows = params_.size() / columns_;
    // The conditional yields a string of its own, since one branch returns by value; the const
    // reference keeps it alive until execute is done.
    const std::string& sql = rows == kBatchRows ? fullSql() : sqlFor(rows);
    c_.execute(sql, params_);
    // Clearing keeps the vector's capacity, so the next batch fills it without allocating again.
    params_.clear();
  }

 private:
  // For 2 columns and 2 rows the result is the head followed by " VALUES (?, ?), (?, ?)".
  std::string sqlFor(std::size_t rows) {
    std::string one = "(";
    for (std::size_t i = 0; i < columns_; ++i) one += i ? ", ?" : "?";
    one += ")";
    last_ = head_ + " VALUES ";
    last_.reserve(last_.size() + rows * (one.size() + 2));
    for (std::size_t r = 0; r < rows; ++r) {
      if (r) last_ += ", ";
      last_ += one;
    }
    return last_;
  }
  const std::string& fullSql() {
    // Built when the first full batch is sent, so small imports never pay for the long text.
    if (full_.empty()) full_ = sqlFor(kBatchRows);
    return full_;
  }
  Connection& c_;
  std::string head_;
  std::size_t columns_;
  std::vector<Value> params_;
  std::string full_;
  std::string last_;
};

// "(?, ?, ...)" with n places.
std::string places(std::size_t n) {
  std::string s = "(";
  for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s + ")";
}

// head + "(?, ...)" + tail over the ids, kBatchRows at a time, with the parameters of head before the ids
// and those of tail after them.
void byIds(Connection& c, const std::string& head, const std::string& tail, const std::vector<Value>& before,
           const std::vector<Value>& after, const std::vector<std::string>& ids) {
  // 450 ids give statements with 200, 200 and 50 places. An empty list runs no statement at all,
  // which also avoids an empty "IN ()".
  for (std::size_t i = 0; i < ids.size(); i += kBatchRows) {
    std::size_t n = std::min(kBatchRows, ids.size() - i);
    std::vector<Value> params = before;
    params.insert(params.end(), ids.begin() + static_cast<std::ptrdiff_t>(i),
                  ids.begin() + static_cast<std::ptrdiff_t>(i + n));
    params.insert(params.end(), after.begin(), after.end());
    c.execute(head + places(n) + tail, params);
  }
}

// The statement must select id, name_key and color in this order and take the workspace as its
// single parameter.
std::vector<NamedId> keys(Connection& c, const char* sql, const std::string& workspaceId) {
  std::vector<NamedId> out;
  for (const auto& r : c.query(sql, {workspaceId})) out.push_back({r.text(0), r.text(1), r.text(2)});
  return out;
}

}  // namespace

std::vector<NamedId> projectKeys(Connection& c, const std::string& workspaceId) {
  return keys(c, "SELECT id, name_key, color FROM projects WHERE workspace_id = ?", workspaceId);
}

std::vector<NamedId> tagKeys(Connection& c, const std::string& workspaceId) {
  return keys(c, "SELECT id, name_key, color FROM tags WHERE workspace_id = ?", workspaceId);
}

void insertProjects(Connection& c, const std::string& workspaceId, std::span<const NewName> projects,
                    const std::string& currency, std::int64_t now) {
  BatchInsert rows(c, "INSERT INTO projects (id, workspace_id, name, name_key, color, currency, created_at)", 7);
  for (const auto& p : projects) rows.row(p.id, workspaceId, p.name, p.nameKey, p.color, currency, now);
  rows.flush();
}

void insertTags(Connection& c, const std::string& workspaceId, std::span<const NewName> tags, std::int64_t now) {
  BatchInsert rows(c, "INSERT INTO tags (id, workspace_id, name, name_key, color, created_at)", 6);
  for (const auto& t : tags) rows.row(t.id, workspaceId, t.name, t.nameKey, t.color, now);
  rows.flush();
}

void insertEntries(Connection& c, std::span<const domain::TimeEntry> entries, std::int64_t now) {
  // Entries are flushed before the tag and link batches begin, so the rows that carry an entry_id
  // come after the entry they name. Each table has its own BatchInsert because head and column
  // count are fixed per instance.
  BatchInsert rows(c,
                   "INSERT INTO time_entries (id, workspace_id, user_id, description, project_id, billable, start_time, "
                   "end_time, created_at, updated_at)",
                   10);
  for (const auto& e : entries)
    rows.row(e.id, e.workspaceId, e.userId, nullable(e.description), nullable(e.projectId), boolean(e.billable),
             e.startMs, nullable(e.endMs), now, now);
  rows.flush();

  BatchInsert tags(c, "INSERT INTO time_entry_tags (entry_id, tag_id)", 2);
  for (const auto& e : entries)
    for (const auto& t : e.tags) tags.row(e.id, t.id);
  tags.flush();

  BatchInsert links(c,
                    "INSERT INTO time_entry_links (id, entry_id, instance_id, integration_id, link_type, "
                    "external_issue_id, external_issue_key, external_issue_title, external_issue_url, "
                    "external_project_name, activity_id, pushed_at, push_error, created_at)",
                    14);
  for (const auto& e : entries)
    for (const auto& l : e.links)
      links.row(l.id, e.id, nullable(l.instanceId), l.integrationId, l.linkType, l.externalIssueId, l.externalIssueKey,
                nullable(l.externalIssueTitle), l.externalIssueUrl, nullable(l.externalProjectName),
                nullable(l.activityId), nullable(l.pushedAtMs), nullable(l.pushError), now);
  links.flush();
}

// Start and last touch share the same time, so a fresh run does not count as silent until the
// caller's threshold passes `now`.
void startRun(Connection& c, const Run& run, std::int64_t now) {
  c.execute("INSERT INTO import_runs (id, workspace_id, user_id, entries, projects, tags, started_at, touched_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {run.id, run.workspaceId, run.userId, run.entries, run.projects, run.tags, now, now});
}

// The discarding condition and the update are one statement, so the changed-row count itself tells
// whether the run may go on.
bool touchRun(Connection& c, const std::string& id, std::int64_t now) {
  return c.execute("UPDATE import_runs SET touched_at = ? WHERE id = ? AND discarding = 0", {now, id}) == 1;
}

void endRun(Connection& c, const std::string& id) { c.execute("DELETE FROM import_runs WHERE id = ?", {id}); }

std::vector<std::string> silentRuns(Connection& c, std::int64_t silentSince) {
  std::vector<std::string> out;
  for (const auto& r : c.query("SELECT id FROM import_runs WHERE touched_at < ? ORDER BY started_at", {silentSince}))
    out.push_back(r.text(0));
  return out;
}

// Claiming also sets touched_at, so a second claim with the same threshold finds nothing: with
// silentSince 1000 and touched_at 900, a claim at 5000 stores 5000, which is no longer below 1000.
// The discarding flag is not tested, so a discard that stopped halfway can be claimed again once
// it has been silent long enough.
std::optional<Run> claimRun(Connection& c, const std::string& id, std::int64_t silentSince, std::int64_t now) {
  // The import's own transactions touch the run first, so on PostgreSQL this waits for one in flight and
  // then sees it touched.
  if (c.execute("UPDATE import_runs SET discarding = 1, touched_at = ? WHERE id = ? AND touched_at < ?",
                {now, id, silentSince}) != 1)
    return std::nullopt;
  auto r = c.queryOne("SELECT id, workspace_id, user_id, entries, projects, tags FROM import_runs WHERE id = ?", {id});
  if (!r) return std::nullopt;
  return Run{r->text(0), r->text(1), r->text(2), r->integer(3), r->integer(4), r->integer(5)};
}

void deleteEntries(Connection& c, const std::vector<std::string>& ids) {
  byIds(c, "DELETE FROM time_entries WHERE id IN ", "", {}, {}, ids);
}

// Planned blocks, rates and goals are read once per statement for the workspace (few rows, no index by
// project or tag); entries through their index by project or tag.
void deleteUnusedProjects(Connection& c, const std::string& workspaceId, const std::vector<std::string>& ids) {
  // The workspace is bound once before the ids and once for each of the three subqueries after
  // them. Those subqueries leave out NULLs because a single NULL in a NOT IN list keeps the
  // condition from ever being true, and no project would be deleted.
  byIds(c, "DELETE FROM projects WHERE workspace_id = ? AND id IN ",
        " AND NOT EXISTS (SELECT 1 FROM time_entries e WHERE e.project_id = projects.id)"
        " AND id NOT IN (SELECT project_id FROM scheduled_entries WHERE workspace_id = ? AND project_id IS NOT NULL)"
        " AND id NOT IN (SELECT project_id FROM rates WHERE workspace_id = ? AND project_id IS NOT NULL)"
        " AND id NOT IN (SELECT project_id FROM goals WHERE workspace_id = ? AND project_id IS NOT NULL)",
        {workspaceId}, {workspaceId, workspaceId, workspaceId}, ids);
}

void deleteUnusedTags(Connection& c, const std::string& workspaceId, const std::vector<std::string>& ids) {
  // Same scheme as for projects, but with two workspace-bound subqueries, hence two values after
  // the ids.
  byIds(c, "DELETE FROM tags WHERE workspace_id = ? AND id IN ",
        " AND NOT EXISTS (SELECT 1 FROM time_entry_tags x WHERE x.tag_id = tags.id)"
        " AND id NOT IN (SELECT tag_id FROM rates WHERE workspace_id = ? AND tag_id IS NOT NULL)"
        " AND id NOT IN (SELECT tag_id FROM goals WHERE workspace_id = ? AND tag_id IS NOT NULL)",
        {workspaceId}, {workspaceId, workspaceId}, ids);
}

}  // namespace orvella::store::imports
