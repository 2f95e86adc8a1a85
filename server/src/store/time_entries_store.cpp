/*
 * Turns time_entries rows into domain entries and back: single lookups, a filtered page, totals
 * per day, suggestions and the writes. The lookups and the page share one column list and one row
 * mapper, then fetch tags and links in separate queries, so an entry stays one row however many
 * tags it has. Statements are assembled from fragments with positional marks, and each fragment's
 * values must be pushed in the order its marks appear in the final text. Tags are not part of
 * insert or update; they are written through replaceTags.
 */
#include "store/time_entries_store.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "store/links_store.hpp"
#include "store/span_sql.hpp"

namespace orvella::store::entries {

// entryFromRow reads these eleven columns by position, 0 to 10. page appends its own columns at 11
// and 12, so a column added here shifts those indexes as well.
const char* const kEntryColumns =
    "e.id, e.workspace_id, e.user_id, e.description, e.project_id, e.billable, e.start_time, e.end_time, "
    "p.name, p.color, p.client_id";

domain::TimeEntry entryFromRow(const Row& r) {
  domain::TimeEntry e;
  e.id = r.text(0);
  e.workspaceId = r.text(1);
  e.userId = r.text(2);
  e.description = r.optText(3);
  e.projectId = r.optText(4);
  e.billable = r.boolean(5);
  e.startMs = r.integer(6);
  e.endMs = r.optInteger(7);
  // The project columns come from a LEFT JOIN. When no project row matched, the name is NULL and
  // `project` stays unset, though projectId keeps its value.
  if (e.projectId && !r.isNull(8)) e.project = domain::ProjectRef{*e.projectId, r.text(8), r.text(9), r.optText(10)};
  return e;
}

namespace {

const std::string kSelect = std::string("SELECT ") + kEntryColumns +
                            " FROM time_entries e LEFT JOIN projects p ON p.id = e.project_id ";

// placeholders(3) gives "?, ?, ?". Zero gives an empty string, so both callers return early rather
// than send an empty IN list.
std::string placeholders(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s;
}

// Tags of many entries in one round trip.
void attachTags(Connection& c, std::vector<domain::TimeEntry>& list) {
  if (list.empty()) return;
  std::vector<Value> ids;
  // The map points into `list`, so the list must not grow or be reordered while the rows are being
  // matched.
  std::map<std::string, domain::TimeEntry*> byId;
  for (auto& e : list) {
    ids.emplace_back(e.id);
    byId[e.id] = &e;
  }
  auto rows = c.query("SELECT x.entry_id, t.id, t.name, t.color FROM time_entry_tags x JOIN tags t ON t.id = x.tag_id "
                      "WHERE x.entry_id IN (" + placeholders(ids.size()) + ")",
                      ids);
  for (const auto& r : rows)
    if (auto it = byId.find(r.text(0)); it != byId.end()) it->second->tags.push_back({r.text(1), r.text(2), r.text(3)});
  // An entry has a handful of tags: ordering them here is cheaper than a sort of the whole result in SQL.
  auto key = [](const std::string& name) {
    std::string k(name);
    for (auto& ch : k) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return k;
  };
  for (auto& e : list)
    if (e.tags.size() > 1)
      std::sort(e.tags.begin(), e.tags.end(), [&](const auto& a, const auto& b) {
        // Names that differ only in case, such as "Dev" and "dev", tie on the folded key and fall
        // back to the id, which keeps the order the same on each read.
        auto ka = key(a.name), kb = key(b.name);
        return ka != kb ? ka < kb : a.id < b.id;
      });
}

// Appends one value per mark, in text order. If the statement has marks before this clause, their
// values must already be in `params`; those for marks after it are pushed once this returns.
std::string where(const domain::EntryFilter& f, std::vector<Value>& params) {
  std::string w = "WHERE e.workspace_id = ?";
  params.emplace_back(f.workspaceId);
  if (f.userId) {
    w += " AND e.user_id = ?";
    params.emplace_back(*f.userId);
  }
  // Both bounds are inclusive and look at the start alone: an entry that began before fromMs and
  // ran into the range is left out.
  if (f.fromMs) {
    w += " AND e.start_time >= ?";
    params.emplace_back(*f.fromMs);
  }
  if (f.toMs) {
    w += " AND e.start_time <= ?";
    params.emplace_back(*f.toMs);
  }
  if (f.projectId) {
    w += " AND e.project_id = ?";
    params.emplace_back(*f.projectId);
  }
  if (f.tagId) {
    w += " AND EXISTS (SELECT 1 FROM time_entry_tags x WHERE x.entry_id = e.id AND x.tag_id = ?)";
    params.emplace_back(*f.tagId);
  }
  return w;
}

// SQLite has one writer at a time, which already serialises every write transaction.
std::string lockClause(Connection& c, Lock lock) {
  // "OF e" locks the entry's row only. PostgreSQL refuses FOR UPDATE on the nullable side of an
  // outer join, which is where the project stands.
  return lock == Lock::forUpdate && c.engine() == Engine::postgres ? " FOR UPDATE OF e" : "";
}

}  // namespace

std::optional<domain::TimeEntry> byId(Connection& c, const std::string& id, Lock lock) {
  auto r = c.queryOne(kSelect + "WHERE e.id = ?" + lockClause(c, lock), {id});
  if (!r) return std::nullopt;
  // The attach helpers work on lists, so the single entry travels in a vector of one and is moved
  // out at the end.
  std::vector<domain::TimeEntry> one{entryFromRow(*r)};
  attachTags(c, one);
  links::attach(c, one);
  return std::move(one.front());
}

// Not limited to a workspace: the conditions are the user and a missing end time, which is what
// marks an entry as running.
std::optional<domain::TimeEntry> runningOf(Connection& c, const std::string& userId, Lock lock) {
  // Under a lock PostgreSQL re-checks the condition once a concurrent stop commits: the loser finds nothing.
  auto r = c.queryOne(kSelect + "WHERE e.user_id = ? AND e.end_time IS NULL" + lockClause(c, lock), {userId});
  if (!r) return std::nullopt;
  std::vector<domain::TimeEntry> one{entryFromRow(*r)};
  attachTags(c, one);
  links::attach(c, one);
  return std::move(one.front());
}

void insert(Connection& c, const domain::TimeEntry& e, std::int64_t now) {
  c.execute(
      "INSERT INTO time_entries (id, workspace_id, user_id, description, project_id, billable, start_time, end_time, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {e.id, e.workspaceId, e.userId, nullable(e.description), nullable(e.projectId), boolean(e.billable), e.startMs,
       nullable(e.endMs), now, now});
}

