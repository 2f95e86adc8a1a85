#include "store/import_store.hpp"

#include <algorithm>

namespace orvella::store::imports {

namespace {

// Rows per statement: a few hundred keep PostgreSQL's round trips and SQLite's calls few, while the
// parameter count stays far below either engine's limit. Full batches share one SQL text, so the
// connection's prepared statement is reused.
constexpr std::size_t kBatchRows = 200;

class BatchInsert {
 public:
  BatchInsert(Connection& c, std::string head, std::size_t columns) : c_(c), head_(std::move(head)), columns_(columns) {
    params_.reserve(kBatchRows * columns_);
  }
  template <class... V>
  void row(V&&... values) {
    static_assert(sizeof...(V) > 0);
    (params_.emplace_back(std::forward<V>(values)), ...);
    if (params_.size() >= kBatchRows * columns_) flush();
  }
  void flush() {
    if (params_.empty()) return;
    std::size_t rows = params_.size() / columns_;
    const std::string& sql = rows == kBatchRows ? fullSql() : sqlFor(rows);
    c_.execute(sql, params_);
    params_.clear();
  }

 private:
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

std::vector<NamedId> keys(Connection& c, const char* sql, const std::string& workspaceId) {
  std::vector<NamedId> out;
  for (const auto& r : c.query(sql, {workspaceId})) out.push_back({r.text(0), r.text(1)});
  return out;
}

}  // namespace

std::vector<NamedId> projectKeys(Connection& c, const std::string& workspaceId) {
  return keys(c, "SELECT id, name_key FROM projects WHERE workspace_id = ?", workspaceId);
}

std::vector<NamedId> tagKeys(Connection& c, const std::string& workspaceId) {
  return keys(c, "SELECT id, name_key FROM tags WHERE workspace_id = ?", workspaceId);
}

void insertProjects(Connection& c, const std::string& workspaceId, const std::vector<NewName>& projects,
                    const std::string& color, const std::string& currency, std::int64_t now) {
  BatchInsert rows(c, "INSERT INTO projects (id, workspace_id, name, name_key, color, currency, created_at)", 7);
  for (const auto& p : projects) rows.row(p.id, workspaceId, p.name, p.nameKey, color, currency, now);
  rows.flush();
}

void insertTags(Connection& c, const std::string& workspaceId, const std::vector<NewName>& tags,
                const std::string& color, std::int64_t now) {
  BatchInsert rows(c, "INSERT INTO tags (id, workspace_id, name, name_key, color, created_at)", 6);
  for (const auto& t : tags) rows.row(t.id, workspaceId, t.name, t.nameKey, color, now);
  rows.flush();
}

void insertEntries(Connection& c, const std::vector<domain::TimeEntry>& entries, std::int64_t now) {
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

}  // namespace orvella::store::imports
