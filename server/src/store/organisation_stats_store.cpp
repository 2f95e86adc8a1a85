/*
 * Builds aggregate queries over time entries and turns their rows into totals per tag, project and
 * rate period. Placeholders are positional, so each function appends to params in the order the
 * question marks appear in the final text; userFilter and periodOf extend the SQL and params
 * together and must be called in that order too. Rated tag time has two sources:
 * rolledUpRatedTagTime reads precomputed sums and returns nullopt when they cannot answer, while
 * billableRatedTagTime reads the entries themselves.
 */
#include "store/organisation_stats_store.hpp"

#include <map>
#include <tuple>

#include <algorithm>
#include <charconv>

#include "store/rollups_store.hpp"
#include "store/span_sql.hpp"

namespace orvella::store::organisation_stats {

namespace {

// A tag set travels as bit masks of up to 62 tags each, so every sum of distinct bits fits a signed BIGINT.
constexpr std::size_t kTagsPerMask = 62;

// Returns conditions that each begin with AND, so the caller's query needs a WHERE clause already
// and must name time_entries e. An empty scope adds nothing.
std::string userFilter(const Scope& scope, std::vector<Value>& params) {
  std::string sql;
  if (scope.userId) {
    params.emplace_back(*scope.userId);
    sql += " AND e.user_id = ?";
  }
  if (scope.fromMs) {
    params.emplace_back(*scope.fromMs);
    sql += " AND e.start_time >= ?";
  }
  if (scope.toMs) {
    params.emplace_back(*scope.toMs);
    sql += " AND e.start_time < ?";
  }
  // Binds the ids while it writes their placeholders: three ids give "?, ?, ?". An empty list
  // would leave IN () behind, hence the checks before each call.
  auto anyOf = [&](const std::vector<std::string>& ids) {
    std::string list;
    for (const auto& id : ids) {
      list += list.empty() ? "?" : ", ?";
      params.emplace_back(id);
    }
    return list;
  };
  const auto& f = scope.filter;
  if (!f.clientIds.empty())
    sql += " AND e.project_id IN (SELECT cp.id FROM projects cp WHERE cp.client_id IN (" + anyOf(f.clientIds) + "))";
  if (!f.projectIds.empty()) sql += " AND e.project_id IN (" + anyOf(f.projectIds) + ")";
  // EXISTS rather than a join: an entry that carries two of the wanted tags still yields one row,
  // so its seconds are not summed twice.
  if (!f.tagIds.empty())
    sql += " AND EXISTS (SELECT 1 FROM time_entry_tags ft WHERE ft.entry_id = e.id AND ft.tag_id IN (" +
           anyOf(f.tagIds) + "))";
  return sql;
}

// The index of the last period start at or before `column`, -1 before the first.
std::string periodOf(const std::string& column, const std::vector<std::int64_t>& starts, std::vector<Value>& params) {
  // A CASE without any WHEN is not valid SQL, so no periods means the constant -1.
  if (starts.empty()) return "-1";
  std::string sql = "CASE";
  // Runs from the latest start down because CASE takes the first branch that holds. With starts
  // 100 and 200, a time of 250 meets >= 200 and gives 1, 150 gives 0 and 50 gives -1.
  for (std::size_t i = starts.size(); i-- > 0;) {
    sql += " WHEN " + column + " >= ? THEN " + std::to_string(i);
    params.emplace_back(starts[i]);
  }
  return sql + " ELSE -1 END";
}

}  // namespace

// An entry with two tags counts in full under both, so the totals of different tags must not be
// added up as worked time. Tags without a matching entry are absent from the map.
std::map<std::string, DurationTotals> tagDurations(Connection& c, const Scope& scope, std::int64_t monthFromMs,
                                                   std::int64_t monthToMs) {
  // The month bounds appear twice because two of the sums test them, and they come before the
  // workspace since the SELECT list precedes WHERE.
  std::vector<Value> params{monthFromMs, monthToMs, monthFromMs, monthToMs, scope.workspaceId};
  // The division happens inside the SUM, per entry: two spans of 1500 ms add up to 2 seconds, not
  // 3.
  auto seconds = "(" + clampedSpanMs("e.") + " / 1000)";
  std::string sql =
      "SELECT x.tag_id, SUM(" + seconds + "), "
      "SUM(CASE WHEN e.start_time >= ? AND e.start_time < ? THEN " + seconds + " ELSE 0 END), "
      "SUM(CASE WHEN e.billable = 1 THEN " + seconds + " ELSE 0 END), "
      "SUM(CASE WHEN e.billable = 1 AND e.start_time >= ? AND e.start_time < ? THEN " + seconds + " ELSE 0 END) "
      "FROM time_entries e JOIN time_entry_tags x ON x.entry_id = e.id "
      "JOIN tags t ON t.id = x.tag_id AND t.workspace_id = e.workspace_id "
      "WHERE e.workspace_id = ? AND e.end_time IS NOT NULL";
  sql += userFilter(scope, params);
  sql += " GROUP BY x.tag_id";
  std::map<std::string, DurationTotals> out;
  for (const auto& r : c.query(sql, params))
    out[r.text(0)] = DurationTotals{r.integer(1), r.integer(2), r.integer(3), r.integer(4)};
  return out;
}

std::vector<ProjectTimeGroup> projectTime(Connection& c, const Scope& scope, std::int64_t monthFromMs,
                                          std::int64_t monthToMs, const std::vector<std::int64_t>& periodStarts) {
  std::vector<Value> params{monthFromMs, monthToMs};
  std::string sql =
      "SELECT e.project_id, e.billable, CASE WHEN e.start_time >= ? AND e.start_time < ? THEN 1 ELSE 0 END, ";
  sql += periodOf("e.start_time", periodStarts, params);
  sql +=
      ", SUM(" + clampedSpanMs("e.") + " / 1000) FROM time_entries e "
      "WHERE e.workspace_id = ? AND e.project_id IS NOT NULL AND e.end_time IS NOT NULL";
  params.emplace_back(scope.workspaceId);
  sql += userFilter(scope, params);
  // Grouping by column position avoids repeating the CASE expressions, whose placeholders would
  // have to be bound again and which PostgreSQL would not recognise as the same expressions under
  // new parameter numbers.
  sql += " GROUP BY 1, 2, 3, 4";

  std::vector<ProjectTimeGroup> out;
  for (const auto& r : c.query(sql, params))
    out.push_back({r.text(0), r.boolean(1), r.boolean(2), static_cast<int>(r.integer(3)), r.integer(4)});
  return out;
}

std::vector<BillableGroup> billableTime(Connection& c, const Scope& scope, const std::vector<std::int64_t>& periodStarts) {
  // Without periods nothing can be earned, and front() below needs at least one start.
  if (periodStarts.empty()) return {};
  std::vector<Value> params;
  std::string sql = "SELECT e.project_id, " + periodOf("e.start_time", periodStarts, params);
  sql += ", SUM(" + clampedSpanMs("e.") + " / 1000) FROM time_entries e "
         "WHERE e.workspace_id = ? AND e.end_time IS NOT NULL AND e.billable = 1 AND e.start_time >= ?";
  params.emplace_back(scope.workspaceId);
  // Entries before the first start are cut here, so the period of a returned row is 0 or higher.
  params.emplace_back(periodStarts.front());
  sql += userFilter(scope, params);
  sql += " GROUP BY 1, 2";
  std::vector<BillableGroup> out;
  for (const auto& r : c.query(sql, params)) out.push_back({r.optText(0), static_cast<int>(r.integer(1)), r.integer(2)});
  return out;
}

// The inner query makes one row per entry with a bit mask of its rated tags; the outer one sums
// the seconds of entries that share project, period and masks. With rated tags A, B and C, an
// entry carrying A and C gets mask 1 + 4 = 5.
std::vector<RatedTagGroup> billableRatedTagTime(Connection& c, const Scope& scope,
                                                const std::vector<std::int64_t>& periodStarts,
                                                const std::vector<std::string>& ratedTags) {
  if (periodStarts.empty() || ratedTags.empty()) return {};
  std::vector<Value> params;
  std::string sql = "SELECT w.project_id, " + periodOf("w.start_time", periodStarts, params);
  // Rounds up: 62 tags need one mask, 63 need two.
  std::size_t masks = (ratedTags.size() + kTagsPerMask - 1) / kTagsPerMask;
  for (std::size_t m = 0; m < masks; ++m) sql += ", w.mask" + std::to_string(m);
  sql += ", SUM(w.seconds) FROM (SELECT e.project_id AS project_id, e.start_time AS start_time, " +
         clampedSpanMs("e.") + " / 1000 AS seconds";
  // Per entry, which rated tags it carries: each (entry, tag) pair is unique, so summing bits is OR-ing them.
  for (std::size_t m = 0; m < masks; ++m) {
    sql += ", SUM(CASE x.tag_id";
    for (std::size_t b = 0; b < kTagsPerMask && m * kTagsPerMask + b < ratedTags.size(); ++b) {
      sql += " WHEN ? THEN " + std::to_string(std::int64_t{1} << b);
      params.emplace_back(ratedTags[m * kTagsPerMask + b]);
    }
    sql += " ELSE 0 END) AS mask" + std::to_string(m);
  }
  sql += " FROM time_entry_tags x JOIN time_entries e ON e.id = x.entry_id WHERE x.tag_id IN (";
  // The tag ids are bound a second time, after those of the mask columns. This condition keeps out
  // entries without a rated tag.
  for (std::size_t i = 0; i < ratedTags.size(); ++i) {
    sql += i ? ", ?" : "?";
    params.emplace_back(ratedTags[i]);
  }
  sql +=
      ") AND e.workspace_id = ? AND e.project_id IS NOT NULL AND e.end_time IS NOT NULL AND e.billable = 1"
      " AND e.start_time >= ?";
  params.emplace_back(scope.workspaceId);
  params.emplace_back(periodStarts.front());
  sql += userFilter(scope, params);
  // Grouping by entry folds the joined tag rows back into one, so the outer SUM counts its seconds
  // once however many tags it has.
  sql += " GROUP BY e.id, e.project_id, e.start_time, e.end_time) w GROUP BY 1, 2";
  // Masks start at the third output column in SQL, counted from 1, but at index 2 when the row is
  // read below.
  for (std::size_t m = 0; m < masks; ++m) sql += ", " + std::to_string(3 + m);

  std::vector<RatedTagGroup> out;
  for (const auto& r : c.query(sql, params)) {
    RatedTagGroup g;
    g.projectId = r.text(0);
    g.period = static_cast<int>(r.integer(1));
    for (std::size_t m = 0; m < masks; ++m) {
      auto bits = static_cast<std::uint64_t>(r.integer(2 + m));
      // Maps each set bit back to its tag by the same index used to write it: bit 0 of the second
      // mask is ratedTags[62].
      for (std::size_t b = 0; b < kTagsPerMask && m * kTagsPerMask + b < ratedTags.size(); ++b)
        if (bits & (std::uint64_t{1} << b)) g.tagIds.push_back(ratedTags[m * kTagsPerMask + b]);
    }
    g.seconds = r.integer(2 + masks);
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace orvella::store::organisation_stats

namespace orvella::store::organisation_stats {

std::optional<std::vector<RatedTagGroup>> rolledUpRatedTagTime(Connection& c, const std::string& workspaceId,
                                                               const std::vector<std::int64_t>& periodStarts,
                                                               const std::vector<std::string>& ratedTags,
                                                               std::int64_t fromMs, std::int64_t toMs) {
  if (periodStarts.empty() || ratedTags.empty()) return std::vector<RatedTagGroup>{};
  auto bits = rollups::ratedTags(c, workspaceId);
  // A single tag without a bit makes the whole answer nullopt, since its time could not be told
  // apart. An empty vector, by contrast, is a valid answer.
  for (const auto& tag : ratedTags)
    if (std::none_of(bits.begin(), bits.end(), [&](const auto& b) { return b.second == tag; })) return std::nullopt;

  // Work before the first period earns nothing; each later piece lies within one period.
  std::vector<std::int64_t> bounds{std::max(fromMs, periodStarts.front())};
  // Entry s is the period of the piece from bounds[s] to bounds[s + 1], so both vectors must grow
  // together.
  std::vector<int> periodOf;
  for (std::size_t i = 0; i < periodStarts.size(); ++i) {
    if (periodStarts[i] >= toMs) break;
    std::int64_t end = i + 1 < periodStarts.size() ? std::min(periodStarts[i + 1], toMs) : toMs;
    // Skips periods that end before the range begins. Starts 0, 100, 200 with the range 150 to 250
    // give bounds 150, 200, 250 and periods 1, 2.
    if (end <= bounds.back()) continue;
    bounds.push_back(end);
    periodOf.push_back(static_cast<int>(i));
  }
  std::map<std::tuple<std::string, int, std::vector<std::string>>, std::int64_t> groups;
  auto sums = rollups::segments(c, workspaceId, 'r', bounds);
  for (std::size_t s = 0; s < sums.size(); ++s)
    for (const auto& [key, sum] : sums[s]) {
      // The key ends in a bar and a decimal mask: "p1|5" means project p1 with the bits 1 and 4.
      // Keys without a readable mask are skipped.
      auto bar = key.dim.rfind('|');
      std::uint64_t mask = 0;
      if (bar == std::string::npos ||
          std::from_chars(key.dim.data() + bar + 1, key.dim.data() + key.dim.size(), mask).ec != std::errc{})
        continue;
      // The rollups may know tags as rated that no longer carry a rate; as the entries are read, only the
      // rated tags of the book group the time.
      std::vector<std::string> tags;
      // Walking ratedTags in the outer loop gives equal tag sets the same order, which they need
      // to meet under one map key.
      for (const auto& tag : ratedTags)
        for (const auto& [bit, id] : bits)
          if (id == tag && (mask & static_cast<std::uint64_t>(bit)) != 0) tags.push_back(tag);
      if (tags.empty()) continue;
      // Adds rather than assigns, because masks that differ only in a tag no longer rated end up
      // with the same key.
      groups[{key.dim.substr(0, bar), periodOf[s], std::move(tags)}] += sum.seconds;
    }
  std::vector<RatedTagGroup> out;
  for (auto& [k, seconds] : groups) out.push_back({std::get<0>(k), std::get<1>(k), std::get<2>(k), seconds});
  return out;
}

}  // namespace orvella::store::organisation_stats