// Writes back all the editable columns, end_time included, so `e` should come from a read under
// Lock::forUpdate in the same transaction. A copy read before a concurrent stop has no end and
// would set the finished entry running again.
void update(Connection& c, const domain::TimeEntry& e, std::int64_t now) {
  c.execute(
      "UPDATE time_entries SET description = ?, project_id = ?, billable = ?, start_time = ?, end_time = ?, "
      "updated_at = ? WHERE id = ?",
      {nullable(e.description), nullable(e.projectId), boolean(e.billable), e.startMs, nullable(e.endMs), now, e.id});
}

bool finish(Connection& c, const std::string& id, std::int64_t endMs, std::int64_t now) {
  // The NULL test makes a stop take effect once: a second call matches no row, returns false and
  // leaves the first end in place.
  return c.execute("UPDATE time_entries SET end_time = ?, updated_at = ? WHERE id = ? AND end_time IS NULL",
                   {endMs, now, id}) == 1;
}

void remove(Connection& c, const std::string& id) { c.execute("DELETE FROM time_entries WHERE id = ?", {id}); }

// Replaces the whole set, so an empty list clears the tags and a repeated id is inserted once. Run
// it in a transaction, or a failing insert leaves the entry with only part of its tags.
void replaceTags(Connection& c, const std::string& entryId, const std::vector<std::string>& tagIds) {
  c.execute("DELETE FROM time_entry_tags WHERE entry_id = ?", {entryId});
  std::set<std::string> seen;
  for (const auto& t : tagIds)
    if (seen.insert(t).second) c.execute("INSERT INTO time_entry_tags (entry_id, tag_id) VALUES (?, ?)", {entryId, t});
}

