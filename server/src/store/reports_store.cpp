/*
 * Computes the report figures from time entries and planned blocks. For most queries a Scope
 * becomes a day expression and a WHERE condition that fill one parameter vector in text order, and
 * the grouped rows are mapped and sorted in memory. projectDays and tagDays take another path when
 * the whole workspace is asked for: they add up rollup segments in perLocalDay instead of reading
 * entries. forEachEntrySlice delivers the entries themselves, under the same period condition.
 */
#include "store/reports_store.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "store/links_store.hpp"
#include "store/projects_store.hpp"
#include "store/rollups_store.hpp"
#include "store/span_sql.hpp"
#include "store/tags_store.hpp"
#include "store/time_entries_store.hpp"

namespace orvella::store::reports {

namespace {

// Needs at least one span, since it reads front and back; callers return early on an empty list.
// Only the outer bounds are used, so the spans must be in time order. An entry is chosen by its
// start alone: one that starts exactly at the last toMs is out, and one that began before the
// first fromMs is out even if it runs into the period. The alias is pasted into the SQL, so it
// must be a literal from this code.
std::string within(const std::string& alias, const Scope& scope, std::vector<Value>& params) {
  std::string sql = " WHERE " + alias + ".workspace_id = ? AND " + alias + ".start_time >= ? AND " + alias +
                    ".start_time < ?";
  params.emplace_back(scope.workspaceId);
  params.emplace_back(scope.spans.front().fromMs);
  params.emplace_back(scope.spans.back().toMs);
  if (scope.userId) {
    sql += " AND " + alias + ".user_id = ?";
    params.emplace_back(*scope.userId);
  }
  return sql;
}

// The division happens per entry, before the sum: with whole milliseconds, two entries of 1500 ms
// give 1 + 1 = 2 seconds, not 3. Dividing the sum instead would change totals.
const std::string kSeconds = "SUM(CASE WHEN e.end_time IS NULL THEN 0 ELSE " + clampedSpanMs("e.") + " / 1000 END)";

// The groups come back unordered and are put in order here: an ORDER BY made PostgreSQL sort every entry of
// the period by all the group's columns, names included, instead of hashing them (twice the time of a
// month's calendar), while a few hundred groups sort in no time.
template <class T, class Key>
void sortBy(std::vector<T>& rows, Key key) {
  // The keys are std::tie tuples of references into the rows, so a key function must take its row
  // by reference; a copy would leave them dangling.
  std::sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
}

// The whole workspace's time of one rollup kind per local day of the scope, rather than from every entry of
// the period: one row per day, key and billability. `start` makes the row of a key (none: left out).
template <class Row, class Start>
std::vector<Row> perLocalDay(Connection& c, const Scope& scope, char kind, Start start) {
  // Piece i has the local day days[i] and the groups sums[i]. Pieces that share a day number are
  // merged below: 3600 and 1800 seconds of one key on one day become a single row of 5400.
  auto pieces = rollups::localDays(scope.spans);
  auto sums = rollups::segments(c, scope.workspaceId, kind, pieces.bounds);
  // An ordered map, so the rows come out by day, key and billability (false first) and need no
  // sortBy.
  std::map<std::tuple<std::int64_t, std::string, bool>, Row> merged;
  for (std::size_t i = 0; i < sums.size(); ++i)
    for (const auto& [key, sum] : sums[i]) {
      std::tuple<std::int64_t, std::string, bool> at{pieces.days[i], key.dim, key.billable};
      auto it = merged.find(at);
      if (it == merged.end()) {
        // Asked only while the key has no row yet. A key that is turned down is not remembered, so
        // start is asked again if it recurs and must give the same answer.
        std::optional<Row> row = start(pieces.days[i], key);
        if (!row) continue;
        it = merged.emplace(std::move(at), std::move(*row)).first;
      }
      // Sums are added to what start returned, so start must hand over rows with zero seconds and
      // count.
      it->second.seconds += sum.seconds;
      it->second.count += sum.entries;
    }
  std::vector<Row> out;
  out.reserve(merged.size());
  for (auto& [k, row] : merged) out.push_back(std::move(row));
  return out;
}

std::vector<ProjectDay> rolledUpProjectDays(Connection& c, const Scope& scope) {
  std::unordered_map<std::string, domain::Project> projects;
  // The pair builds its key before its value, so p.id is copied before p is moved from.
  for (auto& p : store::projects::list(c, scope.workspaceId)) projects.emplace(p.id, std::move(p));
  return perLocalDay<ProjectDay>(c, scope, 'p', [&](std::int64_t day, const rollups::Key& key) {
    ProjectDay row;
    row.day = day;
    row.billable = key.billable;
    // Time without a project keeps its row with no project id. An id that the list does not hold
    // keeps its row too, but without name and color.
    if (!key.dim.empty()) {
      row.projectId = key.dim;
      if (auto it = projects.find(key.dim); it != projects.end()) {
        row.projectName = it->second.name;
        row.projectColor = it->second.color;
      }
    }
    return std::optional<ProjectDay>(std::move(row));
  });
}

std::vector<TagDay> rolledUpTagDays(Connection& c, const Scope& scope) {
  std::unordered_map<std::string, domain::Tag> tags;
  for (auto& t : store::tags::list(c, scope.workspaceId)) tags.emplace(t.id, std::move(t));
  return perLocalDay<TagDay>(c, scope, 't', [&](std::int64_t day, const rollups::Key& key) -> std::optional<TagDay> {
    auto tag = tags.find(key.dim);
    // Unlike a project, a tag missing from the list loses its sums, which matches the inner join
    // on tags in the per-user query.
    if (tag == tags.end()) return std::nullopt;
    return TagDay{day, key.dim, tag->second.name, tag->second.color, key.billable, 0, 0};
  });
}

}  // namespace

std::vector<ProjectDay> projectDays(Connection& c, const Scope& scope, PerMember perMember) {
  if (scope.spans.empty()) return {};
  // Rollup rows are told apart by day, key and billability but not by member, so a user filter or
  // a split per member has to read the entries.
  if (!scope.userId && perMember == PerMember::no) return rolledUpProjectDays(c, scope);
  std::vector<Value> params;
  // Placeholders bind in text order, so each piece adds its parameters before the next is built.
  auto day = localDaySql("e.start_time", scope.spans, params);
  auto where = within("e", scope, params);
  bool members = perMember == PerMember::yes;
  // Without members an empty text takes the second column, so the indexes below hold for both
  // forms. GROUP BY then leaves out position 2, which is a constant.
  std::string sql = "SELECT " + day + (members ? ", e.user_id" : ", ''") +
                    ", e.project_id, p.name, p.color, e.billable, " + kSeconds +
                    ", COUNT(*) FROM time_entries e LEFT JOIN projects p ON p.id = e.project_id" + where +
                    (members ? " GROUP BY 1, 2, 3, 4, 5, 6" : " GROUP BY 1, 3, 4, 5, 6");
  std::vector<ProjectDay> out;
  for (const auto& r : c.query(sql, params))
    out.push_back({r.integer(0), r.text(1), r.optText(2), r.optText(3), r.optText(4), r.boolean(5), r.integer(6),
                   r.integer(7)});
  // Name and color need no place in the key because they follow from the project id. Rows without
  // a project come first within their day and user, as an empty optional sorts before any value.
  sortBy(out, [](const ProjectDay& g) { return std::tie(g.day, g.userId, g.projectId, g.billable); });
  return out;
}

std::map<std::string, std::int64_t> projectMemberCounts(Connection& c, const std::string& workspaceId,
                                                        std::int64_t fromMs, std::int64_t toMs) {
  // COALESCE gathers entries without a project under one key, so the first column is never null.
  // Three entries by two members on a project count as 2.
  std::map<std::string, std::int64_t> out;
  for (const auto& r : c.query("SELECT COALESCE(project_id, ''), COUNT(DISTINCT user_id) FROM time_entries "
                               "WHERE workspace_id = ? AND start_time >= ? AND start_time < ? GROUP BY 1",
                               {workspaceId, fromMs, toMs}))
    out[r.text(0)] = r.integer(1);
  return out;
}

std::vector<MemberTime> memberTimes(Connection& c, const Scope& scope) {
  if (scope.spans.empty()) return {};
  std::vector<Value> params;
  // Membership is not tested here, unlike in runningTimers: entries of someone who is no longer a
  // member still count.
  auto where = within("e", scope, params);
  std::vector<MemberTime> out;
  for (const auto& r : c.query("SELECT e.user_id, u.name, " + kSeconds + ", COUNT(*) FROM time_entries e "
                               "JOIN users u ON u.id = e.user_id" + where + " GROUP BY e.user_id, u.name",
                               params))
    out.push_back({r.text(0), r.text(1), r.integer(2), r.integer(3)});
  // The user id separates members who share a name.
  sortBy(out, [](const MemberTime& m) { return std::tie(m.name, m.userId); });
  return out;
}

// The tag join repeats an entry once per tag: 3600 seconds with two tags add 3600 to each, so the
// sum over tags (7200) is not the time worked.
std::vector<TagDay> tagDays(Connection& c, const Scope& scope) {
  if (scope.spans.empty()) return {};
  if (!scope.userId) return rolledUpTagDays(c, scope);
  std::vector<Value> params;
  // Must run before within, because the day expression stands first in the SELECT and its
  // placeholders bind first.
  auto day = localDaySql("e.start_time", scope.spans, params);
  auto where = within("e", scope, params);
  std::string sql = "SELECT " + day + ", t.id, t.name, t.color, e.billable, " +
                    kSeconds +
                    ", COUNT(*) FROM time_entries e JOIN time_entry_tags x ON x.entry_id = e.id "
                    "JOIN tags t ON t.id = x.tag_id" +
                    where + " GROUP BY 1, 2, 3, 4, 5";
  std::vector<TagDay> out;
  for (const auto& r : c.query(sql, params))
    out.push_back({r.integer(0), r.text(1), r.text(2), r.text(3), r.boolean(4), r.integer(5), r.integer(6)});
  sortBy(out, [](const TagDay& g) { return std::tie(g.day, g.tagId, g.billable); });
  return out;
}

std::vector<PlannedDay> plannedDays(Connection& c, const Scope& scope) {
  if (scope.spans.empty()) return {};
  std::vector<Value> params;
  auto day = localDaySql("e.start_time", scope.spans, params);
  auto where = within("e", scope, params);
  // Planned blocks have no running state, so the sum goes without the CASE of kSeconds; each block
  // is still cut to whole seconds before adding.
  std::string sql = "SELECT " + day +
                    ", e.project_id, p.name, p.color, SUM(" + clampedSpanMs("e.") + " / 1000), COUNT(*) "
                    "FROM scheduled_entries e LEFT JOIN projects p ON p.id = e.project_id" +
                    where + " GROUP BY 1, 2, 3, 4";
  std::vector<PlannedDay> out;
  for (const auto& r : c.query(sql, params))
    out.push_back({r.integer(0), r.optText(1), r.optText(2), r.optText(3), r.integer(4), r.integer(5)});
  sortBy(out, [](const PlannedDay& g) { return std::tie(g.day, g.projectId); });
  return out;
}

std::vector<RunningTimer> runningTimers(Connection& c, const std::string& workspaceId,
                                        const std::optional<std::string>& userId) {
  std::vector<Value> params{workspaceId};
  // The join on workspace_members drops timers of people who have left the workspace, while the
  // LEFT JOIN keeps timers without a project.
  std::string sql =
      "SELECT e.user_id, u.name, p.name, p.color, e.description, e.start_time FROM time_entries e "
      "JOIN users u ON u.id = e.user_id "
      "JOIN workspace_members m ON m.workspace_id = e.workspace_id AND m.user_id = e.user_id "
      "LEFT JOIN projects p ON p.id = e.project_id WHERE e.workspace_id = ? AND e.end_time IS NULL";
  if (userId) {
    sql += " AND e.user_id = ?";
    params.emplace_back(*userId);
  }
  sql += " ORDER BY e.start_time, e.id";
  std::vector<RunningTimer> out;
  for (const auto& r : c.query(sql, params))
    out.push_back({r.text(0), r.text(1), r.optText(2), r.optText(3), r.optText(4), r.integer(5)});
  return out;
}

// With 250 entries and a slice of 100, fn is called with 100, 100 and 50; with no entries it is
// not called. The vector is reused and cleared after each call, so fn may move entries out but
// must not keep references to them.
void forEachEntrySlice(Connection& c, const Scope& scope, std::size_t slice,
                       const std::function<void(std::vector<domain::TimeEntry>&)>& fn) {
  if (scope.spans.empty() || slice == 0) return;
  // Tags of the whole period, by entry id. The query's order carries over, so each entry gets its
  // tags by name regardless of case.
  std::unordered_map<std::string, std::vector<domain::TagRef>> tags;
  {
    std::vector<Value> params;
    auto where = within("e", scope, params);
    for (const auto& r : c.query("SELECT x.entry_id, t.id, t.name, t.color FROM time_entries e "
                                 "JOIN time_entry_tags x ON x.entry_id = e.id JOIN tags t ON t.id = x.tag_id" +
                                     where + " ORDER BY lower(t.name), t.id",
                                 params))
      tags[r.text(0)].push_back({r.text(1), r.text(2), r.text(3)});
  }
  std::vector<Value> params;
  auto where = within("e", scope, params);
  auto rows = c.query(
      std::string("SELECT ") + entries::kEntryColumns + " FROM time_entries e LEFT JOIN projects p ON p.id = e.project_id" +
          where + " ORDER BY e.start_time DESC, e.id DESC",
      params);
  std::vector<domain::TimeEntry> out;
  out.reserve(std::min(slice, rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    auto e = entries::entryFromRow(r);
    // Moving the list out relies on each entry id coming up only once in rows.
    if (auto it = tags.find(e.id); it != tags.end()) e.tags = std::move(it->second);
    out.push_back(std::move(e));
    // The second condition hands over the last, shorter slice.
    if (out.size() == slice || i + 1 == rows.size()) {
      // Runs on the full slice before fn sees it, so links are attached per slice rather than per
      // entry.
      links::attach(c, out);
      fn(out);
      out.clear();
    }
  }
}

std::vector<Member> members(Connection& c, const std::string& workspaceId) {
  std::vector<Member> out;
  for (const auto& r : c.query("SELECT u.id, u.name, u.email FROM workspace_members m JOIN users u ON u.id = m.user_id "
                               "WHERE m.workspace_id = ? ORDER BY m.joined_at, u.id",
                               {workspaceId}))
    out.push_back({r.text(0), r.text(1), r.text(2)});
  return out;
}

std::string workspaceName(Connection& c, const std::string& workspaceId) {
  auto r = c.queryOne("SELECT name FROM workspaces WHERE id = ?", {workspaceId});
  return r ? r->text(0) : std::string();
}

}  // namespace orvella::store::reports