namespace {

// Unfiltered totals come from the per-member counters the triggers keep; counting a team's million
// entries on every page would cost more than the page itself.
bool countedByTriggers(const domain::EntryFilter& f) { return !f.fromMs && !f.toMs && !f.projectId && !f.tagId; }

std::string countersSql(const domain::EntryFilter& f, std::vector<Value>& params) {
  // SUM over no rows is NULL; COALESCE makes that a total of 0.
  std::string sql = "SELECT COALESCE(SUM(entries), 0) FROM time_entry_counts WHERE workspace_id = ?";
  params.emplace_back(f.workspaceId);
  if (f.userId) {
    sql += " AND user_id = ?";
    params.emplace_back(*f.userId);
  }
  return sql;
}

std::int64_t count(Connection& c, const domain::EntryFilter& f) {
  std::vector<Value> params;
  auto r = countedByTriggers(f) ? c.queryOne(countersSql(f, params), params)
                                : c.queryOne("SELECT COUNT(*) FROM time_entries e " + where(f, params), params);
  return r ? r->integer(0) : 0;
}

}  // namespace

domain::EntryPage page(Connection& c, const domain::EntryFilter& f) {
  std::vector<Value> params;
  // Few entries carry links. Whether one does is a probe of an index beside the row already in hand, which
  // spares the page a search for links under all of its ids when none has any.
  std::string sql = std::string("SELECT ") + kEntryColumns +
                    ", CASE WHEN EXISTS (SELECT 1 FROM time_entry_links l WHERE l.entry_id = e.id) THEN 1 ELSE 0 END";
  // A total the counters hold rides along on every row (the engines sum it once per statement), which
  // saves the page a round trip.
  bool counted = countedByTriggers(f);
  // Must come before where(), because these marks stand in the select list. With a user filter the
  // values run workspace, user, workspace, user, limit, offset.
  if (counted) sql += ", (" + countersSql(f, params) + ")";
  // Ordering by id after the start gives entries with equal starts a fixed order, so they do not
  // swap places between pages.
  sql += " FROM time_entries e LEFT JOIN projects p ON p.id = e.project_id " + where(f, params) +
         " ORDER BY e.start_time DESC, e.id DESC LIMIT ? OFFSET ?";
  params.emplace_back(f.limit);
  params.emplace_back(f.offset);
  domain::EntryPage out;
  bool linked = false;
  auto rows = c.query(sql, params);
  for (const auto& r : rows) {
    out.entries.push_back(entryFromRow(r));
    // Column 11 is the link flag, the first one after kEntryColumns. Column 12 exists only when
    // `counted` is true.
    linked = linked || r.boolean(11);
  }
  // A page past the last entry has no row to carry the total, so it is then counted by a query of
  // its own, as it is for filters the counters cannot answer.
  out.total = counted && !rows.empty() ? rows.front().integer(12) : count(c, f);
  attachTags(c, out.entries);
  if (linked) links::attach(c, out.entries);
  return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> dailyTotals(Connection& c, const std::string& workspaceId,
                                                               const std::optional<std::string>& userId,
                                                               const std::vector<domain::TimeZone::OffsetSpan>& spans) {
  if (spans.empty()) return {};
  // One grouped query: within each stretch of constant UTC offset a local day is plain integer arithmetic.
  std::vector<Value> params;
  // The day expression opens the statement, so its values go into `params` before the workspace
  // id. Grouping by the alias means the expression, and so its values, appear just once.
  auto day = localDaySql("start_time", spans, params);
  // Whole seconds and the leftover milliseconds are summed apart: the same floor of the millisecond sum,
  // without summing milliseconds, which long entries can overflow.
  auto span = clampedSpanMs("");
  // Spans of 1500 and 2700 ms give 1 + 2 whole seconds, and the leftovers 500 + 700 = 1200 add 1
  // more: 4, the same as 4200 / 1000.
  std::string sql = "SELECT " + day + " AS day, SUM(" + span + " / 1000) + SUM(" + span +
                    " % 1000) / 1000 FROM time_entries "
                    "WHERE workspace_id = ? AND start_time >= ? AND start_time < ? AND end_time IS NOT NULL";
  params.emplace_back(workspaceId);
  // The range runs from the first span's start up to, but not including, the last span's end, so
  // the spans must be in time order.
  params.emplace_back(spans.front().fromMs);
  params.emplace_back(spans.back().toMs);
  if (userId) {
    sql += " AND user_id = ?";
    params.emplace_back(*userId);
  }
  sql += " GROUP BY day ORDER BY day";
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& r : c.query(sql, params)) out.emplace_back(r.integer(0), r.integer(1));
  return out;
}

std::vector<domain::EntrySuggestion> suggestions(Connection& c, const std::string& workspaceId,
                                                 const std::string& userId, const std::string& query, int limit) {
  // Recent entries first; combinations repeat, so read a bounded window and keep the first of each.
  std::vector<Value> params{workspaceId, userId};
  std::string sql =
      "SELECT e.id, e.description, e.project_id FROM time_entries e WHERE e.workspace_id = ? AND e.user_id = ? "
      "AND e.description IS NOT NULL AND e.description <> ''";
  if (!query.empty()) {
    std::string pattern;
    for (char ch : query) {
      // A typed wildcard has to match itself: "50%" becomes "50\%". Lowercasing afterwards leaves
      // the added backslashes alone.
      if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
      pattern += ch;
    }
    sql += " AND lower(e.description) LIKE ? ESCAPE '\\'";
    std::string lowered;
    for (char ch : pattern) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    params.emplace_back("%" + lowered + "%");
  }
  // The window is fixed whatever `limit` is: a combination used only before the latest 500
  // described entries is not suggested.
  sql += " ORDER BY e.start_time DESC LIMIT 500";
  auto rows = c.query(sql, params);
  std::vector<domain::TimeEntry> recent;
  for (const auto& r : rows) {
    domain::TimeEntry e;
    e.id = r.text(0);
    e.description = r.text(1);
    e.projectId = r.optText(2);
    recent.push_back(std::move(e));
  }
  attachTags(c, recent);
  std::vector<domain::EntrySuggestion> out;
  std::set<std::string> seen;
  for (auto& e : recent) {
    std::vector<std::string> tagIds;
    for (auto& t : e.tags) tagIds.push_back(t.id);
    std::set<std::string> sortedTags(tagIds.begin(), tagIds.end());
    // The separators keep description "ab" with project "c" from giving the same key as "a" with
    // "bc". The tag ids come from a set, so their order in the entry does not matter.
    std::string key = *e.description + '\x1f' + e.projectId.value_or("") + '\x1f';
    for (auto& t : sortedTags) key += t + ',';
    // Rows arrive newest first, so the copy that is kept is the latest use and sets the
    // suggestion's place in the list.
    if (!seen.insert(key).second) continue;
    out.push_back({*e.description, e.projectId, std::move(tagIds)});
    if (static_cast<int>(out.size()) >= limit) break;
  }
  return out;
}

bool projectInWorkspace(Connection& c, const std::string& workspaceId, const std::string& projectId) {
  return c.queryOne("SELECT 1 FROM projects WHERE id = ? AND workspace_id = ?", {projectId, workspaceId}).has_value();
}

std::size_t tagsInWorkspace(Connection& c, const std::string& workspaceId, const std::vector<std::string>& tagIds) {
  // Duplicates are dropped first: for {a, a, b}, all in the workspace, the result is 2. Compare it
  // with the number of distinct ids, not with tagIds.size().
  std::set<std::string> unique(tagIds.begin(), tagIds.end());
  if (unique.empty()) return 0;
  std::vector<Value> params{workspaceId};
  for (auto& t : unique) params.emplace_back(t);
  auto r = c.queryOne("SELECT COUNT(*) FROM tags WHERE workspace_id = ? AND id IN (" + placeholders(unique.size()) + ")",
                      params);
  return r ? static_cast<std::size_t>(r->integer(0)) : 0;
}

}  // namespace orvella::store::entries
